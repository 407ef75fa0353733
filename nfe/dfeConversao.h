/*
 * Maps each coded field of the fiscal document between its enumeration value and its layout text,
 * and also holds printable texts and a runtime registry of event-code readers. Most coded
 * enumerations get their pair of functions from PDV_CONVERSAO_CODIGO over one table. The ICMS CST
 * uses two tables, and the payment-form and card-brand readers wrap the generic reader to change
 * what a miss returns. The description and layout-item tables reuse EnumParaCodigo, so a value
 * without a row yields the empty text there too. Event codes are read by ordinal from
 * TabelaCodigoTipoEvento. Per-kind parsers must be registered before TipoEventoDoCodigoDFe can
 * return anything but teNaoMapeado.
 */
#pragma once

// Enumerations of the fiscal-document model and its settings, and the conversions between each coded
// enumeration and the code text the layout writes between the tags of the XML.
//
// Every conversion is one ordered table of rows (code text, value) walked in either direction:
// CodigoParaEnum (text to value: letter case ignored, the last matching row wins, a miss gives the FIRST
// row's value with ok false) and EnumParaCodigo (value to text: the last matching row wins, a value with no
// row gives the empty text). The named pair of each enumeration is generated from its table, so the two
// directions can never disagree. Everything here is pure over constant tables and safe from any thread.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>

// ---------------------------------------------------------------------------------------------------------
// Generic lookups

template <typename E>
struct TLinhaCodigo
{
    // Points at a literal with static storage, and QStringView over it reads up to its terminating
    // zero, so a row needs no allocation and the empty literal is a valid zero-length code.
    const char16_t *codigo;
    // One value may have several rows (see TabelaCRT), and rows need not follow the value's
    // ordinal order.
    E valor;
};

// Equal texts, ASCII letters compared without regard to case; every other character must match exactly
// (the codes are ASCII, so no platform-specific folding can make a foreign character match one).
bool CodigoIgual(QStringView a, QStringView b);

// Takes the table by array reference so N is known at compile time; a bare pointer cannot be
// passed. It walks every row with no early exit, so a later duplicate code overrides an earlier
// one. Example with TabelaTipoAmbiente: "2" gives taHomologacao with ok true, while "7" gives
// taProducao, the first row, with ok false.
template <typename E, std::size_t N>
E CodigoParaEnum(bool &ok, const QString &s, const TLinhaCodigo<E> (&tabela)[N])
{
    // Guarantees that tabela[0] exists for the fallback below.
    static_assert(N > 0, "a code table has rows");
    // ok turns true only on a match, so the caller can tell a real first-row value apart from the
    // fallback.
    ok = false;
    // Row order therefore decides what an unknown code reads as. TabelaRegTribISSQN lists
    // RTISSNenhum first, so "8" reads as RTISSNenhum. TabelaCstIpi lists ipi00 first, so "48"
    // reads as ipi00.
    E resultado = tabela[0].valor;
    for (const auto &linha : tabela) {
        // Matching goes through CodigoIgual, so "sn" matches the "SN" row. The empty input matches
        // a row whose code is empty, and it misses like any other text when the table has no such
        // row.
        if (CodigoIgual(s, QStringView(linha.codigo))) {
            resultado = linha.valor;
            ok = true;
        }
    }
    return resultado;
}

// Compares whole values, so a 255 (NaoInformado) value finds the row that lists it. Example with
// TabelaCRT: crtRegimeNormal has rows "" and "3", and the later "3" is what gets written.
template <typename E, std::size_t N>
QString EnumParaCodigo(E valor, const TLinhaCodigo<E> (&tabela)[N])
{
    // Starts as a null view, so a value with no row yields an empty QString rather than any row's
    // code.
    QStringView resultado;
    for (const auto &linha : tabela)
        if (linha.valor == valor)
            resultado = QStringView(linha.codigo);
    // Copies the literal into an owned QString; the view never leaves this call.
    return resultado.toString();
}

// One table, both directions: declares and defines `Codigo(valor)` and `DoCodigo(ok, s)` over `Tabela`.
#define PDV_CONVERSAO_CODIGO(Enum, Codigo, DoCodigo, Tabela)                                                     \
    inline QString Codigo(Enum valor) { return EnumParaCodigo(valor, Tabela); }                                \
    inline Enum DoCodigo(bool &ok, const QString &s) { return CodigoParaEnum(ok, s, Tabela); }

// The value a 255-capable enumeration holds when the tag was absent or empty.
template <typename E>
constexpr E NaoInformado()
{
    // Valid because every enumeration here has a fixed uint8_t underlying type, so 255 is
    // representable even though no enumerator names it. In this header only
    // TabelaDeterminacaoBaseIcmsST, TabelaMotivoDesoneracaoICMS and TabelaBandeiraCartao list it
    // in a row.
    return static_cast<E>(255);
}

// ---------------------------------------------------------------------------------------------------------
// Header, emitter and recipient

enum TdfeIndicadorPagamento : uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };
// ipNenhum writes the empty code, and the empty text reads back as ipNenhum. Any other unknown
// text reads as ipVista with ok false.
inline constexpr TLinhaCodigo<TdfeIndicadorPagamento> TabelaIndicadorPagamento[] = {
    {u"0", ipVista}, {u"1", ipPrazo}, {u"2", ipOutras}, {u"", ipNenhum}};
// Expands to inline CodigoIndicadorPagamento and IndicadorPagamentoDoCodigo, both bound to this
// one table.
PDV_CONVERSAO_CODIGO(TdfeIndicadorPagamento, CodigoIndicadorPagamento, IndicadorPagamentoDoCodigo,
                     TabelaIndicadorPagamento)

enum TdfeTipoNFe : uint8_t { tnEntrada, tnSaida };
// Codes equal ordinals here: tnSaida writes "1", and "2" reads as tnEntrada with ok false.
inline constexpr TLinhaCodigo<TdfeTipoNFe> TabelaTipoNFe[] = {{u"0", tnEntrada}, {u"1", tnSaida}};
PDV_CONVERSAO_CODIGO(TdfeTipoNFe, CodigoTipoNFe, TipoNFeDoCodigo, TabelaTipoNFe)

enum TdfeDestinoOperacao : uint8_t { doInterna, doInterestadual, doExterior };
// Codes run one above the ordinals, so doExterior (ordinal 2) writes "3". "0" reads as doInterna
// with ok false.
inline constexpr TLinhaCodigo<TdfeDestinoOperacao> TabelaDestinoOperacao[] = {
    {u"1", doInterna}, {u"2", doInterestadual}, {u"3", doExterior}};
