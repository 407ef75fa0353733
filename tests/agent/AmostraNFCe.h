#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <atomic>

// The sample NFC-e the agent's receipt tests fetch (4.00, authorised, one emitter, three items, four payments),
// served with an access key of its own so that a test finds its prints among those of tests running beside it
// on the same printer queue.
namespace amostranfce {

inline const QString ChaveOriginal = QStringLiteral("41170410422724000187650010000000071000012588");
inline const QString Emitente = QStringLiteral("Lumer Informática Serviços Digitais LTDA");
inline const QString Item = QStringLiteral("Cabo USB 1.8M AB");

// The original key's first 36 digits and 8 digits taken from the clock, the process and a counter.
inline QString ChaveUnica()
{
    static std::atomic<int> contador{0};
    const qint64 tempo = (QDateTime::currentMSecsSinceEpoch() / 10) % 1000000;
    const qint64 sufixo = tempo * 100 + (QCoreApplication::applicationPid() + contador++) % 100;
    return ChaveOriginal.left(36) + QString::number(sufixo).rightJustified(8, QLatin1Char('0'));
}

// The sample's bytes with every occurrence of its key replaced by `chave`.
inline QByteArray Xml(const QString &chave)
{
    QFile f(QStringLiteral(VELNORI_SAMPLES_DIR "/nfe/NFCeProd1_multipag_troco.xml"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().replace(ChaveOriginal.toLatin1(), chave.toLatin1());
}

} // namespace amostranfce
