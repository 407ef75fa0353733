#pragma once

#include <QLocale>

// Makes QLocale() answer as the named machine locale for one test, then restores the previous default.
// The program's code reads QLocale(), which is the machine's locale unless a default is set, so this is
// what a machine with that regional setting gives.
class ScopedLocale
{
public:
    explicit ScopedLocale(const char *name) : m_previous(QLocale()) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    QLocale m_previous;
};