PDV_CONVERSAO_CODIGO(TdfeDestinoOperacao, CodigoDestinoOperacao, DestinoOperacaoDoCodigo, TabelaDestinoOperacao)

enum TdfeTipoImpressao : uint8_t { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
// The code set stops at "5" (tiMsgEletronica), so "6" reads as tiSemGeracao with ok false.
inline constexpr TLinhaCodigo<TdfeTipoImpressao> TabelaTipoImpressao[] = {
    {u"0", tiSemGeracao}, {u"1", tiRetrato}, {u"2", tiPaisagem},
    {u"3", tiSimplificado}, {u"4", tiNFCe}, {u"5", tiMsgEletronica}};
PDV_CONVERSAO_CODIGO(TdfeTipoImpressao, CodigoTipoImpressao, TipoImpressaoDoCodigo, TabelaTipoImpressao)

enum TdfeTipoEmissao : uint8_t {
    teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};
// Codes are the ordinal plus one: teOffLine, ordinal 8, writes "9", so an ordinal is never usable
// as the layout code.
inline constexpr TLinhaCodigo<TdfeTipoEmissao> TabelaTipoEmissao[] = {
    {u"1", teNormal}, {u"2", teContingencia}, {u"3", teSCAN}, {u"4", teDPEC}, {u"5", teFSDA},
    {u"6", teSVCAN}, {u"7", teSVCRS}, {u"8", teSVCSP}, {u"9", teOffLine}};
PDV_CONVERSAO_CODIGO(TdfeTipoEmissao, CodigoTipoEmissao, TipoEmissaoDoCodigo, TabelaTipoEmissao)

enum TdfeTipoAmbiente : uint8_t { taProducao, taHomologacao };
// taProducao (ordinal 0) writes "1". An unknown environment code also reads as taProducao, and
// only ok tells it apart from a real "1".
inline constexpr TLinhaCodigo<TdfeTipoAmbiente> TabelaTipoAmbiente[] = {{u"1", taProducao}, {u"2", taHomologacao}};
PDV_CONVERSAO_CODIGO(TdfeTipoAmbiente, CodigoTipoAmbiente, TipoAmbienteDoCodigo, TabelaTipoAmbiente)

enum TdfeConsumidorFinal : uint8_t { cfNao, cfConsumidorFinal };
inline constexpr TLinhaCodigo<TdfeConsumidorFinal> TabelaConsumidorFinal[] = {
    {u"0", cfNao}, {u"1", cfConsumidorFinal}};
PDV_CONVERSAO_CODIGO(TdfeConsumidorFinal, CodigoConsumidorFinal, ConsumidorFinalDoCodigo, TabelaConsumidorFinal)

enum TdfePresencaComprador : uint8_t {
    pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio, pcPresencialForaEstabelecimento, pcOutros
};
// Codes 6 to 8 have no row: "9" reads as pcOutros, while "6" reads as pcNao with ok false.
inline constexpr TLinhaCodigo<TdfePresencaComprador> TabelaPresencaComprador[] = {
    {u"0", pcNao}, {u"1", pcPresencial}, {u"2", pcInternet}, {u"3", pcTeleatendimento},
    {u"4", pcEntregaDomicilio}, {u"5", pcPresencialForaEstabelecimento}, {u"9", pcOutros}};
PDV_CONVERSAO_CODIGO(TdfePresencaComprador, CodigoPresencaComprador, PresencaCompradorDoCodigo,
                     TabelaPresencaComprador)

enum TdfeProcessoEmissao : uint8_t {
    peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco
};
// Codes equal ordinals 0 to 3, so "4" reads as peAplicativoContribuinte with ok false.
inline constexpr TLinhaCodigo<TdfeProcessoEmissao> TabelaProcessoEmissao[] = {
    {u"0", peAplicativoContribuinte}, {u"1", peAvulsaFisco}, {u"2", peAvulsaContribuinte},
    {u"3", peContribuinteAplicativoFisco}};
PDV_CONVERSAO_CODIGO(TdfeProcessoEmissao, CodigoProcessoEmissao, ProcessoEmissaoDoCodigo, TabelaProcessoEmissao)

enum TdfeECFModRef : uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
// Case is ignored on reading, so "2b" gives ECFModRef2B with ok true, but writing always gives the
// upper-case "2B". The empty code is the first row, so it is both what ECFModRefVazio writes and
// what an unknown code reads as.
inline constexpr TLinhaCodigo<TdfeECFModRef> TabelaECFModRef[] = {
    {u"", ECFModRefVazio}, {u"2B", ECFModRef2B}, {u"2C", ECFModRef2C}, {u"2D", ECFModRef2D}};
PDV_CONVERSAO_CODIGO(TdfeECFModRef, CodigoECFModRef, ECFModRefDoCodigo, TabelaECFModRef)

// The empty code reads as the normal regime too; the normal regime writes "3" (its last row).
enum TdfeCRT : uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
// Because the empty row comes first, an unknown code such as "4" also reads as crtRegimeNormal,
// with ok false.
inline constexpr TLinhaCodigo<TdfeCRT> TabelaCRT[] = {
    {u"", crtRegimeNormal}, {u"1", crtSimplesNacional}, {u"2", crtSimplesExcessoReceita}, {u"3", crtRegimeNormal}};
PDV_CONVERSAO_CODIGO(TdfeCRT, CodigoCRT, CRTDoCodigo, TabelaCRT)

enum TdfeindIEDest : uint8_t { inContribuinte, inIsento, inNaoContribuinte };
// The codes skip 3 to 8, so inNaoContribuinte writes "9" and "3" reads as inContribuinte with ok
// false.
inline constexpr TLinhaCodigo<TdfeindIEDest> TabelaIndIEDest[] = {
    {u"1", inContribuinte}, {u"2", inIsento}, {u"9", inNaoContribuinte}};
PDV_CONVERSAO_CODIGO(TdfeindIEDest, CodigoIndIEDest, IndIEDestDoCodigo, TabelaIndIEDest)

// ---------------------------------------------------------------------------------------------------------
// Items and their taxes

enum TdfeIndicadorTotal : uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };
// The codes run opposite to the ordinals: itSomaTotalNFe (ordinal 0) writes "1" and
// itNaoSomaTotalNFe (ordinal 1) writes "0". Since "0" is the first row, an unknown code reads as
// itNaoSomaTotalNFe.
inline constexpr TLinhaCodigo<TdfeIndicadorTotal> TabelaIndicadorTotal[] = {
    {u"0", itNaoSomaTotalNFe}, {u"1", itSomaTotalNFe}};
