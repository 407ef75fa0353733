#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// The one exception hierarchy of the program. The message is kept as text; what() gives it in UTF-8.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by the component pack's parts (fiscal documents, receipts, labels, devices).
class EPdvException : public Exception
{
public:
    using Exception::Exception;
};

class EPdvDFeException : public EPdvException
{
public:
    using EPdvException::EPdvException;
};

class EPdvNFeException : public EPdvDFeException
{
public:
    using EPdvDFeException::EPdvDFeException;
};

// A text that does not convert to the asked type (dates, times, numbers).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A list index outside the list.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// A field or column that the table does not have, or a value its column cannot hold.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// A file that cannot be opened, written or closed.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// Work given up, not failed: the agent began to close while it waited (a port's connect, a print service's answer,
// a transfer, the next label row). The one kind of it: every layer passes it on as it is, never as a failure of its
// own, so that the job it cuts is named among what to send again instead of taken for a failed or printed one.
//
// What it carries: whether it was given up after the print service had been sent a whole document of the job and
// before it answered (a print's wait for its answer): that document may print, and the job is named as one that may
// have printed, not as one surely left undone.
class EEncerramento : public EPdvException
{
public:
    explicit EEncerramento(const QString &message, bool SemConfirmacao = false)
        : EPdvException(message), m_semConfirmacao(SemConfirmacao)
    {
    }
    bool SemConfirmacao() const noexcept { return m_semConfirmacao; }

private:
    bool m_semConfirmacao;
};
