/*
 * Tests that check the tables of the DF-e conversion code, which map enumeration ordinals to
 * layout codes, names and receipt texts, in both directions. The generic helper VerificarTabela
 * derives its expectations from each table's own rows: the last row with a code sets the value
 * read, and the last row with a value sets the code written. Linhas turns a table into a
 * "code:ordinal" string, so the exact rows can be compared with hand-typed lists. Further cases
 * pin hand-written values, misses, the 255 "not informed" rule, receipt texts, state
 * abbreviations, schema names and event codes. The last test writes to the shared event-parser
 * registry, and its later lookups depend on the registrations made earlier in that same test.
 */
#include "nfe/dfeConversao.h"
#include "nfe/dfeConversaoNFe.h"
#include "platform/PdvException.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <set>
#include <utility>
#include <type_traits>

// ---------------------------------------------------------------------------------------------------------
// Every table walked in both directions. The expectations are computed from the rows themselves (last
// matching row wins), so these cases catch a broken lookup or pair operation; whether a table holds the
// right rows is pinned by the hand-written values further down.

namespace {

// Swaps the letter case of each character, so the walk can check that lookups ignore case. A
// character that is neither upper nor lower case, such as a digit, goes through toUpper unchanged:
// "10part" becomes "10PART".
QString TrocarCaixa(const QString &s)
{
    QString out;
    for (QChar c : s)
        out += c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

// Checks one table against its reader doCodigo and its writer codigo; either one may be nullptr
// for a table that is only read or only written. type_identity_t keeps the function pointers out
// of deduction, so E comes from the table alone and nullptr can be passed. quantidadeValores asks
// that ordinals 0..n-1 each have a row; tem255 says whether ordinal 255 must have one; falta
// overrides the value a miss reads as.
template <typename E, std::size_t N>
void VerificarTabela(const char *nome, const TLinhaCodigo<E> (&tabela)[N], int quantidadeValores, bool tem255,
                     std::type_identity_t<E (*)(bool &, const QString &)> doCodigo,
                     std::type_identity_t<QString (*)(E)> codigo, int falta = -1)
{
    // The value of a code the table does not know: the first row's unless the table says otherwise.
    const int valorFalta = falta >= 0 ? falta : int(tabela[0].valor);
    // All tables run inside one test, so each failure is labelled with the table's name.
    SCOPED_TRACE(nome);
    // Ordinals that have at least one row, used after the loop for the coverage checks and the
    // empty-code check.
    std::set<int> presentes;
    for (const auto &linha : tabela) {
        const QString cod = QString::fromUtf16(linha.codigo);
        presentes.insert(int(linha.valor));
        // Last row with this code, and last row with this value.
        E esperadoValor = tabela[0].valor;
        // Always set by the inner loop, because the current row matches its own value. Example for
        // TabelaCRT (":2 1:0 2:1 3:2"): value 2 stands on the rows "" and "3", so the code
        // expected for it is "3".
        QString esperadoCodigo;
        // Scans the whole table again for each row. Codes are compared without regard to case, so
        // codes that differ only in case count as one, and the later row wins.
        for (const auto &outra : tabela) {
            if (QString::fromUtf16(outra.codigo).compare(cod, Qt::CaseInsensitive) == 0)
                esperadoValor = outra.valor;
            if (outra.valor == linha.valor)
                esperadoCodigo = QString::fromUtf16(outra.codigo);
        }
        // Reader side: the row's own code, the same code with its case swapped, and the code with
        // a trailing blank.
        if (doCodigo) {
            // ok starts false, so a hit must set it to true.
            bool ok = false;
            EXPECT_EQ(int(doCodigo(ok, cod)), int(esperadoValor)) << cod.toStdString();
            EXPECT_TRUE(ok) << cod.toStdString();
            ok = false;
            // The swapped case must read as the same value. For CRT, "" swaps to "" and still
            // reads as 2.
            EXPECT_EQ(int(doCodigo(ok, TrocarCaixa(cod))), int(esperadoValor)) << "case " << cod.toStdString();
            EXPECT_TRUE(ok);
            // Nothing is trimmed: a blank makes any code a miss.
            EXPECT_EQ(int(doCodigo(ok, cod + QLatin1Char(' '))), valorFalta);
            EXPECT_FALSE(ok) << "blank after " << cod.toStdString();
        }
        // Writer side: each row's value must write the code of the last row with that value, not
        // the first.
        if (codigo) {
            EXPECT_EQ(codigo(linha.valor), esperadoCodigo) << int(linha.valor);
        }
    }
    // Every named value stands in a row, and 255 where the enumeration has it.
    for (int v = 0; v < quantidadeValores; ++v) {
        // Tables with sparse ordinals pass 0 here, which skips this loop.
        EXPECT_TRUE(presentes.count(v)) << "value " << v << " has no row";
    }
    // Ordinal 255 must have a row exactly when the enumeration uses it as "not informed".
    EXPECT_EQ(presentes.count(255) == 1, tem255);
    // Casts every ordinal up to 255 to E, including ordinals with no enumerator. Each one without
    // a row must write an empty code.
    for (int v = 0; v < 256; ++v) {
        if (!presentes.count(v) && codigo) {
            EXPECT_EQ(codigo(E(v)), "") << "value " << v;
        }
    }
    // ok starts true, so the miss must clear it. The value read must be the table's default: its
    // first row, or the falta override.
    if (doCodigo) {
        bool ok = true;
        EXPECT_EQ(int(doCodigo(ok, QStringLiteral("#miss"))), valorFalta);
        EXPECT_FALSE(ok);
    }
}

} // namespace

// Stringizes the table name for the trace. __VA_OPT__ adds the comma and the optional falta
// argument only when one is given.
#define TABELA(Tabela, quantidade, tem255, DoCodigo, Codigo, ...) \
    VerificarTabela(#Tabela, Tabela, quantidade, tem255, DoCodigo, Codigo __VA_OPT__(, ) __VA_ARGS__)

// One generic walk per table. The table name, the count of named values and the 255 flag are
// stated here, next to the functions that read and write it.
TEST(dfeConversao, EveryCodeTableInBothDirections)
{
    TABELA(TabelaIndicadorPagamento, 4, false, IndicadorPagamentoDoCodigo, CodigoIndicadorPagamento);
    TABELA(TabelaTipoNFe, 2, false, TipoNFeDoCodigo, CodigoTipoNFe);
    TABELA(TabelaDestinoOperacao, 3, false, DestinoOperacaoDoCodigo, CodigoDestinoOperacao);
    TABELA(TabelaTipoImpressao, 6, false, TipoImpressaoDoCodigo, CodigoTipoImpressao);
    TABELA(TabelaTipoEmissao, 9, false, TipoEmissaoDoCodigo, CodigoTipoEmissao);
    TABELA(TabelaTipoAmbiente, 2, false, TipoAmbienteDoCodigo, CodigoTipoAmbiente);
    TABELA(TabelaConsumidorFinal, 2, false, ConsumidorFinalDoCodigo, CodigoConsumidorFinal);
    TABELA(TabelaPresencaComprador, 7, false, PresencaCompradorDoCodigo, CodigoPresencaComprador);
    TABELA(TabelaProcessoEmissao, 4, false, ProcessoEmissaoDoCodigo, CodigoProcessoEmissao);
    TABELA(TabelaECFModRef, 4, false, ECFModRefDoCodigo, CodigoECFModRef);
    TABELA(TabelaCRT, 3, false, CRTDoCodigo, CodigoCRT);
    TABELA(TabelaIndIEDest, 3, false, IndIEDestDoCodigo, CodigoIndIEDest);
    TABELA(TabelaIndicadorTotal, 2, false, IndicadorTotalDoCodigo, CodigoIndicadorTotal);
    TABELA(TabelaTipoViaTransp, 13, false, TipoViaTranspDoCodigo, CodigoTipoViaTransp);
    TABELA(TabelaTipoIntermedio, 3, false, TipoIntermedioDoCodigo, CodigoTipoIntermedio);
    TABELA(TabelaOrigemMercadoria, 11, false, OrigemMercadoriaDoCodigo, CodigoOrigemMercadoria);
    // The ICMS CST comes as two tables. The writer's table maps several values onto the same code
    // ("90" for 13, 15 and 18), while the reader's table uses distinct codes ("91", "10part",
    // "41rep") so that every value can be read back.
    TABELA(TabelaCSTIcms, 21, false, nullptr, CodigoCSTIcms);
    TABELA(TabelaCSTIcmsDoCodigo, 21, false, CSTIcmsDoCodigo, nullptr);
    TABELA(TabelaCSOSNIcms, 11, false, CSOSNDoCodigo, CodigoCSOSN);
    TABELA(TabelaDeterminacaoBaseIcms, 5, false, DeterminacaoBaseIcmsDoCodigo, CodigoDeterminacaoBaseIcms);
    TABELA(TabelaDeterminacaoBaseIcmsST, 7, true, DeterminacaoBaseIcmsSTDoCodigo, CodigoDeterminacaoBaseIcmsST);
    TABELA(TabelaMotivoDesoneracaoICMS, 14, true, MotivoDesoneracaoICMSDoCodigo, CodigoMotivoDesoneracaoICMS);
    TABELA(TabelaCstIpi, 14, false, CstIpiDoCodigo, CodigoCstIpi);
    TABELA(TabelaCstPis, 33, false, CstPisDoCodigo, CodigoCstPis);
    TABELA(TabelaCstCofins, 33, false, CstCofinsDoCodigo, CodigoCstCofins);
    TABELA(TabelaIndSomaPISST, 3, false, IndSomaPISSTDoCodigo, CodigoIndSomaPISST);
    TABELA(TabelaIndSomaCOFINSST, 3, false, IndSomaCOFINSSTDoCodigo, CodigoIndSomaCOFINSST);
    TABELA(TabelaISSQNcSitTrib, 5, false, ISSQNcSitTribDoCodigo, CodigoISSQNcSitTrib);
    TABELA(TabelaIndISS, 7, false, IndISSDoCodigo, CodigoIndISS);
    TABELA(TabelaIndIncentivo, 2, false, IndIncentivoDoCodigo, CodigoIndIncentivo);
    TABELA(TabelaRegTribISSQN, 7, false, RegTribISSQNDoCodigo, CodigoRegTribISSQN);
    // An unknown payment code reads as fpOutro, not as the first row, so the default is passed in.
    TABELA(TabelaFormaPagamento, 21, false, FormaPagamentoDoCodigo, CodigoFormaPagamento, fpOutro);
    TABELA(TabelaTpIntegra, 3, false, TpIntegraDoCodigo, CodigoTpIntegra);
    TABELA(TabelaBandeiraCartao, 28, true, BandeiraCartaoDoCodigo, CodigoBandeiraCartao, bcOutros);
    TABELA(TabelaIndicadorProcesso, 5, false, IndicadorProcessoDoCodigo, CodigoIndicadorProcesso);
    TABELA(TabelaTipoAutor, 6, false, TipoAutorDoCodigo, CodigoTipoAutor);
    TABELA(TabelaIndOperacao, 3, false, IndOperacaoDoCodigo, CodigoIndOperacao);
    TABELA(TabelaSituacaoDFe, 4, false, SituacaoDFeDoCodigo, nullptr);
    TABELA(TabelaModal, 6, false, ModalDoCodigo, nullptr);
    // The card-brand name table has no row for 255, unlike the brand code table.
    TABELA(TabelaNomeBandeiraCartao, 28, false, nullptr, NomeBandeiraCartao);
    TABELA(TabelaDescricaoIndicadorProcesso, 5, false, nullptr, DescricaoIndicadorProcesso);
    // Event literals cover a sparse set of ordinals, so no 0..n-1 coverage is asked for. The same
    // holds for TabelaTipoEventoNFe below.
    TABELA(TabelaLiteralTipoEvento, 0, false, nullptr, LiteralTipoEvento);

    TABELA(TabelaModeloDF, 2, false, ModeloDFDoCodigo, CodigoModeloDF);
    TABELA(TabelaVersaoDF, 4, false, nullptr, CodigoVersaoDF);
    TABELA(TabelaVersaoQrCode, 3, false, nullptr, CodigoVersaoQrCode);
    TABELA(TabelaFinalidadeNFe, 4, false, FinalidadeNFeDoCodigo, CodigoFinalidadeNFe);
    TABELA(TabelaTipoOperacao, 4, false, TipoOperacaoDoCodigo, CodigoTipoOperacao);
    TABELA(TabelaCondicaoVeiculo, 3, false, CondicaoVeiculoDoCodigo, CodigoCondicaoVeiculo);
    TABELA(TabelaTipoArma, 2, false, TipoArmaDoCodigo, CodigoTipoArma);
    TABELA(TabelaIndEscala, 3, false, IndEscalaDoCodigo, CodigoIndEscala);
    TABELA(TabelaModalidadeFrete, 6, false, ModalidadeFreteDoCodigo, CodigoModalidadeFrete);
    TABELA(TabelaAutorizacao, 2, false, AutorizacaoDoCodigo, CodigoAutorizacao);
    TABELA(TabelaIndIntermed, 3, false, IndIntermedDoCodigo, CodigoIndIntermed);
    TABELA(TabelaTpAto, 4, false, TpAtoDoCodigo, CodigoTpAto);
    // "RecepcaoEvento" stands on rows 7, 8 and 9, so by the last-row rule the walk expects it to
    // read as ordinal 9.
    TABELA(TabelaServicoLayOut, 17, false, LayOutDoServico, ServicoDoLayOut);
    TABELA(TabelaTipoEventoNFe, 0, false, TipoEventoNFeDoCodigo, nullptr);
}

// Each table's rows as "code:ordinal" in row order, typed from the layout's code lists (an empty code
// reads ":ordinal"), so a wrong, missing or misplaced row fails here even where the generic walk passes.
template <typename E, std::size_t N>
QString Linhas(const TLinhaCodigo<E> (&tabela)[N])
{
    // One "code:ordinal" entry per row, in row order. An empty code leaves only ":ordinal".
    QStringList partes;
    for (const auto &linha : tabela)
        partes << QString::fromUtf16(linha.codigo) + QLatin1Char(':') + QString::number(int(linha.valor));
    return partes.join(QLatin1Char(' '));
}

// Builds a Caso from the table's stringized name, its rendered rows and the expected string.
#define CASO(Tabela, esperado) {#Tabela, Linhas(Tabela), esperado}

// Pins row order and content. Order matters because both lookups take the last matching row; for
// example, CRT starts with ":2", so an empty CRT reads as regime normal.
TEST(dfeConversao, EveryTableRowAsTheLayoutListsIt)
{
    // PIS and COFINS use the same code list, so one string serves both tables.
    const QString pisCofins = "01:0 02:1 03:2 04:3 05:4 06:5 07:6 08:7 09:8 49:9 50:10 51:11 52:12 53:13 54:14 "
                            "55:15 56:16 60:17 61:18 62:19 63:20 64:21 65:22 66:23 67:24 70:25 71:26 72:27 73:28 "
                            "74:29 75:30 98:31 99:32";
    // Each Caso renders its table when it is built, so all tables are rendered before the first
    // comparison.
    struct Caso { const char *tabela; QString linhas; QString esperado; } casos[] = {
        CASO(TabelaIndicadorPagamento, "0:0 1:1 2:2 :3"),
        CASO(TabelaTipoNFe, "0:0 1:1"),
        CASO(TabelaDestinoOperacao, "1:0 2:1 3:2"),
        CASO(TabelaTipoImpressao, "0:0 1:1 2:2 3:3 4:4 5:5"),
        CASO(TabelaTipoEmissao, "1:0 2:1 3:2 4:3 5:4 6:5 7:6 8:7 9:8"),
        CASO(TabelaTipoAmbiente, "1:0 2:1"),
        CASO(TabelaConsumidorFinal, "0:0 1:1"),
        CASO(TabelaPresencaComprador, "0:0 1:1 2:2 3:3 4:4 5:5 9:6"),
        CASO(TabelaProcessoEmissao, "0:0 1:1 2:2 3:3"),
        CASO(TabelaECFModRef, ":0 2B:1 2C:2 2D:3"),
        CASO(TabelaCRT, ":2 1:0 2:1 3:2"),
        CASO(TabelaIndIEDest, "1:0 2:1 9:2"),
        CASO(TabelaIndicadorTotal, "0:1 1:0"),
        CASO(TabelaTipoViaTransp, "1:0 2:1 3:2 4:3 5:4 6:5 7:6 8:7 9:8 10:9 11:10 12:11 13:12"),
        CASO(TabelaTipoIntermedio, "1:0 2:1 3:2"),
        CASO(TabelaOrigemMercadoria, "0:0 1:1 2:2 3:3 4:4 5:5 6:6 7:7 8:8 9:9 :10"),
        CASO(TabelaCSTIcms,
              ":17 00:0 10:1 20:2 30:3 40:4 41:5 45:6 50:7 51:8 60:9 70:10 80:11 81:12 90:13 90:18 SN:19 "
              "10:14 90:15 41:16 60:20"),
        CASO(TabelaCSTIcmsDoCodigo,
              ":17 00:0 10:1 20:2 30:3 40:4 41:5 45:6 50:7 51:8 60:9 70:10 80:11 81:12 90:13 91:18 SN:19 "
              "10part:14 90part:15 41rep:16 60rep:20"),
        CASO(TabelaCSOSNIcms, ":0 101:1 102:2 103:3 201:4 202:5 203:6 300:7 400:8 500:9 900:10"),
        CASO(TabelaDeterminacaoBaseIcms, "0:0 1:1 2:2 3:3 :4"),
        CASO(TabelaDeterminacaoBaseIcmsST, "0:0 1:1 2:2 3:3 4:4 5:5 6:6 :255"),
        CASO(TabelaMotivoDesoneracaoICMS,
              "1:0 2:1 3:2 4:3 5:4 6:5 7:6 8:7 9:8 10:9 11:10 12:11 16:12 90:13 :255"),
        CASO(TabelaCstIpi, "00:0 49:1 50:2 99:3 01:4 02:5 03:6 04:7 05:8 51:9 52:10 53:11 54:12 55:13"),
        CASO(TabelaCstPis, pisCofins),
        CASO(TabelaCstCofins, pisCofins),
        CASO(TabelaIndSomaPISST, ":0 0:1 1:2"),
        CASO(TabelaIndSomaCOFINSST, ":0 0:1 1:2"),
        CASO(TabelaISSQNcSitTrib, ":0 N:1 R:2 S:3 I:4"),
        CASO(TabelaIndISS, "1:0 2:1 3:2 4:3 5:4 6:5 7:6"),
        CASO(TabelaIndIncentivo, "1:0 2:1"),
        CASO(TabelaRegTribISSQN, "0:6 1:0 2:1 3:2 4:3 5:4 6:5"),
        CASO(TabelaFormaPagamento,
              "01:0 02:1 03:2 04:3 05:4 10:5 11:6 12:7 13:8 14:9 15:10 16:11 17:12 18:13 19:14 20:18 21:19 22:20 "
              "90:15 98:16 99:17"),
        CASO(TabelaTpIntegra, ":0 1:1 2:2"),
        CASO(TabelaBandeiraCartao,
              "01:0 02:1 03:2 04:3 05:4 06:5 07:6 08:7 09:8 10:9 11:10 12:11 13:12 14:13 15:14 16:15 17:16 "
              "18:17 19:18 20:19 21:20 22:21 23:22 24:23 25:24 26:25 27:26 99:27 :255"),
        CASO(TabelaIndicadorProcesso, "0:0 1:1 2:2 3:3 9:4"),
        CASO(TabelaTipoAutor, "1:0 2:1 3:2 5:3 6:4 9:5"),
        CASO(TabelaIndOperacao, "1:0 2:1 3:2"),
        CASO(TabelaSituacaoDFe, "1:0 2:1 3:2 4:3"),
        CASO(TabelaModal, "01:0 02:1 03:2 04:3 05:4 06:5"),
        CASO(TabelaIdCampoCSTIcms,
              "02:0 03:1 04:2 05:3 06:4 06:5 06:7 07:8 08:9 09:10 10:11 11:12 12:13 10a:14 10a:15 10b:16 10b:20"),

        CASO(TabelaModeloDF, "55:0 65:1"),
        CASO(TabelaVersaoDF, "2.00:0 3.00:1 3.10:2 4.00:3"),
        CASO(TabelaVersaoQrCode, "0:0 1:1 2:2"),
        CASO(TabelaFinalidadeNFe, "1:0 2:1 3:2 4:3"),
        CASO(TabelaTipoOperacao, "1:0 2:1 3:2 0:3"),
        CASO(TabelaCondicaoVeiculo, "1:0 2:1 3:2"),
        CASO(TabelaTipoArma, "0:0 1:1"),
        CASO(TabelaIndEscala, "S:0 N:1 :2"),
        CASO(TabelaModalidadeFrete, "0:0 1:1 2:2 3:3 4:4 9:5"),
        CASO(TabelaAutorizacao, "0:0 1:1"),
        CASO(TabelaIndIntermed, ":0 0:1 1:2"),
        CASO(TabelaTpAto, ":0 08:1 10:2 12:3"),
        CASO(TabelaServicoLayOut,
              "NfeRecepcao:0 NfeRetRecepcao:1 NfeCancelamento:2 NfeInutilizacao:3 NfeConsultaProtocolo:4 "
              "NfeStatusServico:5 NfeConsultaCadastro:6 RecepcaoEvento:7 RecepcaoEvento:8 RecepcaoEvento:9 "
              "NfeConsultaDest:10 NfeDownloadNF:11 NfeAutorizacao:12 NfeRetAutorizacao:13 AdministrarCSCNFCe:14 "
              "NFeDistribuicaoDFe:15 EventoEPEC:16"),
        CASO(TabelaSchemaEvento,
              "e110110:4 e110111:2 e110112:19 e110140:7 e111500:20 e111501:21 e111502:22 e111503:23 "
              "e210200:24 e210210:25 e210220:26 e210240:27 e110130:28 e110131:29 e110150:30"),
        CASO(TabelaTipoEventoNFe,
              "-99999:0 110110:1 110111:2 110112:53 110140:13 111500:20 111501:21 111502:22 111503:23 "
              "210200:3 210210:4 210220:5 210240:6 610600:14 610614:37 790700:42 990900:19 990910:29 "
              "110180:55 610554:40 610510:38 610615:41 610610:31 110130:64 110131:65 110150:66 610130:67 "
              "610131:68 610601:17"),
    };
    // The table name is streamed so a mismatch names the table.
    for (const auto &c : casos)
        EXPECT_EQ(c.linhas, c.esperado) << c.tabela;
}

// Writes the code for every event ordinal below kQuantidadeTpEvento, that is 71 ordinals from 0 to
// 70. Codes repeat: "110112" is written for both ordinal 7 and ordinal 53.
TEST(dfeConversao, EveryEventCodeAndLiteral)
{
    QStringList codigos;
    for (int v = 0; v < kQuantidadeTpEvento; ++v)
        codigos << CodigoTipoEvento(TdfeTpEvento(v));
    EXPECT_EQ(codigos.join(QLatin1Char(' ')),
              "-99999 110110 110111 210200 210210 210220 210240 110112 110113 110114 110160 310620 510620 "
              "110140 610600 610501 610550 610601 610611 990900 111500 111501 111502 111503 411500 411501 "
              "411502 411503 610500 990910 000000 610610 610110 110170 310610 110115 310611 610614 610510 "
              "610514 610554 610615 790700 240130 240131 240140 240150 240160 240170 440130 440140 440150 "
              "440160 110112 110116 110180 110181 110115 240140 240150 240170 110116 110117 310112 110130 "
              "110131 110150 610130 610131 110117 110118");
    // The literal table skips ordinals 55 to 61 and stops at 68, so LiteralTipoEvento writes ""
    // for those ordinals and for any above 68.
    EXPECT_EQ(Linhas(TabelaLiteralTipoEvento),
              "NaoMapeado:0 CCe:1 Cancelamento:2 ManifDestConfirmacao:3 ManifDestCiencia:4 "
              "ManifDestDesconhecimento:5 ManifDestOperNaoRealizada:6 Encerramento:7 EPEC:8 InclusaoCondutor:9 "
              "MultiModal:10 RegistroPassagem:11 RegistroPassagemBRId:12 EPECNFe:13 RegistroCTe:14 "
              "RegistroPassagemNFeCancelado:15 RegistroPassagemNFeRFID:16 CTeCancelado:17 MDFeCancelado:18 "
              "VistoriaSuframa:19 PedProrrog1:20 PedProrrog2:21 CanPedProrrog1:22 CanPedProrrog2:23 "
              "EventoFiscoPP1:24 EventoFiscoPP2:25 EventoFiscoCPP1:26 EventoFiscoCPP2:27 RegistroPassagemNFe:28 "
              "ConfInternalizacao:29 CTeAutorizado:30 MDFeAutorizado:31 PrestDesacordo:32 GTV:33 "
              "MDFeAutorizado2:34 NaoEmbarque:35 MDFeCancelado2:36 MDFeAutorizadoComCTe:37 RegPasNfeProMDFe:38 "
              "RegPasNfeProMDFeCte:39 RegPasAutMDFeComCte:40 CancelamentoMDFeAutComCTe:41 "
              "AverbacaoExportacao:42 AutCteComplementar:43 CancCteComplementar:44 CTeSubstituicao:45 "
              "CTeAnulacao:46 LiberacaoEPEC:47 LiberacaoPrazoCanc:48 AutorizadoRedespacho:49 "
              "AutorizadoRedespIntermed:50 AutorizadoSubcontratacao:51 AutorizadoServMultimodal:52 "
              "CancelamentoPorSubstituicao:53 AlteracaoPoltrona:54 ExcessoBagagem:62 EncerramentoFisco:63 "
              "teComprEntregaNFe:64 CancComprEntregaNFe:65 AtorInteressadoNFe:66 teComprEntregaCTe:67 "
              "CancComprEntregaCTe:68");
}

// Row counts and enumerator ordinals that the string dumps do not state directly.
TEST(dfeConversao, RowCountsAndOrdinals)
{
    EXPECT_EQ(std::size(TabelaCstPis), 33u);
    EXPECT_EQ(std::size(TabelaCstCofins), 33u);
    EXPECT_EQ(std::size(TabelaBandeiraCartao), 29u);
    EXPECT_EQ(std::size(TabelaCSTIcms), 21u);
    EXPECT_EQ(std::size(TabelaCSTIcmsDoCodigo), 21u);
    EXPECT_EQ(std::size(TabelaSiglaUF), 27u);
    EXPECT_EQ(std::size(TabelaLiteralTipoEvento), 62u);
    EXPECT_EQ(std::size(TabelaIdCampoCSTIcms), 17u);
    EXPECT_EQ(std::size(TabelaTipoEventoNFe), 29u);
    // Declaration order where it differs from the table order.
    EXPECT_EQ(int(crtSimplesNacional), 0);
    EXPECT_EQ(int(crtRegimeNormal), 2);
    EXPECT_EQ(int(itSomaTotalNFe), 0);
    EXPECT_EQ(int(RTISSNenhum), 6);
    EXPECT_EQ(int(cstVazio), 17);
    EXPECT_EQ(int(cstRep60), 20);
    EXPECT_EQ(int(ipi01), 4);
    EXPECT_EQ(int(pis49), 9);
    EXPECT_EQ(int(cof99), 32);
    EXPECT_EQ(int(tcInt64), 21);
    EXPECT_EQ(int(schprocGTVe), 14);
    EXPECT_EQ(int(teAlteracaoPagtoServMDFe), 70);
    EXPECT_EQ(int(teCancSubst), 53);
    EXPECT_EQ(int(LayNFCeEPEC), 16);
    EXPECT_EQ(int(schAtorInteressadoNFe), 30);
    EXPECT_EQ(int(stEnvioWebService), 16);
    // The card-brand enumeration takes one byte, so 255, its "not informed" value, is its highest
    // ordinal.
    EXPECT_EQ(sizeof(TdfeBandeiraCartao), 1u);
    EXPECT_EQ(int(NaoInformado<TdfeBandeiraCartao>()), 255);
}

// ---------------------------------------------------------------------------------------------------------
// Hand-written values, at least one per enumeration, read off the layout's code lists.

TEST(dfeConversao, HandWrittenValuesPerEnumeration)
{
    // Only the reader calls near the end use ok. Their results are not checked for ok here, except
    // the final miss.
    bool ok = false;
    EXPECT_EQ(CodigoIndicadorPagamento(ipPrazo), "1");
    EXPECT_EQ(CodigoIndicadorPagamento(ipNenhum), "");
    EXPECT_EQ(CodigoTipoNFe(tnSaida), "1");
    EXPECT_EQ(CodigoDestinoOperacao(doExterior), "3");
    EXPECT_EQ(CodigoTipoImpressao(tiNFCe), "4");
    EXPECT_EQ(CodigoTipoEmissao(teOffLine), "9");
    EXPECT_EQ(CodigoTipoEmissao(teNormal), "1");
    EXPECT_EQ(CodigoTipoAmbiente(taHomologacao), "2");
    EXPECT_EQ(CodigoConsumidorFinal(cfConsumidorFinal), "1");
    EXPECT_EQ(CodigoPresencaComprador(pcOutros), "9");
    EXPECT_EQ(CodigoPresencaComprador(pcPresencialForaEstabelecimento), "5");
    EXPECT_EQ(CodigoProcessoEmissao(peContribuinteAplicativoFisco), "3");
    EXPECT_EQ(CodigoECFModRef(ECFModRef2C), "2C");
    EXPECT_EQ(CodigoIndIEDest(inNaoContribuinte), "9");
    EXPECT_EQ(CodigoIndicadorTotal(itNaoSomaTotalNFe), "0");
    EXPECT_EQ(CodigoTipoViaTransp(tvPorReboque), "13");
    EXPECT_EQ(CodigoTipoIntermedio(tiEncomenda), "3");
    EXPECT_EQ(CodigoOrigemMercadoria(oeNacionalConteudoImportacaoSuperior70), "8");
    EXPECT_EQ(CodigoOrigemMercadoria(oeVazio), "");
    EXPECT_EQ(CodigoCSOSN(csosn500), "500");
    EXPECT_EQ(CodigoDeterminacaoBaseIcms(dbiValorOperacao), "3");
    EXPECT_EQ(CodigoDeterminacaoBaseIcmsST(dbisValordaOperacao), "6");
    EXPECT_EQ(CodigoMotivoDesoneracaoICMS(mdiOrgaoFomento), "12");
    EXPECT_EQ(CodigoCstIpi(ipi99), "99");
    EXPECT_EQ(CodigoCstIpi(ipi01), "01");
    EXPECT_EQ(CodigoCstPis(pis75), "75");
    EXPECT_EQ(CodigoCstPis(pis49), "49");
    EXPECT_EQ(CodigoCstCofins(cof98), "98");
    EXPECT_EQ(CodigoCstCofins(cof60), "60");
    EXPECT_EQ(CodigoIndSomaPISST(ispPISSTCompoe), "1");
    EXPECT_EQ(CodigoIndSomaCOFINSST(iscCOFINSSTNaoCompoe), "0");
    EXPECT_EQ(CodigoISSQNcSitTrib(ISSQNcSitTribSUBSTITUTA), "S");
    EXPECT_EQ(CodigoIndISS(iiExigSuspProcessoAdm), "7");
    EXPECT_EQ(CodigoIndIncentivo(iiNao), "2");
    EXPECT_EQ(CodigoRegTribISSQN(RTISSMEEPP), "6");
    EXPECT_EQ(CodigoFormaPagamento(fpPagamentoInstantaneo), "17");
    EXPECT_EQ(CodigoFormaPagamento(fpRegimeEspecial), "98");
    EXPECT_EQ(CodigoTpIntegra(tiPagNaoIntegrado), "2");
    EXPECT_EQ(CodigoBandeiraCartao(bcTicket), "27");
    EXPECT_EQ(CodigoBandeiraCartao(bcOutros), "99");
    EXPECT_EQ(CodigoIndicadorProcesso(ipOutros), "9");
    EXPECT_EQ(CodigoTipoAutor(taFisco), "5");
    EXPECT_EQ(CodigoIndOperacao(ioRevogaCSC), "3");
    // These tables have no writer under test, so they are pinned in the reading direction.
    EXPECT_EQ(SituacaoDFeDoCodigo(ok, "4"), snEncerrado);
    EXPECT_EQ(ModalDoCodigo(ok, "06"), mdMultimodal);
    EXPECT_EQ(OrigemMercadoriaDoCodigo(ok, "5"), oeNacionalConteudoImportacaoInferiorIgual40);
    EXPECT_EQ(TipoViaTranspDoCodigo(ok, "10"), tvEntradaSaidaFicta);

    EXPECT_EQ(CodigoModeloDF(moNFCe), "65");
    EXPECT_EQ(CodigoVersaoDF(ve310), "3.10");
    EXPECT_EQ(CodigoVersaoQrCode(veqr200), "2");
    EXPECT_EQ(CodigoFinalidadeNFe(fnDevolucao), "4");
    EXPECT_EQ(CodigoTipoOperacao(toOutros), "0");
    EXPECT_EQ(CodigoCondicaoVeiculo(cvSemiAcabado), "3");
    EXPECT_EQ(CodigoTipoArma(taUsoRestrito), "1");
    EXPECT_EQ(CodigoIndEscala(ieNaoRelevante), "N");
    EXPECT_EQ(CodigoModalidadeFrete(mfSemFrete), "9");
    EXPECT_EQ(CodigoAutorizacao(taPermite), "1");
    EXPECT_EQ(CodigoIndIntermed(iiOperacaoSemIntermediador), "0");
    EXPECT_EQ(CodigoTpAto(taTermoAcordo), "08");
    EXPECT_EQ(ServicoDoLayOut(LayNfeConsulta), "NfeConsultaProtocolo");
    EXPECT_EQ(ServicoDoLayOut(LayDistDFeInt), "NFeDistribuicaoDFe");
    // A miss of the operation code reads as the first row, the dealership sale.
    EXPECT_EQ(TipoOperacaoDoCodigo(ok, "7"), toVendaConcessionaria);
    // ok must be cleared, because "7" has no row and the result is only the default.
    EXPECT_FALSE(ok);
}

// A code-to-value call as (ordinal, ok).
template <typename E>
std::pair<int, bool> Ler(E (*doCodigo)(bool &, const QString &), const QString &s)
{
    bool ok = !s.isNull(); // start opposite to most expectations: the call must set it
    // Converts to int, so results from different enumerations fit one pair type and one case
    // table.
    const int v = int(doCodigo(ok, s));
    return {v, ok};
}

TEST(dfeConversao, EdgeCasesOfTheLookups)
{
    // Each case runs its lookup while the array is built. The checks follow in the loop below.
    struct Caso { const char *nome; std::pair<int, bool> lido; int valor; bool ok; } casos[] = {
        {"amb 2", Ler(TipoAmbienteDoCodigo, "2"), taHomologacao, true},
        {"amb 3", Ler(TipoAmbienteDoCodigo, "3"), taProducao, false},
        {"amb empty", Ler(TipoAmbienteDoCodigo, ""), taProducao, false},
        // A payment or a brand the table does not know is "another", never cash or the first brand.
        {"tPag 1", Ler(FormaPagamentoDoCodigo, "1"), fpOutro, false},     // codes have two digits
        {"tPag blank", Ler(FormaPagamentoDoCodigo, " 01"), fpOutro, false}, // nothing is trimmed
        {"tPag empty", Ler(FormaPagamentoDoCodigo, ""), fpOutro, false},
        {"tPag 06", Ler(FormaPagamentoDoCodigo, "06"), fpOutro, false},
        {"tPag 20", Ler(FormaPagamentoDoCodigo, "20"), fpPagamentoInstantaneoEstatico, true},
        {"tPag 21", Ler(FormaPagamentoDoCodigo, "21"), fpCreditoEmLoja, true},
        {"tPag 22", Ler(FormaPagamentoDoCodigo, "22"), fpPagamentoEletronicoNaoInformado, true},
        {"cst sn", Ler(CSTIcmsDoCodigo, "sn"), cstICMSSN, true},
        {"cst 10PART", Ler(CSTIcmsDoCodigo, "10PART"), cstPart10, true},
        {"cst 90", Ler(CSTIcmsDoCodigo, "90"), cst90, true},
        {"cst 91", Ler(CSTIcmsDoCodigo, "91"), cstICMSOutraUF, true},
        {"cst 10", Ler(CSTIcmsDoCodigo, "10"), cst10, true},
        {"cst 41", Ler(CSTIcmsDoCodigo, "41"), cst41, true},
        {"cst 60", Ler(CSTIcmsDoCodigo, "60"), cst60, true},
        {"cst 41rep", Ler(CSTIcmsDoCodigo, "41rep"), cstRep41, true},
        {"cst 60REP", Ler(CSTIcmsDoCodigo, "60REP"), cstRep60, true},
        {"cst 99", Ler(CSTIcmsDoCodigo, "99"), cstVazio, false},
        // Only ASCII letters fold: the long s (U+017F) folds to "s" in Unicode but is no "S".
        {"cst long s", Ler(CSTIcmsDoCodigo, QString::fromUtf8("\u017Fn")), cstVazio, false},
        {"crt empty", Ler(CRTDoCodigo, ""), crtRegimeNormal, true},
        {"crt 3", Ler(CRTDoCodigo, "3"), crtRegimeNormal, true},
        {"crt 4", Ler(CRTDoCodigo, "4"), crtRegimeNormal, false},
        {"regtrib 0", Ler(RegTribISSQNDoCodigo, "0"), RTISSNenhum, true},
        {"regtrib 9", Ler(RegTribISSQNDoCodigo, "9"), RTISSNenhum, false},
        {"indTot 1", Ler(IndicadorTotalDoCodigo, "1"), itSomaTotalNFe, true},
        {"indTot x", Ler(IndicadorTotalDoCodigo, "x"), itNaoSomaTotalNFe, false},
        // The 255 rule of the three enumerations that have it.
        {"tBand empty", Ler(BandeiraCartaoDoCodigo, ""), 255, true},
        {"tBand 28", Ler(BandeiraCartaoDoCodigo, "28"), bcOutros, false},
        {"modBCST empty", Ler(DeterminacaoBaseIcmsSTDoCodigo, ""), 255, true},
        {"modBCST 7", Ler(DeterminacaoBaseIcmsSTDoCodigo, "7"), dbisPrecoTabelado, false},
        {"motDes empty", Ler(MotivoDesoneracaoICMSDoCodigo, ""), 255, true},
        {"motDes 16", Ler(MotivoDesoneracaoICMSDoCodigo, "16"), mdiOlimpiadaRio2016, true},
        {"motDes 90", Ler(MotivoDesoneracaoICMSDoCodigo, "90"), mdiSolicitadoFisco, true},
        {"motDes 13", Ler(MotivoDesoneracaoICMSDoCodigo, "13"), mdiTaxi, false},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(c.lido.first, c.valor) << c.nome;
        EXPECT_EQ(c.lido.second, c.ok) << c.nome;
    }

    // Writing collapses distinct values onto one code: cstPart90 and cstICMSOutraUF both write
    // "90", and CRT's regime normal writes "3" from its last row. Every "not informed" value
    // writes "".
    struct Escrita { QString codigo; const char *esperado; } escritas[] = {
        {CodigoCSTIcms(cstPart90), "90"}, {CodigoCSTIcms(cstICMSOutraUF), "90"}, {CodigoCSTIcms(cstRep60), "60"},
        {CodigoCSTIcms(cstRep41), "41"}, {CodigoCSTIcms(cstPart10), "10"}, {CodigoCSTIcms(cstICMSSN), "SN"},
        {CodigoCSTIcms(cstVazio), ""}, {CodigoCSTIcms(cst45), "45"}, {CodigoCRT(crtRegimeNormal), "3"},
        {CodigoBandeiraCartao(NaoInformado<TdfeBandeiraCartao>()), ""},
        {NomeBandeiraCartao(NaoInformado<TdfeBandeiraCartao>()), ""},
        {CodigoDeterminacaoBaseIcmsST(NaoInformado<TdfeDeterminacaoBaseIcmsST>()), ""},
        {CodigoMotivoDesoneracaoICMS(NaoInformado<TdfeMotivoDesoneracaoICMS>()), ""},
    };
    for (const auto &e : escritas)
        EXPECT_EQ(e.codigo, e.esperado);
}

// Receipt texts are compared as UTF-8, because several rows hold accented letters.
TEST(dfeConversao, EveryReceiptText)
{
    EXPECT_EQ(Linhas(TabelaDescricaoFormaPagamento),
              QString::fromUtf8("Dinheiro:0 Cheque:1 Cartão de Crédito:2 Cartão de Débito:3 Crédito Loja:4 "
                                "Vale Alimentação:5 Vale Refeição:6 Vale Presente:7 Vale Combustível:8 "
                                "Duplicata Mercantil:9 Boleto Bancário:10 Deposito Bancário:11 "
                                "Pagamento Instantâneo (PIX):12 Transferência Bancária:13 Programa Fidelidade:14 "
                                "Sem Pagamento:15 Regime Especial NFF:16 Outro:17 "
                                "Pagamento Instantâneo (PIX) - Estático:18 Crédito em Loja:19 "
                                "Pagamento Eletrônico não Informado - falha de hardware do sistema emissor:20"));
    EXPECT_EQ(Linhas(TabelaNomeBandeiraCartao),
              "Visa:0 MasterCard:1 AmericanExpress:2 Sorocred:3 Diners Club:4 Elo:5 Hipercard:6 Aura:7 Cabal:8 "
              "Alelo:9 BanesCard:10 CalCard:11 Credz:12 Discover:13 GoodCard:14 GreenCard:15 Hiper:16 JcB:17 "
              "Mais:18 MaxVan:19 Policard:20 RedeCompras:21 Sodexo:22 ValeCard:23 Verocheque:24 VR:25 Ticket:26 "
              "Outros:27");
    EXPECT_EQ(Linhas(TabelaDescricaoIndicadorProcesso),
              QString::fromUtf8("SEFAZ:0 JUSTIÇA FEDERAL:1 JUSTIÇA ESTADUAL:2 SECEX / RFB:3 OUTROS:4"));
    QStringList ufs;
    // Rows of TabelaSiglaUF hold a UTF-16 abbreviation and a numeric state code, not a
    // TLinhaCodigo pair, so they are rendered here by hand.
    for (const auto &linha : TabelaSiglaUF)
        ufs << QString::fromUtf16(linha.sigla) + QLatin1Char(':') + QString::number(linha.codigo);
    EXPECT_EQ(ufs.join(QLatin1Char(' ')),
              "AC:12 AL:27 AP:16 AM:13 BA:29 CE:23 DF:53 ES:32 GO:52 MA:21 MT:51 MS:50 MG:31 PA:15 PB:25 PR:41 "
              "PE:26 PI:22 RJ:33 RN:24 RS:43 RO:11 RR:14 SC:42 SP:35 SE:28 TO:17");
}

TEST(dfeConversao, PaymentFormTextAndStateAbbreviation)
{
    // xPag becomes the text only for fpOutro, and only when it is given; other forms ignore it.
    // Ordinals with no row (40, 255) give "" even when xPag is set.
    struct Caso { TdfeFormaPagamento valor; QString xPag; QString esperado; } casos[] = {
        {fpOutro, QString::fromUtf8("Vale da casa"), QString::fromUtf8("Vale da casa")}, // its own description
        {fpOutro, QString(), "Outro"},
        {fpDinheiro, QString::fromUtf8("Vale da casa"), "Dinheiro"}, // ignored for every other form
        {fpDepositoBancario, QString(), QString::fromUtf8("Deposito Bancário")},
        {fpPagamentoInstantaneo, QString(), QString::fromUtf8("Pagamento Instantâneo (PIX)")},
        {fpRegimeEspecial, QString(), "Regime Especial NFF"},
        {TdfeFormaPagamento(40), "x", ""},
        {TdfeFormaPagamento(255), QString(), ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(DescricaoFormaPagamento(c.valor, c.xPag), c.esperado) << int(c.valor);
    // Called without xPag, which shows that the second parameter has a default.
    EXPECT_EQ(DescricaoFormaPagamento(fpCheque), "Cheque");

    // Codes that no row holds, including 0 and a negative one, give an empty abbreviation.
    struct Uf { int32_t codigo; const char *sigla; } ufs[] = {
        {11, "RO"}, {53, "DF"}, {35, "SP"}, {12, "AC"}, {17, "TO"}, {90, ""}, {91, ""}, {0, ""}, {-35, ""},
    };
    for (const auto &u : ufs)
        EXPECT_EQ(SiglaUFDoCodigo(u.codigo), u.sigla) << u.codigo;
}

TEST(dfeConversao, IcmsLayoutItems)
{
    // Several CSOSN values share a layout group: 102, 103, 300 and 400 all go to "102"/"10d", and
    // 202 and 203 go to "202"/"10f". Empty and unknown values give "".
    struct Caso { TdfeCSOSNIcms v; const char *sufixo; const char *id; } casos[] = {
        {csosn101, "101", "10c"}, {csosn102, "102", "10d"}, {csosn103, "102", "10d"}, {csosn300, "102", "10d"},
        {csosn400, "102", "10d"}, {csosn201, "201", "10e"}, {csosn202, "202", "10f"}, {csosn203, "202", "10f"},
        {csosn500, "500", "10g"}, {csosn900, "900", "10h"}, {csosnVazio, "", ""}, {TdfeCSOSNIcms(77), "", ""},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(SufixoGrupoCSOSN(c.v), c.sufixo) << int(c.v);
        EXPECT_EQ(IdCampoCSOSN(c.v), c.id) << int(c.v);
    }
    // Read from TabelaIdCampoCSTIcms, where several CSTs share an item id ("06" for ordinals 4, 5
    // and 7).
    EXPECT_EQ(IdCampoCSTIcms(cst00), "02");
    EXPECT_EQ(IdCampoCSTIcms(cst50), "06");
    EXPECT_EQ(IdCampoCSTIcms(cstPart90), "10a");
    EXPECT_EQ(IdCampoCSTIcms(cstRep60), "10b");
    // These four values have no row in TabelaIdCampoCSTIcms (ordinals 6, 17, 18 and 19), so each
    // gets an empty id.
    for (TdfeCSTIcms semLinha : {cst45, cstVazio, cstICMSOutraUF, cstICMSSN})
        EXPECT_EQ(IdCampoCSTIcms(semLinha), "") << int(semLinha);
}

TEST(dfeConversao, SchemaDFeDoTexto)
{
    // The match accepts a lower-case "sch" prefix, a version and file suffix after "_", and any
    // case in the name itself.
    EXPECT_EQ(SchemaDFeDoTexto("resNFe_v1.01.xsd"), schresNFe);
    EXPECT_EQ(SchemaDFeDoTexto("schprocNFe_v4.00.xsd"), schprocNFe);
    EXPECT_EQ(SchemaDFeDoTexto("RESEVENTO"), schresEvento);
    EXPECT_EQ(SchemaDFeDoTexto("procGTVe"), schprocGTVe);
    // Returns the exception's message, or a marker text when the call does not throw.
    auto mensagem = [](const QString &s) {
        try {
            SchemaDFeDoTexto(s);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("(no exception)");
    };
    // An upper-case "SCH" is not taken as the prefix. The message quotes the input with "sch" put
    // in front, as the empty input shows.
    EXPECT_EQ(mensagem("SCHresNFe"), QString::fromUtf8("\"schSCHresNFe\" não é um valor TSchemaDFe válido."));
    EXPECT_EQ(mensagem(""), QString::fromUtf8("\"sch\" não é um valor TSchemaDFe válido."));
}

// ---------------------------------------------------------------------------------------------------------
// Model, version and service names

TEST(dfeConversaoNFe, ModelVersionAndServiceNames)
{
    bool ok = false;
    EXPECT_EQ(ModeloDFDoCodigo(ok, "65"), moNFCe);
    EXPECT_TRUE(ok);
    // "57" has no row, so it reads as the first row, moNFe, with ok false.
    EXPECT_EQ(ModeloDFDoCodigo(ok, "57"), moNFe);
    EXPECT_FALSE(ok);
    EXPECT_EQ(PrefixoModeloDF(moNFCe), "NFCe");
    EXPECT_EQ(PrefixoModeloDF(moNFe), "NFe");
    // Any model other than moNFCe, even an ordinal with no enumerator, gets the "NFe" prefix.
    EXPECT_EQ(PrefixoModeloDF(TdfeModeloDF(9)), "NFe");

    EXPECT_EQ(NumeroVersaoDF(ve200), 2);
    EXPECT_EQ(NumeroVersaoDF(ve310), 3.1);
    EXPECT_EQ(NumeroVersaoDF(ve400), 4);
    // The reader picks the highest version not above the number, and anything below 2.00 reads as
    // ve200. For example, 3.05 gives ve300, 3.9999 gives ve310 and 4.5 gives ve400. ok is true in
    // every listed case.
    struct { double numero; TdfeVersaoDF versao; } versoes[] = {
        {4.0, ve400}, {4.5, ve400}, {3.05, ve300}, {2.5, ve200}, {3.1, ve310}, {3.0, ve300}, {3.9999, ve310},
        {0, ve200},
    };
    for (const auto &v : versoes) {
        ok = false;
        EXPECT_EQ(VersaoDFDoNumero(ok, v.numero), v.versao) << v.numero;
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(NumeroVersaoQrCode(veqr000), 0);
    EXPECT_EQ(NumeroVersaoQrCode(veqr100), 1);
    EXPECT_EQ(NumeroVersaoQrCode(veqr200), 2);

    // "s" matches "S" without regard to case. An empty code is the ":2" row, so it reads as
    // ieNenhum with ok true.
    EXPECT_EQ(IndEscalaDoCodigo(ok, "s"), ieRelevante);
    EXPECT_TRUE(ok);
    EXPECT_EQ(IndEscalaDoCodigo(ok, ""), ieNenhum);
    EXPECT_TRUE(ok);

    // Of the three "RecepcaoEvento" rows, the last one wins.
    EXPECT_EQ(LayOutDoServico(ok, "RecepcaoEvento"), LayNFeEventoAN);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ServicoDoLayOut(LayNFeCCe), "RecepcaoEvento");
    EXPECT_EQ(SchemaDoLayOut(LayNfeAutorizacao), schNfe);
    EXPECT_EQ(SchemaDoLayOut(LayNFeEvento), schenvEvento);
    EXPECT_EQ(SchemaDoLayOut(LayNfeStatusServico), schconsStatServ);
    EXPECT_EQ(TextoSchemaNFe(schconsStatServ), "consStatServ");
    EXPECT_EQ(TextoSchemaNFe(schErro), "Erro");
    // Chains three lookups: service name to layout, layout to schema, and schema to text.
    EXPECT_EQ(TextoSchemaNFe(SchemaDoLayOut(LayOutDoServico(ok, "NfeConsultaCadastro"))), "consCad");
    EXPECT_EQ(TextoSchemaEvento(schcancNFe), "e110111");
    EXPECT_EQ(TextoSchemaEvento(schAtorInteressadoNFe), "e110150");
    // A schema that is not an event schema has no event text.
    EXPECT_EQ(TextoSchemaEvento(schNfe), "");
}

// ---------------------------------------------------------------------------------------------------------
// Event types and the parser registry

TEST(dfeConversao, EventCodesAndLiterals)
{
    EXPECT_EQ(CodigoTipoEvento(teNaoMapeado), "-99999");
    EXPECT_EQ(CodigoTipoEvento(teCCe), "110110");
    EXPECT_EQ(CodigoTipoEvento(teEncerramento), "110112");
    EXPECT_EQ(CodigoTipoEvento(teCancSubst), "110112");
    EXPECT_EQ(CodigoTipoEvento(teCTeAutorizado), "000000");
    EXPECT_EQ(CodigoTipoEvento(teAlteracaoPagtoServMDFe), "110118");
    // Every event code except teNaoMapeado's "-99999" has six characters.
    for (int v = 1; v < kQuantidadeTpEvento; ++v)
        EXPECT_EQ(CodigoTipoEvento(TdfeTpEvento(v)).size(), 6) << v;

    EXPECT_EQ(LiteralTipoEvento(teCancSubst), "CancelamentoPorSubstituicao");
    EXPECT_EQ(LiteralTipoEvento(teComprEntregaNFe), "teComprEntregaNFe");
    EXPECT_EQ(LiteralTipoEvento(teautorizadoRedespIntermed), "AutorizadoRedespIntermed");
    EXPECT_EQ(LiteralTipoEvento(teCCe), "CCe");
    EXPECT_EQ(LiteralTipoEvento(teNaoMapeado), "NaoMapeado");
    // These ordinals have no row in the literal table, so they get an empty literal.
    EXPECT_EQ(LiteralTipoEvento(tePagamentoOperacao), "");
    EXPECT_EQ(LiteralTipoEvento(teAlteracaoPagtoServMDFe), "");

    // ok starts true, so that the miss further down must clear it.
    bool ok = true;
    EXPECT_EQ(TipoEventoNFeDoCodigo(ok, "-99999"), teNaoMapeado);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TipoEventoNFeDoCodigo(ok, "110112"), teCancSubst); // the NF-e meaning of a shared code
    // "110113" is an event code, but not one in the NF-e table. It reads as the first row,
    // "-99999", with ok false.
    EXPECT_EQ(TipoEventoNFeDoCodigo(ok, "110113"), teNaoMapeado);
    EXPECT_FALSE(ok);
}

TEST(dfeConversao, ParserRegistry)
{
    // Lookups go through the parser registered for the kind named in the third argument.
    bool ok = false;
    // The NF-e parser is registered at start-up; the kind's letter case does not matter.
    EXPECT_EQ(TipoEventoDoCodigoDFe(ok, "110110", "NFe"), teCCe);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TipoEventoDoCodigoDFe(ok, "110111", "nfe"), teCancelamento);
    EXPECT_EQ(TipoEventoDoCodigoDFe(ok, "210200", "NFE"), teManifDestConfirmacao);
    EXPECT_EQ(TipoEventoDoCodigoDFe(ok, "999999", "NFe"), teNaoMapeado);
    EXPECT_FALSE(ok);

    // A second registration of a name keeps the first parser.
    RegistrarTipoEventoDFe([](bool &ok2, const QString &) { ok2 = true; return teGTV; }, "nfe");
    EXPECT_EQ(TipoEventoDoCodigoDFe(ok, "110110", "NFe"), teCCe);

    ok = true;
    // No parser is registered for "CTe", so the lookup gives teNaoMapeado and clears ok.
    EXPECT_EQ(TipoEventoDoCodigoDFe(ok, "110110", "CTe"), teNaoMapeado);
    EXPECT_FALSE(ok);

    // Only ASCII letters are upper-cased: é and É name different kinds.
    RegistrarTipoEventoDFe([](bool &ok2, const QString &) { ok2 = true; return teGTV; }, QString::fromUtf8("NFé"));
    // The kind's ASCII letters are folded, so "nfé" finds "NFé". The non-ASCII "é" is not folded,
    // so "NFÉ" matches no registration.
    EXPECT_EQ(TipoEventoDoCodigoDFe(ok, "1", QString::fromUtf8("nfé")), teGTV);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TipoEventoDoCodigoDFe(ok, "1", QString::fromUtf8("NFÉ")), teNaoMapeado);
    EXPECT_FALSE(ok);
}