PDV_CONVERSAO_CODIGO(TdfeIndicadorTotal, CodigoIndicadorTotal, IndicadorTotalDoCodigo, TabelaIndicadorTotal)

enum TdfeTipoViaTransp : uint8_t {
    tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto,
    tvMeiosProprios, tvEntradaSaidaFicta, tvCourier, tvEmMaos, tvPorReboque
};
// Codes from "10" up are matched as whole texts, so "010" finds no row and reads as tvMaritima
// with ok false.
inline constexpr TLinhaCodigo<TdfeTipoViaTransp> TabelaTipoViaTransp[] = {
    {u"1", tvMaritima}, {u"2", tvFluvial}, {u"3", tvLacustre}, {u"4", tvAerea}, {u"5", tvPostal},
    {u"6", tvFerroviaria}, {u"7", tvRodoviaria}, {u"8", tvConduto}, {u"9", tvMeiosProprios},
    {u"10", tvEntradaSaidaFicta}, {u"11", tvCourier}, {u"12", tvEmMaos}, {u"13", tvPorReboque}};
PDV_CONVERSAO_CODIGO(TdfeTipoViaTransp, CodigoTipoViaTransp, TipoViaTranspDoCodigo, TabelaTipoViaTransp)

enum TdfeTipoIntermedio : uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };
inline constexpr TLinhaCodigo<TdfeTipoIntermedio> TabelaTipoIntermedio[] = {
    {u"1", tiContaPropria}, {u"2", tiContaOrdem}, {u"3", tiEncomenda}};
PDV_CONVERSAO_CODIGO(TdfeTipoIntermedio, CodigoTipoIntermedio, TipoIntermedioDoCodigo, TabelaTipoIntermedio)

enum TdfeOrigemMercadoria : uint8_t {
    oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil, oeNacionalConteudoImportacaoSuperior40,
    oeNacionalProcessosBasicos, oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
    oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70, oeReservadoParaUsoFuturo, oeVazio
};
// oeVazio is last and owns the empty code. An unknown code reads as oeNacional, the first row,
// with ok false, not as oeVazio.
inline constexpr TLinhaCodigo<TdfeOrigemMercadoria> TabelaOrigemMercadoria[] = {
    {u"0", oeNacional}, {u"1", oeEstrangeiraImportacaoDireta}, {u"2", oeEstrangeiraAdquiridaBrasil},
    {u"3", oeNacionalConteudoImportacaoSuperior40}, {u"4", oeNacionalProcessosBasicos},
    {u"5", oeNacionalConteudoImportacaoInferiorIgual40}, {u"6", oeEstrangeiraImportacaoDiretaSemSimilar},
    {u"7", oeEstrangeiraAdquiridaBrasilSemSimilar}, {u"8", oeNacionalConteudoImportacaoSuperior70},
    {u"9", oeReservadoParaUsoFuturo}, {u"", oeVazio}};
PDV_CONVERSAO_CODIGO(TdfeOrigemMercadoria, CodigoOrigemMercadoria, OrigemMercadoriaDoCodigo, TabelaOrigemMercadoria)

enum TdfeCSTIcms : uint8_t {
    cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81, cst90,
    cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60
};
// Value to code: the sharing, substitute and other-state values write the plain two-digit code.
inline constexpr TLinhaCodigo<TdfeCSTIcms> TabelaCSTIcms[] = {
    {u"", cstVazio}, {u"00", cst00}, {u"10", cst10}, {u"20", cst20}, {u"30", cst30}, {u"40", cst40},
    {u"41", cst41}, {u"45", cst45}, {u"50", cst50}, {u"51", cst51}, {u"60", cst60}, {u"70", cst70},
    {u"80", cst80}, {u"81", cst81}, {u"90", cst90}, {u"90", cstICMSOutraUF}, {u"SN", cstICMSSN},
    {u"10", cstPart10}, {u"90", cstPart90}, {u"41", cstRep41}, {u"60", cstRep60}};
// Code to value: a plain code reads as the plain value; only these marked codes read as the other five
// (the item reader picks sharing or substitute by the group the code stands in).
inline constexpr TLinhaCodigo<TdfeCSTIcms> TabelaCSTIcmsDoCodigo[] = {
    {u"", cstVazio}, {u"00", cst00}, {u"10", cst10}, {u"20", cst20}, {u"30", cst30}, {u"40", cst40},
    {u"41", cst41}, {u"45", cst45}, {u"50", cst50}, {u"51", cst51}, {u"60", cst60}, {u"70", cst70},
    {u"80", cst80}, {u"81", cst81}, {u"90", cst90}, {u"91", cstICMSOutraUF}, {u"SN", cstICMSSN},
    {u"10part", cstPart10}, {u"90part", cstPart90}, {u"41rep", cstRep41}, {u"60rep", cstRep60}};
// Writes through TabelaCSTIcms, where each value has one row. cstPart10 writes "10", cstRep60
// writes "60", cstICMSOutraUF writes "90", cstICMSSN writes "SN" and cstVazio writes the empty
// code.
inline QString CodigoCSTIcms(TdfeCSTIcms valor) { return EnumParaCodigo(valor, TabelaCSTIcms); }
// Reads through TabelaCSTIcmsDoCodigo. "10" gives cst10 and "10part" gives cstPart10, while "90"
// gives cst90, so a "90" written by cstICMSOutraUF or cstPart90 reads back as cst90 unless the
// reader marks it. An unknown code reads as cstVazio with ok false.
inline TdfeCSTIcms CSTIcmsDoCodigo(bool &ok, const QString &s) { return CodigoParaEnum(ok, s, TabelaCSTIcmsDoCodigo); }

enum TdfeCSOSNIcms : uint8_t {
    csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400, csosn500, csosn900
};
// csosnVazio is the first row, so it is both what the empty code reads as and what an unknown code
// such as "104" reads as, the latter with ok false.
inline constexpr TLinhaCodigo<TdfeCSOSNIcms> TabelaCSOSNIcms[] = {
    {u"", csosnVazio}, {u"101", csosn101}, {u"102", csosn102}, {u"103", csosn103}, {u"201", csosn201},
    {u"202", csosn202}, {u"203", csosn203}, {u"300", csosn300}, {u"400", csosn400}, {u"500", csosn500},
    {u"900", csosn900}};
PDV_CONVERSAO_CODIGO(TdfeCSOSNIcms, CodigoCSOSN, CSOSNDoCodigo, TabelaCSOSNIcms)

