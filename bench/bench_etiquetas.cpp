// Label command generation: one three-column PPLA row (18 placements, start and finish blocks, line
// breaks) and a 100-element dynamic layout read from JSON, both sent to /dev/null. And a whole service-order job sent
// to a network label printer on 127.0.0.1 that reads at full speed, acknowledging at once or, as many printers do,
// delaying its acknowledgements; the job ends once the printer took its last row.
#include "agent/EtiquetasAgente.h"
#include "agent/uPrincipal.h"
#include "labels/PdvETQ.h"
#include "qz/QzStdCtrls.h"
#include "support/OuvinteTcp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A network label printer on 127.0.0.1 that reads every connection at full speed until its end. AtrasaConfirmacao:
// it acknowledges as a printer that delays its acknowledgements does (each read leaves the connection in the
// system's delayed mode).
class TImpressoraRapida
{
public:
    explicit TImpressoraRapida(bool AtrasaConfirmacao)
    {
        m_ouvinte = OuvinteCruLocal(4, m_porta);
        if (m_ouvinte < 0)
            return;
        m_thread = std::thread([this, AtrasaConfirmacao] {
            char buffer[65536];
            while (!m_fim) {
                pollfd p{m_ouvinte, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept4(m_ouvinte, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                const int nao = 0;
                for (ssize_t r; (r = ::read(c, buffer, sizeof buffer)) > 0;) {
                    if (AtrasaConfirmacao)
                        ::setsockopt(c, IPPROTO_TCP, TCP_QUICKACK, &nao, sizeof nao);
                }
                ::close(c);
            }
        });
    }
    ~TImpressoraRapida()
    {
        m_fim = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_ouvinte);
    }
    quint16 Porta() const { return m_porta; }

private:
    int m_ouvinte = -1;
    quint16 m_porta = 0;
    std::atomic<bool> m_fim{false};
    std::thread m_thread;
};

// A service-order job of `etiquetas` labels (three a row) to that printer, with the agent's pause before each row.
void BM_OSImpressoraTcp(benchmark::State &state, bool atrasaConfirmacao)
{
    const TImpressoraRapida impressora(atrasaConfirmacao);
    EtiquetasAgente::TParametros p;
    p.Porta = QStringLiteral("TCP:127.0.0.1:%1").arg(impressora.Porta());
    p.PausaLinhaArgoxMs = int(state.range(1));
    const QString dados =
        QStringLiteral(R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1","QuantidadeEtiquetas":"%1",)"
                       R"("Id":"4321","Cliente_Nome":"Maria","Cliente_Telefone":"(11) 5555-0000"}])")
            .arg(state.range(0));
    for (auto _ : state)
        EtiquetasAgente::OSEtiquetaArgox(p, dados);
}
// 999 labels (333 rows, about 150 KB) with no pause: the port's own pace; 6 labels (two rows) with the agent's
// half second before each row, as a shop sends them.
BENCHMARK_CAPTURE(BM_OSImpressoraTcp, ConfirmaLogo, false)->Args({999, 0})->Args({6, 500})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OSImpressoraTcp, AtrasaConfirmacao, true)->Args({999, 0})->Args({6, 500})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
