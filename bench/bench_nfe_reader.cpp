/*
 * Times reading an NF-e into the document model against a bare libxml2 DOM parse of the same
 * bytes. Amostra reads the sample file. Sintetica splices numbered copies of its first item
 * between the head and the totals. Documento builds each of the three documents once, in
 * function-local statics, so the files are read and the copies made before the timed loops run.
 * Both benchmarks report throughput as the document's byte size times the number of iterations.
 */
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "platform/CodePage.h"

#include <QBuffer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

// Reading an invoice into the document model, beside a plain DOM parse of the same bytes with libxml2:
// the 41-item sample and synthetic invoices of 100 and 1000 items made from its first item.

namespace {

QByteArray Amostra()
{
    QFile f(QStringLiteral(VELNORI_SAMPLES_DIR "/nfe/35180834128745000152550010000476861118934859-nfe.xml"));
    // qFatal stops the whole benchmark program, so a missing sample file aborts the run instead of
    // timing empty input.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("sample not found");
    return f.readAll();
}

// The sample with its items replaced by `itens` copies of its first item, numbered 1 to `itens`.
QByteArray Sintetica(int itens)
{
    const QByteArray texto = Amostra();
    const qsizetype ini = texto.indexOf("<det nItem=");
    // Adding 6, the length of "</det>", keeps the closing tag inside the copied item.
    const qsizetype fimPrimeiro = texto.indexOf("</det>", ini) + 6;
    // Everything from "<total>" on is kept, so the copies replace every original item between the
    // first "<det nItem=" and the totals.
    const qsizetype total = texto.indexOf("<total>");
    QByteArray item = texto.mid(ini, fimPrimeiro - ini);
    // The 9-character `nItem="1"` becomes `nItem="%"`, a marker that each copy swaps for its own
    // number: copy 7 gets `nItem="7"`.
    item.replace(item.indexOf("nItem=\"1\""), 9, "nItem=\"%\"");
    QByteArray out = texto.left(ini);
    for (int i = 1; i <= itens; ++i) {
        QByteArray copia = item;
        copia.replace("%", QByteArray::number(i));
        out += copia;
    }
    return out + texto.mid(total);
}

const QByteArray &Documento(int itens)
{
    static const QByteArray a41 = Amostra();
    static const QByteArray a100 = Sintetica(100);
    static const QByteArray a1000 = Sintetica(1000);
    // Any argument other than 41 or 100 gets the 1000-item document.
    return itens == 41 ? a41 : itens == 100 ? a100 : a1000;
}

void BM_LerNoModelo(benchmark::State &state)
{
    const QByteArray &bytes = Documento(int(state.range(0)));
    TPdvNFe nfe;
    for (auto _ : state) {
        // Cleared first, so the model holds only this iteration's invoice and Items(0) below is
        // the one just read.
        nfe.NotasFiscais().Clear();
        QByteArray copia = bytes;
        // QBuffer takes a non-const QByteArray pointer, and the cached document is const.
        QBuffer buffer(&copia);
        buffer.open(QIODevice::ReadOnly);
        nfe.NotasFiscais().LoadFromStream(buffer);
        // A count other than the argument means the reader lost or merged items, so the timing
        // would not be comparable.
        if (nfe.NotasFiscais().Items(0)->NFe().Det->Count() != state.range(0))
            state.SkipWithError("wrong item count");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_LerNoModelo)->Arg(41)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_DomLibxml2(benchmark::State &state)
{
    const QByteArray &bytes = Documento(int(state.range(0)));
    for (auto _ : state) {
        // XML_PARSE_NONET forbids network fetches while parsing, so the timing is the parse alone.
        xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), "nfe.xml", nullptr, XML_PARSE_NONET);
        if (doc == nullptr)
            state.SkipWithError("libxml2 could not parse");
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DomLibxml2)->Arg(41)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