enum TdfeDeterminacaoBaseIcms : uint8_t {
    dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum
};
// dbiNenhum owns the empty code but is not first. An unknown code reads as dbiMargemValorAgregado
// with ok false, while the empty text reads as dbiNenhum with ok true.
inline constexpr TLinhaCodigo<TdfeDeterminacaoBaseIcms> TabelaDeterminacaoBaseIcms[] = {
    {u"0", dbiMargemValorAgregado}, {u"1", dbiPauta}, {u"2", dbiPrecoTabelado}, {u"3", dbiValorOperacao},
    {u"", dbiNenhum}};
PDV_CONVERSAO_CODIGO(TdfeDeterminacaoBaseIcms, CodigoDeterminacaoBaseIcms, DeterminacaoBaseIcmsDoCodigo,
                     TabelaDeterminacaoBaseIcms)

// 255 (NaoInformado) stands for a value not given: the empty code reads as it and it writes the empty code.
enum TdfeDeterminacaoBaseIcmsST : uint8_t {
    dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra, dbisMargemValorAgregado, dbisPauta,
    dbisValordaOperacao
};
// The 255 row is last. An unknown code reads as dbisPrecoTabelado, the first row, with ok false;
// only the empty text reads as 255.
inline constexpr TLinhaCodigo<TdfeDeterminacaoBaseIcmsST> TabelaDeterminacaoBaseIcmsST[] = {
    {u"0", dbisPrecoTabelado}, {u"1", dbisListaNegativa}, {u"2", dbisListaPositiva}, {u"3", dbisListaNeutra},
    {u"4", dbisMargemValorAgregado}, {u"5", dbisPauta}, {u"6", dbisValordaOperacao},
    {u"", NaoInformado<TdfeDeterminacaoBaseIcmsST>()}};
PDV_CONVERSAO_CODIGO(TdfeDeterminacaoBaseIcmsST, CodigoDeterminacaoBaseIcmsST, DeterminacaoBaseIcmsSTDoCodigo,
                     TabelaDeterminacaoBaseIcmsST)

enum TdfeMotivoDesoneracaoICMS : uint8_t {
    mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora, mdiDiplomaticoConsular,
    mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos, mdiOutros, mdiDeficienteCondutor,
    mdiDeficienteNaoCondutor, mdiOrgaoFomento, mdiOlimpiadaRio2016, mdiSolicitadoFisco
};
// Past mdiOrgaoFomento the codes leave the ordinal-plus-one pattern: mdiOlimpiadaRio2016 (ordinal
// 12) writes "16" and mdiSolicitadoFisco writes "90". "13" reads as mdiTaxi with ok false, and the
// empty text reads as 255 with ok true.
inline constexpr TLinhaCodigo<TdfeMotivoDesoneracaoICMS> TabelaMotivoDesoneracaoICMS[] = {
    {u"1", mdiTaxi}, {u"2", mdiDeficienteFisico}, {u"3", mdiProdutorAgropecuario}, {u"4", mdiFrotistaLocadora},
    {u"5", mdiDiplomaticoConsular}, {u"6", mdiAmazoniaLivreComercio}, {u"7", mdiSuframa},
    {u"8", mdiVendaOrgaosPublicos}, {u"9", mdiOutros}, {u"10", mdiDeficienteCondutor},
    {u"11", mdiDeficienteNaoCondutor}, {u"12", mdiOrgaoFomento}, {u"16", mdiOlimpiadaRio2016},
    {u"90", mdiSolicitadoFisco}, {u"", NaoInformado<TdfeMotivoDesoneracaoICMS>()}};
PDV_CONVERSAO_CODIGO(TdfeMotivoDesoneracaoICMS, CodigoMotivoDesoneracaoICMS, MotivoDesoneracaoICMSDoCodigo,
                     TabelaMotivoDesoneracaoICMS)

enum TdfeCstIpi : uint8_t {
    ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54, ipi55
};
// The rows follow the declaration, so ipi00 is first and is what an unknown code reads as; ipi01
// (ordinal 4) writes "01".
inline constexpr TLinhaCodigo<TdfeCstIpi> TabelaCstIpi[] = {
    {u"00", ipi00}, {u"49", ipi49}, {u"50", ipi50}, {u"99", ipi99}, {u"01", ipi01}, {u"02", ipi02},
    {u"03", ipi03}, {u"04", ipi04}, {u"05", ipi05}, {u"51", ipi51}, {u"52", ipi52}, {u"53", ipi53},
    {u"54", ipi54}, {u"55", ipi55}};
PDV_CONVERSAO_CODIGO(TdfeCstIpi, CodigoCstIpi, CstIpiDoCodigo, TabelaCstIpi)

enum TdfeCstPis : uint8_t {
    pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52, pis53, pis54,
    pis55, pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70, pis71, pis72, pis73, pis74,
    pis75, pis98, pis99
};
// Each value writes a two-digit code with its leading zero. "1" without the zero finds no row and
// reads as pis01 with ok false.
inline constexpr TLinhaCodigo<TdfeCstPis> TabelaCstPis[] = {
    {u"01", pis01}, {u"02", pis02}, {u"03", pis03}, {u"04", pis04}, {u"05", pis05}, {u"06", pis06},
    {u"07", pis07}, {u"08", pis08}, {u"09", pis09}, {u"49", pis49}, {u"50", pis50}, {u"51", pis51},
    {u"52", pis52}, {u"53", pis53}, {u"54", pis54}, {u"55", pis55}, {u"56", pis56}, {u"60", pis60},
    {u"61", pis61}, {u"62", pis62}, {u"63", pis63}, {u"64", pis64}, {u"65", pis65}, {u"66", pis66},
    {u"67", pis67}, {u"70", pis70}, {u"71", pis71}, {u"72", pis72}, {u"73", pis73}, {u"74", pis74},
    {u"75", pis75}, {u"98", pis98}, {u"99", pis99}};
PDV_CONVERSAO_CODIGO(TdfeCstPis, CodigoCstPis, CstPisDoCodigo, TabelaCstPis)

