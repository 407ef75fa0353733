#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A CUPS scheduler of the test's own, in a folder of the test, listening on a socket there only: a process
// given Ambiente() sees its queues alone and no default destination, and queues added to it touch nobody
// else's scheduler. Stopped at the end. Empty Socket() when it could not start (Erro() says why).
class CupsdProprio
{
public:
    explicit CupsdProprio(const QString &raiz);
    ~CupsdProprio();
    CupsdProprio(const CupsdProprio &) = delete;
    CupsdProprio &operator=(const CupsdProprio &) = delete;

    // The scheduler's program; empty when CUPS's scheduler is not installed (tests then skip).
    static QString Executavel();
    const QString &Socket() const { return m_socket; }
    const QString &Erro() const { return m_erro; }
    // `base` pointed at this scheduler, without the variables that name a default destination.
    QProcessEnvironment Ambiente(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // Runs lpadmin against this scheduler; true when it succeeded.
    bool Lpadmin(const QStringList &argumentos) const;

private:
    QProcess m_cupsd;
    QString m_socket;
    QString m_cliente; // an empty client configuration folder
    QString m_erro;
};
