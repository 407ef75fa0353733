#pragma once

// Enumerations that belong to the NF-e layout alone and their conversions: document model, layout and
// QR-code versions, the codes of the document's groups the XML reader converts, the web-service and schema
// names, and the NF-e event-code parser (registered under "NFe" when the program starts).

#include "nfe/dfeConversao.h"

enum TdfeModeloDF : uint8_t { moNFe, moNFCe };
inline constexpr TLinhaCodigo<TdfeModeloDF> TabelaModeloDF[] = {{u"55", moNFe}, {u"65", moNFCe}};
PDV_CONVERSAO_CODIGO(TdfeModeloDF, CodigoModeloDF, ModeloDFDoCodigo, TabelaModeloDF)

enum TdfeVersaoDF : uint8_t { ve200, ve300, ve310, ve400 };
inline constexpr TLinhaCodigo<TdfeVersaoDF> TabelaVersaoDF[] = {
    {u"2.00", ve200}, {u"3.00", ve300}, {u"3.10", ve310}, {u"4.00", ve400}};
inline QString CodigoVersaoDF(TdfeVersaoDF valor) { return EnumParaCodigo(valor, TabelaVersaoDF); }

enum TdfeVersaoQrCode : uint8_t { veqr000, veqr100, veqr200 };
inline constexpr TLinhaCodigo<TdfeVersaoQrCode> TabelaVersaoQrCode[] = {
    {u"0", veqr000}, {u"1", veqr100}, {u"2", veqr200}};
inline QString CodigoVersaoQrCode(TdfeVersaoQrCode valor) { return EnumParaCodigo(valor, TabelaVersaoQrCode); }

enum TdfeFinalidadeNFe : uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
inline constexpr TLinhaCodigo<TdfeFinalidadeNFe> TabelaFinalidadeNFe[] = {
    {u"1", fnNormal}, {u"2", fnComplementar}, {u"3", fnAjuste}, {u"4", fnDevolucao}};
PDV_CONVERSAO_CODIGO(TdfeFinalidadeNFe, CodigoFinalidadeNFe, FinalidadeNFeDoCodigo, TabelaFinalidadeNFe)

enum TdfeTipoOperacao : uint8_t { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
inline constexpr TLinhaCodigo<TdfeTipoOperacao> TabelaTipoOperacao[] = {
    {u"1", toVendaConcessionaria}, {u"2", toFaturamentoDireto}, {u"3", toVendaDireta}, {u"0", toOutros}};
PDV_CONVERSAO_CODIGO(TdfeTipoOperacao, CodigoTipoOperacao, TipoOperacaoDoCodigo, TabelaTipoOperacao)

enum TdfeCondicaoVeiculo : uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };
inline constexpr TLinhaCodigo<TdfeCondicaoVeiculo> TabelaCondicaoVeiculo[] = {
    {u"1", cvAcabado}, {u"2", cvInacabado}, {u"3", cvSemiAcabado}};
PDV_CONVERSAO_CODIGO(TdfeCondicaoVeiculo, CodigoCondicaoVeiculo, CondicaoVeiculoDoCodigo, TabelaCondicaoVeiculo)

enum TdfeTipoArma : uint8_t { taUsoPermitido, taUsoRestrito };
inline constexpr TLinhaCodigo<TdfeTipoArma> TabelaTipoArma[] = {{u"0", taUsoPermitido}, {u"1", taUsoRestrito}};
PDV_CONVERSAO_CODIGO(TdfeTipoArma, CodigoTipoArma, TipoArmaDoCodigo, TabelaTipoArma)

enum TdfeIndEscala : uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };
inline constexpr TLinhaCodigo<TdfeIndEscala> TabelaIndEscala[] = {
    {u"S", ieRelevante}, {u"N", ieNaoRelevante}, {u"", ieNenhum}};
PDV_CONVERSAO_CODIGO(TdfeIndEscala, CodigoIndEscala, IndEscalaDoCodigo, TabelaIndEscala)

