#include "AgentFixture.h"
#include "platform/HttpCommandServer.h"

namespace {

class NfceIndisponivelTest : public AgentFixture
{
};

// Until receipts can print, an NFC-e command must say so in the daily log rather than end in silence.
TEST_F(NfceIndisponivelTest, AnNfceCommandLeavesALineSayingItCannotPrintYet)
{
    TWqPrincipal w(Opcoes());
    QuietTimers(w);
    THttpRequestInfo r;
    r.Command = QStringLiteral("POST");
    r.Params = {{QStringLiteral("XML"), QStringLiteral("http://127.0.0.1:1/nfe.xml")}};
    w.svsCommandGet(r);
    EXPECT_EQ(LogLines(), (QStringList{"Recebendo comando...", "Recebendo comando (POST)", "XML...",
                                       "Rotina não disponível nesta versão: ImprimirNFCe"}));
    EXPECT_FALSE(w.ImpressaoEmAndamento);
}

} // namespace
