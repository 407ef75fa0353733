#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A print service that answers its first requests from the real scheduler and then stalls
// (tests/support/retransmissor_ipp.py), for as long as this lives: the first `responder` requests, on whatever
// connection, are relayed to `agendador` and answered; every later one is read and held, unanswered, with its
// connection left open. Give a process Endereco() as its CUPS_SERVER. Endereco() is empty when it could not start.
// Include only in a test program (it finds the script through VELNORI_SOURCE_DIR).
class RetransmissorIpp
{
public:
    explicit RetransmissorIpp(int responder = 1, const QString &agendador = QStringLiteral("/run/cups/cups.sock"))
    {
        m_processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_processo.start(QStringLiteral("python3"),
                         {QStringLiteral(VELNORI_SOURCE_DIR "/tests/support/retransmissor_ipp.py"),
                          QStringLiteral("--responder"), QString::number(responder), QStringLiteral("--agendador"),
                          agendador});
        if (m_processo.waitForStarted(10000) && m_processo.waitForReadyRead(10000)) {
            bool ok = false;
            const int porta = m_processo.readLine().trimmed().toInt(&ok);
            if (ok)
                m_endereco = QStringLiteral("127.0.0.1:%1").arg(porta);
        }
    }
    ~RetransmissorIpp()
    {
        // It ends with its input.
        m_processo.closeWriteChannel();
        if (!m_processo.waitForFinished(5000)) {
            m_processo.kill();
            m_processo.waitForFinished(5000);
        }
    }
    RetransmissorIpp(const RetransmissorIpp &) = delete;
    RetransmissorIpp &operator=(const RetransmissorIpp &) = delete;

    const QString &Endereco() const { return m_endereco; }
    // The requests so far, one a line: "repassado POST / HTTP/1.1 0x4002" (relayed, with its IPP operation) or
    // "retido POST / HTTP/1.1" (held).
    QStringList Pedidos()
    {
        m_processo.waitForReadyRead(100);
        m_saida += QString::fromUtf8(m_processo.readAllStandardOutput());
        return m_saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_processo;
    QString m_endereco;
    QString m_saida;
};