enum TdfeModalidadeFrete : uint8_t {
    mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente, mfProprioDestinatario, mfSemFrete
};
inline constexpr TLinhaCodigo<TdfeModalidadeFrete> TabelaModalidadeFrete[] = {
    {u"0", mfContaEmitente}, {u"1", mfContaDestinatario}, {u"2", mfContaTerceiros},
    {u"3", mfProprioRemetente}, {u"4", mfProprioDestinatario}, {u"9", mfSemFrete}};
PDV_CONVERSAO_CODIGO(TdfeModalidadeFrete, CodigoModalidadeFrete, ModalidadeFreteDoCodigo, TabelaModalidadeFrete)

enum TAutorizacao : uint8_t { taNaoPermite, taPermite };
inline constexpr TLinhaCodigo<TAutorizacao> TabelaAutorizacao[] = {{u"0", taNaoPermite}, {u"1", taPermite}};
PDV_CONVERSAO_CODIGO(TAutorizacao, CodigoAutorizacao, AutorizacaoDoCodigo, TabelaAutorizacao)

enum TindIntermed : uint8_t { iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador };
inline constexpr TLinhaCodigo<TindIntermed> TabelaIndIntermed[] = {
    {u"", iiSemOperacao}, {u"0", iiOperacaoSemIntermediador}, {u"1", iiOperacaoComIntermediador}};
PDV_CONVERSAO_CODIGO(TindIntermed, CodigoIndIntermed, IndIntermedDoCodigo, TabelaIndIntermed)

enum TtpAto : uint8_t { taNenhum, taTermoAcordo, taRegimeEspecial, taAutorizacaoEspecifica };
inline constexpr TLinhaCodigo<TtpAto> TabelaTpAto[] = {
    {u"", taNenhum}, {u"08", taTermoAcordo}, {u"10", taRegimeEspecial}, {u"12", taAutorizacaoEspecifica}};
PDV_CONVERSAO_CODIGO(TtpAto, CodigoTpAto, TpAtoDoCodigo, TabelaTpAto)

// The NF-e component's service status; it stays stIdle in this system.
enum TStatusPdvNFe : uint8_t {
    stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta, stNFeCancelamento,
    stNFeInutilizacao, stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe, stNFeEvento, stConsNFeDest,
    stDownloadNFe, stAdmCSCNFCe, stDistDFeInt, stEnvioWebService
};

// ---- Model and version ----

// "NFCe" for moNFCe, "NFe" for every other value: the NF-e component's model name and the model part of the
// service-table sections.
QString PrefixoModeloDF(TdfeModeloDF modelo);
// 2, 3, 3.1 or 4.
double NumeroVersaoDF(TdfeVersaoDF versao);
// The layout version of a version number: below 3 ve200, below 3.1 ve300, below 4 ve310, else ve400.
// `ok` is always true.
TdfeVersaoDF VersaoDFDoNumero(bool &ok, double numero);
// 1 for veqr100, 2 for veqr200, 0 for any other value.
int NumeroVersaoQrCode(TdfeVersaoQrCode versao);

// ---- Web services and schemas ----

