#include "platform/PdvImpressoraPadrao.h"

#include "platform/PdvException.h"

#include <cups/cups.h>

QString ImpressoraPadraoAtual()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QString name;
    if (cups_dest_t *d = cupsGetDest(nullptr, nullptr, count, dests))
        name = QString::fromUtf8(d->name);
    cupsFreeDests(count, dests);
    return name;
}

void DefinirImpressoraPadrao(const QString &nome)
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const QByteArray name = nome.toUtf8();
    cups_dest_t *chosen = cupsGetDest(name.constData(), nullptr, count, dests);
    if (!chosen) {
        cupsFreeDests(count, dests);
        throw EPdvException(QStringLiteral("Impressora não encontrada: %1").arg(nome));
    }
    for (int i = 0; i < count; ++i)
        dests[i].is_default = 0;
    chosen->is_default = 1;
    const int rc = cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests);
    cupsFreeDests(count, dests);
    if (rc != 0)
        throw EPdvException(QStringLiteral("Não foi possível definir a impressora padrão %1: %2")
                                .arg(nome, QString::fromUtf8(cupsLastErrorString())));
}