enum TdfeCstCofins : uint8_t {
    cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52, cof53, cof54,
    cof55, cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70, cof71, cof72, cof73, cof74,
    cof75, cof98, cof99
};
// These are the same codes as TabelaCstPis but in a distinct enumeration, so a PIS value cannot be
// passed here without a cast.
inline constexpr TLinhaCodigo<TdfeCstCofins> TabelaCstCofins[] = {
    {u"01", cof01}, {u"02", cof02}, {u"03", cof03}, {u"04", cof04}, {u"05", cof05}, {u"06", cof06},
    {u"07", cof07}, {u"08", cof08}, {u"09", cof09}, {u"49", cof49}, {u"50", cof50}, {u"51", cof51},
    {u"52", cof52}, {u"53", cof53}, {u"54", cof54}, {u"55", cof55}, {u"56", cof56}, {u"60", cof60},
    {u"61", cof61}, {u"62", cof62}, {u"63", cof63}, {u"64", cof64}, {u"65", cof65}, {u"66", cof66},
    {u"67", cof67}, {u"70", cof70}, {u"71", cof71}, {u"72", cof72}, {u"73", cof73}, {u"74", cof74},
    {u"75", cof75}, {u"98", cof98}, {u"99", cof99}};
PDV_CONVERSAO_CODIGO(TdfeCstCofins, CodigoCstCofins, CstCofinsDoCodigo, TabelaCstCofins)

enum TIndSomaPISST : uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };
// ispNenhum is the first row and owns the empty code, so an unknown code reads as ispNenhum with
// ok false.
inline constexpr TLinhaCodigo<TIndSomaPISST> TabelaIndSomaPISST[] = {
    {u"", ispNenhum}, {u"0", ispPISSTNaoCompoe}, {u"1", ispPISSTCompoe}};
PDV_CONVERSAO_CODIGO(TIndSomaPISST, CodigoIndSomaPISST, IndSomaPISSTDoCodigo, TabelaIndSomaPISST)

enum TIndSomaCOFINSST : uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };
inline constexpr TLinhaCodigo<TIndSomaCOFINSST> TabelaIndSomaCOFINSST[] = {
    {u"", iscNenhum}, {u"0", iscCOFINSSTNaoCompoe}, {u"1", iscCOFINSSTCompoe}};
PDV_CONVERSAO_CODIGO(TIndSomaCOFINSST, CodigoIndSomaCOFINSST, IndSomaCOFINSSTDoCodigo, TabelaIndSomaCOFINSST)

enum TdfeISSQNcSitTrib : uint8_t {
    ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA, ISSQNcSitTribISENTA
};
// Single-letter codes are read without regard to case, so "r" gives ISSQNcSitTribRETIDA; writing
// gives the upper-case letter.
inline constexpr TLinhaCodigo<TdfeISSQNcSitTrib> TabelaISSQNcSitTrib[] = {
    {u"", ISSQNcSitTribVazio}, {u"N", ISSQNcSitTribNORMAL}, {u"R", ISSQNcSitTribRETIDA},
    {u"S", ISSQNcSitTribSUBSTITUTA}, {u"I", ISSQNcSitTribISENTA}};
PDV_CONVERSAO_CODIGO(TdfeISSQNcSitTrib, CodigoISSQNcSitTrib, ISSQNcSitTribDoCodigo, TabelaISSQNcSitTrib)

enum TdfeindISS : uint8_t {
    iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial,
    iiExigSuspProcessoAdm
};
// Codes are the ordinal plus one; an unknown code reads as iiExigivel with ok false.
inline constexpr TLinhaCodigo<TdfeindISS> TabelaIndISS[] = {
    {u"1", iiExigivel}, {u"2", iiNaoIncidencia}, {u"3", iiIsencao}, {u"4", iiExportacao}, {u"5", iiImunidade},
    {u"6", iiExigSuspDecisaoJudicial}, {u"7", iiExigSuspProcessoAdm}};
PDV_CONVERSAO_CODIGO(TdfeindISS, CodigoIndISS, IndISSDoCodigo, TabelaIndISS)

enum TdfeindIncentivo : uint8_t { iiSim, iiNao };
// iiSim writes "1" and iiNao writes "2". There is no row for "0", which reads as iiSim with ok
// false.
inline constexpr TLinhaCodigo<TdfeindIncentivo> TabelaIndIncentivo[] = {{u"1", iiSim}, {u"2", iiNao}};
PDV_CONVERSAO_CODIGO(TdfeindIncentivo, CodigoIndIncentivo, IndIncentivoDoCodigo, TabelaIndIncentivo)

enum TdfeRegTribISSQN : uint8_t {
    RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa, RTISSMEI,
    RTISSMEEPP, RTISSNenhum
};
// RTISSNenhum is declared last (ordinal 6) but is written as "0" and listed first, so it is also
// what an unknown code reads as. RTISSMicroempresaMunicipal (ordinal 0) writes "1".
inline constexpr TLinhaCodigo<TdfeRegTribISSQN> TabelaRegTribISSQN[] = {
    {u"0", RTISSNenhum}, {u"1", RTISSMicroempresaMunicipal}, {u"2", RTISSEstimativa},
    {u"3", RTISSSociedadeProfissionais}, {u"4", RTISSCooperativa}, {u"5", RTISSMEI}, {u"6", RTISSMEEPP}};
PDV_CONVERSAO_CODIGO(TdfeRegTribISSQN, CodigoRegTribISSQN, RegTribISSQNDoCodigo, TabelaRegTribISSQN)

// ---------------------------------------------------------------------------------------------------------
// Payment

enum TdfeFormaPagamento : uint8_t {
    fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao, fpValeRefeicao,
    fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario, fpDepositoBancario,
    fpPagamentoInstantaneo, fpTransfBancario, fpProgramaFidelidade, fpSemPagamento, fpRegimeEspecial, fpOutro,
    fpPagamentoInstantaneoEstatico, fpCreditoEmLoja, fpPagamentoEletronicoNaoInformado
};
// Codes 06 to 09 have no row, and ordinals stop matching codes after fpCreditoLoja.
// fpValeAlimentacao (ordinal 5) writes "10", fpSemPagamento (ordinal 15) writes "90" and
// fpPagamentoInstantaneoEstatico (ordinal 18) writes "20".
inline constexpr TLinhaCodigo<TdfeFormaPagamento> TabelaFormaPagamento[] = {
    {u"01", fpDinheiro}, {u"02", fpCheque}, {u"03", fpCartaoCredito}, {u"04", fpCartaoDebito},
    {u"05", fpCreditoLoja}, {u"10", fpValeAlimentacao}, {u"11", fpValeRefeicao}, {u"12", fpValePresente},
    {u"13", fpValeCombustivel}, {u"14", fpDuplicataMercantil}, {u"15", fpBoletoBancario},
    {u"16", fpDepositoBancario}, {u"17", fpPagamentoInstantaneo}, {u"18", fpTransfBancario},
    {u"19", fpProgramaFidelidade}, {u"20", fpPagamentoInstantaneoEstatico}, {u"21", fpCreditoEmLoja},
    {u"22", fpPagamentoEletronicoNaoInformado}, {u"90", fpSemPagamento}, {u"98", fpRegimeEspecial}, {u"99", fpOutro}};