enum TLayOut : uint8_t {
    LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta,
    LayNfeStatusServico, LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN, LayNFeConsNFeDest,
    LayNFeDownloadNFe, LayNfeAutorizacao, LayNfeRetAutorizacao, LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC
};
// The service names are the keys of the service table; "RecepcaoEvento" reads back as LayNFeEventoAN.
inline constexpr TLinhaCodigo<TLayOut> TabelaServicoLayOut[] = {
    {u"NfeRecepcao", LayNfeRecepcao}, {u"NfeRetRecepcao", LayNfeRetRecepcao},
    {u"NfeCancelamento", LayNfeCancelamento}, {u"NfeInutilizacao", LayNfeInutilizacao},
    {u"NfeConsultaProtocolo", LayNfeConsulta}, {u"NfeStatusServico", LayNfeStatusServico},
    {u"NfeConsultaCadastro", LayNfeCadastro}, {u"RecepcaoEvento", LayNFeCCe}, {u"RecepcaoEvento", LayNFeEvento},
    {u"RecepcaoEvento", LayNFeEventoAN}, {u"NfeConsultaDest", LayNFeConsNFeDest},
    {u"NfeDownloadNF", LayNFeDownloadNFe}, {u"NfeAutorizacao", LayNfeAutorizacao},
    {u"NfeRetAutorizacao", LayNfeRetAutorizacao}, {u"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
    {u"NFeDistribuicaoDFe", LayDistDFeInt}, {u"EventoEPEC", LayNFCeEPEC}};
PDV_CONVERSAO_CODIGO(TLayOut, ServicoDoLayOut, LayOutDoServico, TabelaServicoLayOut)

enum TSchemaNFe : uint8_t {
    schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto, schEnvEPEC,
    schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento, schconsNFeDest, schdownloadNFe,
    schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC, schCancSubst, schPedProrrog1, schPedProrrog2,
    schCanPedProrrog1, schCanPedProrrog2, schManifDestConfirmacao, schManifDestCiencia,
    schManifDestDesconhecimento, schManifDestOperNaoRealizada, schCompEntrega, schCancCompEntrega,
    schAtorInteressadoNFe
};

// The schema of a web-service layout.
TSchemaNFe SchemaDoLayOut(TLayOut layout);
// The schema's name without its leading "sch" (schconsStatServ gives "consStatServ").
QString TextoSchemaNFe(TSchemaNFe schema);

inline constexpr TLinhaCodigo<TSchemaNFe> TabelaSchemaEvento[] = {
    {u"e110110", schEnvCCe}, {u"e110111", schcancNFe}, {u"e110112", schCancSubst}, {u"e110140", schEnvEPEC},
    {u"e111500", schPedProrrog1}, {u"e111501", schPedProrrog2}, {u"e111502", schCanPedProrrog1},
    {u"e111503", schCanPedProrrog2}, {u"e210200", schManifDestConfirmacao}, {u"e210210", schManifDestCiencia},
    {u"e210220", schManifDestDesconhecimento}, {u"e210240", schManifDestOperNaoRealizada},
    {u"e110130", schCompEntrega}, {u"e110131", schCancCompEntrega}, {u"e110150", schAtorInteressadoNFe}};
// The event schema's text; empty for a schema that is no event's.
inline QString TextoSchemaEvento(TSchemaNFe schema) { return EnumParaCodigo(schema, TabelaSchemaEvento); }

// ---- NF-e event types ----

inline constexpr TLinhaCodigo<TdfeTpEvento> TabelaTipoEventoNFe[] = {
    {u"-99999", teNaoMapeado}, {u"110110", teCCe}, {u"110111", teCancelamento}, {u"110112", teCancSubst},
    {u"110140", teEPECNFe}, {u"111500", tePedProrrog1}, {u"111501", tePedProrrog2},
    {u"111502", teCanPedProrrog1}, {u"111503", teCanPedProrrog2}, {u"210200", teManifDestConfirmacao},
    {u"210210", teManifDestCiencia}, {u"210220", teManifDestDesconhecimento},
    {u"210240", teManifDestOperNaoRealizada}, {u"610600", teRegistroCTe}, {u"610614", teMDFeAutorizadoComCTe},
    {u"790700", teAverbacaoExportacao}, {u"990900", teVistoriaSuframa}, {u"990910", teConfInternalizacao},
    {u"110180", teComprEntrega}, {u"610554", teRegPasAutMDFeComCte}, {u"610510", teRegPasNfeProMDFe},
    {u"610615", teCancelamentoMDFeAutComCTe}, {u"610610", teMDFeAutorizado}, {u"110130", teComprEntregaNFe},
    {u"110131", teCancComprEntregaNFe}, {u"110150", teAtorInteressadoNFe}, {u"610130", teComprEntregaCTe},
    {u"610131", teCancComprEntregaCTe}, {u"610601", teCTeCancelado}};
// The NF-e event-code parser: a code outside the table gives teNaoMapeado with ok false.
inline TdfeTpEvento TipoEventoNFeDoCodigo(bool &ok, const QString &s)
{
    return CodigoParaEnum(ok, s, TabelaTipoEventoNFe);
}
