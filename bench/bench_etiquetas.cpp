// Label command generation: one three-column PPLA row (18 placements, start and finish blocks, line
// breaks) and a 100-element dynamic layout read from JSON, both sent to /dev/null.
#include "agent/uPrincipal.h"
#include "labels/PdvETQ.h"
#include "qz/QzStdCtrls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

void BM_LinhaTresColunasPPLA(benchmark::State &state)
{
    TPdvETQ etq;
    etq.setModelo(etqPpla);
    etq.setPorta(QStringLiteral("/dev/null"));
    etq.setAvanco(600);
    etq.setTemperatura(15);
    etq.setBackFeed(bfOn);
    etq.Ativar();
    const int h[] = {55, 405, 745}, hb[] = {45, 395, 735}, ht[] = {210, 560, 900};
    for (auto _ : state) {
        for (int c = 0; c < 3; ++c) {
            etq.ImprimirTexto(orNormal, 2, 1, 1, 170, h[c], QStringLiteral("EMPRESA XXX"));
            etq.ImprimirBarras(orNormal, QStringLiteral("F"), QStringLiteral("2"), QStringLiteral("2"), 80, hb[c],
                               QStringLiteral("7896543210128"), 60, becPadrao);
            etq.ImprimirTexto(orNormal, 1, 1, 1, 60, h[c], QStringLiteral("Camiseta básica algodão"));
            etq.ImprimirTexto(orNormal, 1, 1, 1, 45, h[c], QStringLiteral("REF 0223"));
            etq.ImprimirTexto(orNormal, 1, 1, 1, 45, ht[c], QStringLiteral("TAM PP"));
            etq.ImprimirTexto(orNormal, 2, 1, 1, 15, h[c], QStringLiteral("R$ 51,22"));
        }
        etq.Imprimir(1, 600);
    }
}
BENCHMARK(BM_LinhaTresColunasPPLA)->Unit(benchmark::kMicrosecond);

QString Layout100(const QString &modelo)
{
    QJsonArray a;
    for (int i = 0; i < 100; ++i) {
        const int etiqueta = i / 5, linha = i % 5 + 1;
        QJsonObject o;
        o.insert(QStringLiteral("Modelo"), modelo);
        o.insert(QStringLiteral("QtdColunas"), QStringLiteral("3"));
        o.insert(QStringLiteral("Linha"), QString::number(linha));
        o.insert(QStringLiteral("Orientacao"), QStringLiteral("NORMAL"));
        o.insert(QStringLiteral("Fonte"), QStringLiteral("2"));
        o.insert(QStringLiteral("MultiplicadorH"), QStringLiteral("1"));
        o.insert(QStringLiteral("MultiplicadorV"), QStringLiteral("1"));
        o.insert(QStringLiteral("Vertical"), QString::number(20 + 40 * linha));
        o.insert(QStringLiteral("Horizontal"), QString::number(45 + 350 * (etiqueta % 3)));
        o.insert(QStringLiteral("ConteudoAntes"), QStringLiteral("R$ "));
        o.insert(QStringLiteral("Conteudo"), linha == 3 ? QStringLiteral("789654321012") : QStringLiteral("Conteúdo %1").arg(i));
        o.insert(QStringLiteral("ConteudoDepois"), QString());
        o.insert(QStringLiteral("TipoBarras"), QStringLiteral("EAN13"));
        o.insert(QStringLiteral("LarguraBarraLarga"), QStringLiteral("3"));
        o.insert(QStringLiteral("LarguraBarraFina"), QStringLiteral("2"));
        o.insert(QStringLiteral("AlturaCodigoBarras"), QStringLiteral("60"));
        o.insert(QStringLiteral("TamanhoQRCode"), QStringLiteral("4"));
        o.insert(QStringLiteral("Tipo"), linha == 3 ? QStringLiteral("Barras") : linha == 5 ? QStringLiteral("QRCode") : QStringLiteral("Texto"));
        a.append(o);
    }
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

void BM_LayoutDinamico100Elementos(benchmark::State &state, const char *modelo)
{
    TWqPrincipal janela;
    for (QTimer *t : {janela.timOS, janela.timVenda, janela.TimerComanda})
        if (t)
            t->blockSignals(true);
    if (!janela.edtCaminhoUsbImpressoraEtiqueta)
        janela.edtCaminhoUsbImpressoraEtiqueta = new TQzComboEdit(&janela);
    janela.edtCaminhoUsbImpressoraEtiqueta->setText(QStringLiteral("/dev/null"));
    janela.PausaEtiquetaDinamicaMs = 0;
    const QString dados = Layout100(QString::fromLatin1(modelo));
    for (auto _ : state)
        janela.EtiquetaDinamica(dados);
}
BENCHMARK_CAPTURE(BM_LayoutDinamico100Elementos, PPLA, "PPLA")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LayoutDinamico100Elementos, ZPLII, "ZPLII")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LayoutDinamico100Elementos, PPLB, "PPLB")->Unit(benchmark::kMicrosecond);

} // namespace