inline QString CodigoFormaPagamento(TdfeFormaPagamento valor) { return EnumParaCodigo(valor, TabelaFormaPagamento); }
// A code the table does not know is a payment of another form (fpOutro, `ok` false), never cash.
inline TdfeFormaPagamento FormaPagamentoDoCodigo(bool &ok, const QString &s)
{
    // Without the override below, the generic miss would give fpDinheiro, the first row.
    const TdfeFormaPagamento valor = CodigoParaEnum(ok, s, TabelaFormaPagamento);
    // Example: "06" or the empty text gives fpOutro with ok false, and "99" gives fpOutro with ok
    // true, so only ok separates them.
    return ok ? valor : fpOutro;
}

enum TtpIntegra : uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
// tiNaoInformado is first and owns the empty code. The empty text reads as it with ok true, and an
// unknown code reads as it with ok false.
inline constexpr TLinhaCodigo<TtpIntegra> TabelaTpIntegra[] = {
    {u"", tiNaoInformado}, {u"1", tiPagIntegrado}, {u"2", tiPagNaoIntegrado}};
PDV_CONVERSAO_CODIGO(TtpIntegra, CodigoTpIntegra, TpIntegraDoCodigo, TabelaTpIntegra)

// 255 (NaoInformado) stands for a brand not given; the payment item starts with it.
enum TdfeBandeiraCartao : uint8_t {
    bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura, bcCabal,
    bcAlelo, bcBanesCard, bcCalCard, bcCredz, bcDiscover, bcGoodCard, bcGreenCard, bcHiper, bcJcB, bcMais,
    bcMaxVan, bcPolicard, bcRedeCompras, bcSodexo, bcValeCard, bcVerocheque, bcVR, bcTicket, bcOutros
};
// The 255 row closes the table, so CodigoBandeiraCartao(255) writes the empty code and the empty
// text reads back as 255 with ok true.
inline constexpr TLinhaCodigo<TdfeBandeiraCartao> TabelaBandeiraCartao[] = {
    {u"01", bcVisa}, {u"02", bcMasterCard}, {u"03", bcAmericanExpress}, {u"04", bcSorocred},
    {u"05", bcDinersClub}, {u"06", bcElo}, {u"07", bcHipercard}, {u"08", bcAura}, {u"09", bcCabal},
    {u"10", bcAlelo}, {u"11", bcBanesCard}, {u"12", bcCalCard}, {u"13", bcCredz}, {u"14", bcDiscover},
    {u"15", bcGoodCard}, {u"16", bcGreenCard}, {u"17", bcHiper}, {u"18", bcJcB}, {u"19", bcMais},
    {u"20", bcMaxVan}, {u"21", bcPolicard}, {u"22", bcRedeCompras}, {u"23", bcSodexo}, {u"24", bcValeCard},
    {u"25", bcVerocheque}, {u"26", bcVR}, {u"27", bcTicket}, {u"99", bcOutros},
    {u"", NaoInformado<TdfeBandeiraCartao>()}};
inline QString CodigoBandeiraCartao(TdfeBandeiraCartao valor) { return EnumParaCodigo(valor, TabelaBandeiraCartao); }
// A brand the table does not know is another brand (bcOutros, `ok` false), never the first of the table.
inline TdfeBandeiraCartao BandeiraCartaoDoCodigo(bool &ok, const QString &s)
{
    // The generic miss would give bcVisa, the first row; the next line turns it into bcOutros.
    const TdfeBandeiraCartao valor = CodigoParaEnum(ok, s, TabelaBandeiraCartao);
    // Example: "28" gives bcOutros with ok false, and "99" gives bcOutros with ok true.
    return ok ? valor : bcOutros;
}

// ---------------------------------------------------------------------------------------------------------
// Additional information

enum TdfeIndicadorProcesso : uint8_t { ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros };
// ipOutros writes "9". Codes 4 to 8 have no row and read as ipSEFAZ with ok false.
inline constexpr TLinhaCodigo<TdfeIndicadorProcesso> TabelaIndicadorProcesso[] = {
    {u"0", ipSEFAZ}, {u"1", ipJusticaFederal}, {u"2", ipJusticaEstadual}, {u"3", ipSecexRFB}, {u"9", ipOutros}};
PDV_CONVERSAO_CODIGO(TdfeIndicadorProcesso, CodigoIndicadorProcesso, IndicadorProcessoDoCodigo,
                     TabelaIndicadorProcesso)

// ---------------------------------------------------------------------------------------------------------
// Events, security-code administration and distributed documents

enum TdfeTipoAutor : uint8_t {
    taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros
};
// Codes 4, 7 and 8 have no row: taFisco (ordinal 3) writes "5" and taOutros writes "9".
inline constexpr TLinhaCodigo<TdfeTipoAutor> TabelaTipoAutor[] = {
    {u"1", taEmpresaEmitente}, {u"2", taEmpresaDestinataria}, {u"3", taEmpresa}, {u"5", taFisco},
    {u"6", taRFB}, {u"9", taOutros}};
PDV_CONVERSAO_CODIGO(TdfeTipoAutor, CodigoTipoAutor, TipoAutorDoCodigo, TabelaTipoAutor)

enum TdfeIndOperacao : uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
inline constexpr TLinhaCodigo<TdfeIndOperacao> TabelaIndOperacao[] = {
    {u"1", ioConsultaCSC}, {u"2", ioNovoCSC}, {u"3", ioRevogaCSC}};
PDV_CONVERSAO_CODIGO(TdfeIndOperacao, CodigoIndOperacao, IndOperacaoDoCodigo, TabelaIndOperacao)

enum TSituacaoDFe : uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };
// Only the reading direction exists. An unknown status code reads as snAutorizado with ok false,
// so only ok separates it from a real "1".
inline constexpr TLinhaCodigo<TSituacaoDFe> TabelaSituacaoDFe[] = {
    {u"1", snAutorizado}, {u"2", snDenegado}, {u"3", snCancelado}, {u"4", snEncerrado}};
inline TSituacaoDFe SituacaoDFeDoCodigo(bool &ok, const QString &s) { return CodigoParaEnum(ok, s, TabelaSituacaoDFe); }

