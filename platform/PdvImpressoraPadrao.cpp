/*
 * Lists the CUPS destinations and changes which one is the default. Both do their CUPS calls
 * inside the callback given to PerguntarAoServicoImpressao, on the http connection it passes in.
 * The callback only gathers results into captured locals. Exigir() is called on the service's
 * answer before any of those locals are acted on, so a scheduler that gave no answer is reported
 * instead of an empty list or a missing printer.
 */
#include "platform/PdvImpressoraPadrao.h"

#include "platform/PdvException.h"
#include "platform/ServicoImpressao.h"

#include <cups/cups.h>

namespace {

// CUPS keeps the instance apart from the queue; joining them with "/" gives the same name Qt's
// printer lookups use.
QString NomeQt(const cups_dest_t &d)
{
    QString nome = QString::fromUtf8(d.name);
    if (d.instance)
        nome += QLatin1Char('/') + QString::fromUtf8(d.instance);
    return nome;
}

} // namespace

TImpressorasCups ImpressorasCups()
{
    TImpressorasCups impressoras;
    PerguntarAoServicoImpressao([&impressoras](http_t *http) {
        cups_dest_t *dests = nullptr;
        const int count = cupsGetDests2(http, &dests);
        for (int i = 0; i < count; ++i) {
            impressoras.Nomes << NomeQt(dests[i]);
            // Only the first destination flagged as default is kept, so a second flagged one
            // cannot replace it.
            if (dests[i].is_default && impressoras.Padrao.isEmpty())
                impressoras.Padrao = impressoras.Nomes.constLast();
        }
        // The array from cupsGetDests2 is released with the same count, including when it is
        // empty.
        cupsFreeDests(count, dests);
    }).Exigir();
    return impressoras;
}

void DefinirImpressoraPadrao(const QString &nome)
{
    // A queue's name holds no "/": what follows one is the instance.
    const qsizetype barra = nome.indexOf(QLatin1Char('/'));
    // With no "/", barra is -1 and left(-1) returns the whole name, so the whole name is taken as
    // the queue.
    const QByteArray fila = nome.left(barra).toUtf8();
    // An empty instance, from "fila" or from "fila/", is passed as nullptr below, which asks for
    // the queue itself.
    const QByteArray instancia = barra < 0 ? QByteArray() : nome.mid(barra + 1).toUtf8();
    bool encontrada = false;
    // rc and erro change only when the destination was found and saving ran, so a missing printer
    // leaves rc at 0.
    int rc = 0;
    QString erro;
    const TServicoImpressao servico = PerguntarAoServicoImpressao([&](http_t *http) {
        // Saving writes every destination's options with the default, so all are read first.
        cups_dest_t *dests = nullptr;
        const int count = cupsGetDests2(http, &dests);
        cups_dest_t *chosen =
            cupsGetDest(fila.constData(), instancia.isEmpty() ? nullptr : instancia.constData(), count, dests);
        // Recorded before anything else so the caller can tell "not found" apart from "could not
        // save".
        encontrada = chosen != nullptr;
        if (chosen) {
            // Every flag is cleared first, so exactly one destination is saved as the default.
            for (int i = 0; i < count; ++i)
                dests[i].is_default = 0;
            chosen->is_default = 1;
            rc = cupsSetDests2(http, count, dests);
            if (rc != 0)
                erro = QString::fromUtf8(cupsLastErrorString());
        }
        cupsFreeDests(count, dests);
    });
    // A scheduler that stalled while the destinations were read gives none: its line, not an unknown printer.
    servico.Exigir();
    // Checked before rc: an unknown name never reaches saving, so its rc of 0 would hide nothing,
    // but the order keeps the not-found message first.
    if (!encontrada)
        throw EPdvException(QStringLiteral("Impressora não encontrada: %1").arg(nome));
    if (rc != 0)
        throw EPdvException(QStringLiteral("Não foi possível definir a impressora padrão %1: %2").arg(nome, erro));
}
