#include "AgentProcessFixture.h"
#include "AmostraNFCe.h"
#include "AmostrasRelatorios.h"
#include "support/LocalHttpServer.h"

#include <QUrl>

#include <cerrno>
#include <cstring>

namespace {

class ServicoImpressaoParado : public AgentProcessFixture
{
};

} // namespace

// A printer chosen in the settings and a CUPS scheduler that does not answer (CUPS_SERVER naming a socket
// nobody listens on): the receipt with its calling system and the report document each leave a failure line
// that names the print service at its address and why it does not answer; no line blames a missing printer,
// which would send the technician to the printer settings, which are right.
TEST_F(ServicoImpressaoParado, FailureLinesNameThePrintServiceNotAMissingPrinter)
{
    const QString socket = m_dir.filePath(QStringLiteral("cups.sock"));
    env.insert(QStringLiteral("CUPS_SERVER"), socket);
    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
    loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chave), "application/xml"));
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    const QString servico = QStringLiteral("O serviço de impressão (CUPS) em %1 não responde: %2")
                                .arg(socket, QString::fromLocal8Bit(std::strerror(ENOENT)));
    struct Passo
    {
        const char *nome;
        QByteArray corpo;
        QString linha;
    };
    const Passo passos[] = {
        {"NFC-e with its calling system",
         "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml"))) + "&SistemaVersao=Loja+1.0&QtdImpressao=1",
         QStringLiteral("Erro ao imprimir NFC-e ") + chave + QStringLiteral(": ") + servico},
        {"report document", "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo()),
         QStringLiteral("Erro ao imprimir Recibo: ") + servico},
    };
    for (const Passo &p : passos) {
        SCOPED_TRACE(p.nome);
        EXPECT_EQ(Post(p.corpo), 200);
        // The report document's line comes from its print timer, just after the answer.
        EXPECT_TRUE(Pump([&] { return LogLines().contains(p.linha); }, 30000)) << LogLines().join('\n').toStdString();
    }
    EXPECT_EQ(loja.RequestCount("/nota.xml"), 1) << "the receipt was fetched again";
    const QString log = LogLines().join(QLatin1Char('\n'));
    EXPECT_FALSE(log.contains(QStringLiteral("There is no default printer"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Não existe impressora instalada"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Erro ao consultar nfce"))) << log.toStdString();
}