enum TpcteModal : uint8_t { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };
// Codes keep their leading zero: "1" finds no row and reads as mdRodoviario with ok false.
inline constexpr TLinhaCodigo<TpcteModal> TabelaModal[] = {
    {u"01", mdRodoviario}, {u"02", mdAereo}, {u"03", mdAquaviario}, {u"04", mdFerroviario},
    {u"05", mdDutoviario}, {u"06", mdMultimodal}};
inline TpcteModal ModalDoCodigo(bool &ok, const QString &s) { return CodigoParaEnum(ok, s, TabelaModal); }

// ---------------------------------------------------------------------------------------------------------
// Enumerations without a code table

enum TDetFormato : uint8_t { tdetInteger, tdetMascara };
enum TdfeTipoCampo : uint8_t {
    tcStr, tcInt, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe5, tcDe6, tcDe7, tcDe8, tcDe10, tcHor,
    tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBoolStr, tcStrOrig, tcNumStr, tcInt64
};
enum TdfeFormatoGravacao : uint8_t { fgXML, fgTXT };
enum TdfeTagAssinatura : uint8_t { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };
enum TdfeindISSRet : uint8_t { iirSim, iirNao };
enum TForcarGeracaoTag : uint8_t { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };
// SchemaDFeDoTexto matches these enumerator names as texts, so renaming one changes which texts it
// accepts. For example, "resNFe_lote" becomes "schresNFe" and gives schresNFe. "SCHresNFe" does
// not start with exactly "sch", becomes "schSCHresNFe" and raises.
enum TSchemaDFe : uint8_t {
    schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS, schprocEventoCTe,
    schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe, schprocEventoBPe, schprocGTVe
};

// The schema named by a text such as a schema file name: the part before the first "_", with "sch" put in
// front unless it starts with exactly "sch"; the value's name is then matched without regard to case.
// Raises Exception (the name in double quotes + " não é um valor TSchemaDFe válido.") when no value has it.
TSchemaDFe SchemaDFeDoTexto(const QString &s);

// ---------------------------------------------------------------------------------------------------------
// Layout items of the ICMS groups (for writing documents)

// The group suffix after "ICMSSN" and the layout item after "N" of a simplified-regime item; empty for
// csosnVazio and any value outside the table.
QString SufixoGrupoCSOSN(TdfeCSOSNIcms valor);
QString IdCampoCSOSN(TdfeCSOSNIcms valor);
// Walked by EnumParaCodigo: cst45, cstVazio, cstICMSOutraUF and cstICMSSN have no row.
inline constexpr TLinhaCodigo<TdfeCSTIcms> TabelaIdCampoCSTIcms[] = {
    {u"02", cst00}, {u"03", cst10}, {u"04", cst20}, {u"05", cst30}, {u"06", cst40}, {u"06", cst41},
    {u"06", cst50}, {u"07", cst51}, {u"08", cst60}, {u"09", cst70}, {u"10", cst80}, {u"11", cst81},
    {u"12", cst90}, {u"10a", cstPart10}, {u"10a", cstPart90}, {u"10b", cstRep41}, {u"10b", cstRep60}};
// Example: cst40, cst41 and cst50 all give "06", cstPart10 and cstPart90 give "10a", and cst45
// finds no row and gives the empty text.
inline QString IdCampoCSTIcms(TdfeCSTIcms valor) { return EnumParaCodigo(valor, TabelaIdCampoCSTIcms); }

// ---------------------------------------------------------------------------------------------------------
// Texts the receipts print

inline constexpr TLinhaCodigo<TdfeFormaPagamento> TabelaDescricaoFormaPagamento[] = {
    {u"Dinheiro", fpDinheiro}, {u"Cheque", fpCheque}, {u"Cartão de Crédito", fpCartaoCredito},
    {u"Cartão de Débito", fpCartaoDebito}, {u"Crédito Loja", fpCreditoLoja},
    {u"Vale Alimentação", fpValeAlimentacao}, {u"Vale Refeição", fpValeRefeicao},
    {u"Vale Presente", fpValePresente}, {u"Vale Combustível", fpValeCombustivel},
    {u"Duplicata Mercantil", fpDuplicataMercantil}, {u"Boleto Bancário", fpBoletoBancario},
    {u"Deposito Bancário", fpDepositoBancario}, {u"Pagamento Instantâneo (PIX)", fpPagamentoInstantaneo},
    {u"Transferência Bancária", fpTransfBancario}, {u"Programa Fidelidade", fpProgramaFidelidade},
    {u"Sem Pagamento", fpSemPagamento}, {u"Regime Especial NFF", fpRegimeEspecial}, {u"Outro", fpOutro},
    {u"Pagamento Instantâneo (PIX) - Estático", fpPagamentoInstantaneoEstatico},
    {u"Crédito em Loja", fpCreditoEmLoja},
    {u"Pagamento Eletrônico não Informado - falha de hardware do sistema emissor", fpPagamentoEletronicoNaoInformado}};
// The payment-form text; for fpOutro the payment's own description (xPag) when it is not empty.
QString DescricaoFormaPagamento(TdfeFormaPagamento valor, const QString &xPag = QString());

// Walked by EnumParaCodigo like a code table: each brand has one name row, and 255 has none.
inline constexpr TLinhaCodigo<TdfeBandeiraCartao> TabelaNomeBandeiraCartao[] = {
    {u"Visa", bcVisa}, {u"MasterCard", bcMasterCard}, {u"AmericanExpress", bcAmericanExpress},
    {u"Sorocred", bcSorocred}, {u"Diners Club", bcDinersClub}, {u"Elo", bcElo}, {u"Hipercard", bcHipercard},
    {u"Aura", bcAura}, {u"Cabal", bcCabal}, {u"Alelo", bcAlelo}, {u"BanesCard", bcBanesCard},
    {u"CalCard", bcCalCard}, {u"Credz", bcCredz}, {u"Discover", bcDiscover}, {u"GoodCard", bcGoodCard},
    {u"GreenCard", bcGreenCard}, {u"Hiper", bcHiper}, {u"JcB", bcJcB}, {u"Mais", bcMais}, {u"MaxVan", bcMaxVan},
    {u"Policard", bcPolicard}, {u"RedeCompras", bcRedeCompras}, {u"Sodexo", bcSodexo},
    {u"ValeCard", bcValeCard}, {u"Verocheque", bcVerocheque}, {u"VR", bcVR}, {u"Ticket", bcTicket},
    {u"Outros", bcOutros}};
