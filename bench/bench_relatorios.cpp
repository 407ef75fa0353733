// Fill and render of the report documents: the sales quote with 40 items (two pages) to a PDF stream,
// the way the print timer renders it, plus the render alone.

#include "agent/uPrincipal.h"
#include "platform/ReportEngine.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// A minimal HTTP server on 127.0.0.1 that answers every request with the same PNG (the QR picture that
// the quote downloads on every fill).
class TPngServer
{
public:
    // Builds one 33×33 white PNG for every answer, then binds a loopback socket to port 0 so the
    // system picks a free port. getsockname reads that port back for Base(). The accept thread
    // starts last, once the PNG and the socket exist.
    TPngServer()
    {
        QImage img(33, 33, QImage::Format_RGB32);
        img.fill(Qt::white);
        QBuffer buf(&m_png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_fd, 16);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // shutdown wakes the thread blocked in accept, which then returns a negative value and leaves
    // Serve. Setting m_stop alone would not wake it, and join would wait for ever.
    ~TPngServer()
    {
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_thread.join();
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    // One request per connection: it reads until the blank line that ends the headers, or until
    // end of stream. It ignores the request and always answers 200 with the same PNG and
    // Connection: close. It ends when accept fails.
    void Serve()
    {
        while (!m_stop) {
            const int c = accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray req;
            char chunk[4096];
            while (!req.contains("\r\n\r\n")) {
                const ssize_t n = read(c, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                req.append(chunk, n);
            }
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                                    QByteArray::number(m_png.size()) + "\r\n\r\n";
            const QByteArray all = head + m_png;
            ssize_t off = 0;
            // write may send only part of the buffer, so the loop resumes from the offset until
            // the whole answer is out or the socket fails.
            while (off < all.size()) {
                const ssize_t n = write(c, all.constData() + off, size_t(all.size() - off));
                if (n <= 0)
                    break;
                off += n;
            }
            close(c);
        }
    }
    QByteArray m_png;
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The header record's QR picture path points at the local server, so every fill of the quote
// fetches the PNG over HTTP.
QString Cabecalho(const QString &base)
{
    return QStringLiteral(
               R"([{"CaminhoWebImagemQrCode":"%1","NomeImagemQrCode":"qrcode_bench.png","RazaoSocial":"Beta Comércio Ltda",)"
               R"("CNPJ":"11.222.333/0001-81","Venda_Numero":"987654654","DataEmissao":"15/01/2020",)"
               R"("DataVencimentoOrcamento":"16/01/2021","Cliente_Nome":"José da Silva","Vendedor_Nome":"Ana Paula",)"
               R"("Obs":"Entrega em horário comercial, conferir as peças no ato do recebimento.","TotalQtdItens":"40",)"
               R"("ValorTotalBruto":"10989,65","ValorTotalDesconto":"9,65","PercentualTotalDesconto":"2,05",)"
               R"("ValorTotalLiquido":"10980,00","Usuario_Nome":"root","EntregaLogradouro_Nome":"Avenida Brasil",)"
               R"("EntregaEndereco_Numero":"1500","EntregaBairro_Nome":"Jardim América","EntregaTelefone":"(19) 99876-5432",)"
               R"("EntregaEndereco_Complemento":"Bloco B"}])")
        .arg(base);
}

// n item objects numbered 1 to n. For example, item 3 has code "3", unit value "3,50" and total
// "3,50".
QString Itens(int n)
{
    QStringList rows;
    for (int i = 1; i <= n; ++i)
        rows << QStringLiteral(R"({"Produto_Nome":"PRODUTO %1","Produto_Codigo":"%1","Quantidade":"1,00","ValorUnitario":"%1,50","ValorTotal":"%1,50"})")
                    .arg(i);
    return QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
}

const QString kNegociacao = QStringLiteral(
    R"([{"FormaCobranca_Descricao":"Cartão de Crédito","Valor":"750,49"},{"FormaCobranca_Descricao":"Boleto","Valor":"51,98"}])");

// Members are built in order: the temporary directory, then the current path saved in anterior,
// then the server and the window. The destructor body restores the path before any member is
// destroyed, so the temporary directory is removed only after it stopped being the current one.
struct TAmbiente
{
    QTemporaryDir dir;
    QString anterior = QDir::currentPath();
    TPngServer servidor;
    TWqPrincipal janela;
    TAmbiente()
    {
        // Relative paths used while filling and rendering resolve inside the temporary directory
        // for the benchmark's lifetime.
        QDir::setCurrent(dir.path());
        // The default locale becomes Brazilian Portuguese, matching the comma decimals in the
        // sample data.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Blocked timers emit no timeout signals, so the window's periodic order, sale and ticket
        // work stays out of the measurement.
        for (QTimer *t : {janela.timOS, janela.timVenda, janela.TimerComanda})
            if (t)
                t->blockSignals(true);
    }
    ~TAmbiente() { QDir::setCurrent(anterior); }
};

// Each iteration fills the quote, including the QR download, and renders it to a fresh buffer.
// pdf_bytes reports the size of the last PDF.
void BM_OrcamentoVenda40Itens_PreencherEGerarPdf(benchmark::State &state)
{
    TAmbiente amb;
    const QString cab = Cabecalho(amb.servidor.Base());
    const QString itens = Itens(40);
    qint64 bytes = 0;
    for (auto _ : state) {
        amb.janela.VendaOrcamento(cab, itens, kNegociacao);
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        amb.janela.ppOrcamentoVenda40().PrintToPdf(&pdf);
        bytes = pdf.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_OrcamentoVenda40Itens_PreencherEGerarPdf)->Unit(benchmark::kMillisecond);

void BM_OrcamentoVenda40Itens_SoGerarPdf(benchmark::State &state)
{
    TAmbiente amb;
    // The fill runs once before the loop, so only PrintToPdf is timed.
    amb.janela.VendaOrcamento(Cabecalho(amb.servidor.Base()), Itens(40), kNegociacao);
    for (auto _ : state) {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        amb.janela.ppOrcamentoVenda40().PrintToPdf(&pdf);
        benchmark::DoNotOptimize(pdf.size());
    }
}
BENCHMARK(BM_OrcamentoVenda40Itens_SoGerarPdf)->Unit(benchmark::kMillisecond);

} // namespace
