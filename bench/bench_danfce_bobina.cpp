// The 80 mm NFC-e receipt from a loaded document to PDF bytes: a sale of about ten items, as a shop prints
// all day, and a long one of a hundred items (one continuous page as tall as its content).

#include "danfce/PdvDANFCeBandFr.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

namespace {

// A sample NFC-e with its first items repeated until it has `itens` items (numbered on), so the receipt
// grows the way a longer sale makes it grow.
void CarregarVenda(TPdvNFe &pdv, int itens)
{
    pdv.NotasFiscais().Clear();
    pdv.NotasFiscais().LoadFromFile(QStringLiteral(VELNORI_SAMPLES_DIR "/nfe/NFCeProd1_multipag_troco.xml"));
    TNFe &nfe = pdv.NotasFiscais().Items(0)->NFe();
    const int base = nfe.Det->Count();
    for (int i = base; i < itens; ++i) {
        TDetCollectionItem *det = nfe.Det->New();
        det->Assign(*nfe.Det->Items(i % base));
        det->Prod->nItem = i + 1;
    }
}

void BM_DANFCeBobinaPdf(benchmark::State &state)
{
    TPdvNFe pdv;
    CarregarVenda(pdv, int(state.range(0)));
    TPdvNFeDANFCeBand danfce;
    danfce.setPdvNFe(&pdv);
    danfce.MostraStatus = false;
    danfce.Sistema = QStringLiteral("Velnori");
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        danfce.ImprimirDANFEPDF(pdf);
        bytes = pdf.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_DANFCeBobinaPdf)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