// The card-brand name; empty for 255 (not given) and any value outside the table.
inline QString NomeBandeiraCartao(TdfeBandeiraCartao valor) { return EnumParaCodigo(valor, TabelaNomeBandeiraCartao); }

// Upper-case printed texts; a value outside these five gives the empty text.
inline constexpr TLinhaCodigo<TdfeIndicadorProcesso> TabelaDescricaoIndicadorProcesso[] = {
    {u"SEFAZ", ipSEFAZ}, {u"JUSTIÇA FEDERAL", ipJusticaFederal}, {u"JUSTIÇA ESTADUAL", ipJusticaEstadual},
    {u"SECEX / RFB", ipSecexRFB}, {u"OUTROS", ipOutros}};
inline QString DescricaoIndicadorProcesso(TdfeIndicadorProcesso valor)
{
    return EnumParaCodigo(valor, TabelaDescricaoIndicadorProcesso);
}

// A separate row type because the code is a plain number rather than an enumeration value.
struct TLinhaUF
{
    const char16_t *sigla;
    // The numeric code, for example 35 for SP; the rows are not in code order.
    int32_t codigo;
};
// The IBGE state codes in table order.
inline constexpr TLinhaUF TabelaSiglaUF[] = {
    {u"AC", 12}, {u"AL", 27}, {u"AP", 16}, {u"AM", 13}, {u"BA", 29}, {u"CE", 23}, {u"DF", 53},
    {u"ES", 32}, {u"GO", 52}, {u"MA", 21}, {u"MT", 51}, {u"MS", 50}, {u"MG", 31}, {u"PA", 15},
    {u"PB", 25}, {u"PR", 41}, {u"PE", 26}, {u"PI", 22}, {u"RJ", 33}, {u"RN", 24}, {u"RS", 43},
    {u"RO", 11}, {u"RR", 14}, {u"SC", 42}, {u"SP", 35}, {u"SE", 28}, {u"TO", 17}};
// The two-letter abbreviation of an IBGE state code; empty for any other code (0, 90, 91...).
QString SiglaUFDoCodigo(int32_t codigo);

// ---------------------------------------------------------------------------------------------------------
// Event types and the event-code parser registry

enum TdfeTpEvento : uint8_t {
    teNaoMapeado, teCCe, teCancelamento, teManifDestConfirmacao, teManifDestCiencia, teManifDestDesconhecimento,
    teManifDestOperNaoRealizada, teEncerramento, teEPEC, teInclusaoCondutor, teMultiModal, teRegistroPassagem,
    teRegistroPassagemBRId, teEPECNFe, teRegistroCTe, teRegistroPassagemNFeCancelado, teRegistroPassagemNFeRFID,
    teCTeCancelado, teMDFeCancelado, teVistoriaSuframa, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
    teCanPedProrrog2, teEventoFiscoPP1, teEventoFiscoPP2, teEventoFiscoCPP1, teEventoFiscoCPP2,
    teRegistroPassagemNFe, teConfInternalizacao, teCTeAutorizado, teMDFeAutorizado, tePrestDesacordo, teGTV,
    teMDFeAutorizado2, teNaoEmbarque, teMDFeCancelado2, teMDFeAutorizadoComCTe, teRegPasNfeProMDFe,
    teRegPasNfeProMDFeCte, teRegPasAutMDFeComCte, teCancelamentoMDFeAutComCTe, teAverbacaoExportacao,
    teAutCteComplementar, teCancCteComplementar, teCTeSubstituicao, teCTeAnulacao, teLiberacaoEPEC,
    teLiberacaoPrazoCanc, teAutorizadoRedespacho, teautorizadoRedespIntermed, teAutorizadoSubcontratacao,
    teautorizadoServMultimodal, teCancSubst, teAlteracaoPoltrona, teComprEntrega, teCancComprEntrega,
    teInclusaoDFe, teAutorizadoSubstituicao, teAutorizadoAjuste, teLiberacaoPrazoCancelado, tePagamentoOperacao,
    teExcessoBagagem, teEncerramentoFisco, teComprEntregaNFe, teCancComprEntregaNFe, teAtorInteressadoNFe,
    teComprEntregaCTe, teCancComprEntregaCTe, teConfirmaServMDFe, teAlteracaoPagtoServMDFe
};
// Derived from the last enumerator, so it holds only while teAlteracaoPagtoServMDFe stays last. A
// value appended after it would fall outside TabelaCodigoTipoEvento and read as empty through
// TextoPorOrdinal.
inline constexpr int kQuantidadeTpEvento = int(teAlteracaoPagtoServMDFe) + 1;

// The event code of every value, indexed by ordinal.
extern const char16_t *const TabelaCodigoTipoEvento[kQuantidadeTpEvento];
// The literal name of the values that have one (folder names of event files), in declaration order.
extern const TLinhaCodigo<TdfeTpEvento> TabelaLiteralTipoEvento[62];

// The text at the value's ordinal; empty past the end of the list.
template <typename E, std::size_t N>
QString TextoPorOrdinal(E valor, const char16_t *const (&textos)[N])
{
    // The enumerations are uint8_t, so the index is 0 to 255 and never negative.
    const std::size_t i = static_cast<std::size_t>(valor);
    // The bound check turns an index past the array, such as a 255 value, into an empty QString
    // instead of a read outside the array. Index kQuantidadeTpEvento - 1 is the last one that
    // reads TabelaCodigoTipoEvento.
    return i < N ? QString::fromUtf16(textos[i]) : QString();
}

QString CodigoTipoEvento(TdfeTpEvento valor);
QString LiteralTipoEvento(TdfeTpEvento valor);

// An event-code parser of one document kind.
using TStrToTpEvento = std::function<TdfeTpEvento(bool &ok, const QString &s)>;

struct TStrToTpEventoDFe
{
    // Called with the caller's ok and text; TipoEventoDoCodigoDFe forwards both to the parser
    // registered for the kind.
    TStrToTpEvento StrToTpEventoMethod;
    QString NomeDFe; // upper case (ASCII letters only)
};

// Registers the parser of a document kind; a kind already registered keeps its first parser. Registration
// happens during start-up only: the registry has no lock.
void RegistrarTipoEventoDFe(TStrToTpEvento parser, const QString &nomeDFe);
// Reads an event code with the parser of the kind (its name compared after ASCII upper-casing);
// teNaoMapeado with ok false when no parser is registered for it.
TdfeTpEvento TipoEventoDoCodigoDFe(bool &ok, const QString &s, const QString &nomeDFe);
