/*
 * Maps NF-e enumerations to the numbers and texts other code works with: layout versions to and
 * from decimal numbers, QR-code versions to integers, web-service layouts to their XML schemas,
 * and schemas to their names. It also registers the NF-e event-code parser under "NFe" during
 * static initialization.
 */
#include "nfe/dfeConversaoNFe.h"

QString PrefixoModeloDF(TdfeModeloDF modelo)
{
    return modelo == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

double NumeroVersaoDF(TdfeVersaoDF versao)
{
    switch (versao) {
    case ve200: return 2;
    case ve300: return 3;
    case ve310: return 3.1;
    case ve400: return 4;
    }
    // Reached only by a value outside the four enumerators.
    return 0;
}

TdfeVersaoDF VersaoDFDoNumero(bool &ok, double numero)
{
    ok = true;
    // 3.1 is the double nearest to 3.1, so a version read from "3.10" counts as 3.10.
    if (numero < 3)
        return ve200;
    if (numero < 3.1)
        return ve300;
    if (numero < 4)
        return ve310;
    return ve400;
}

int NumeroVersaoQrCode(TdfeVersaoQrCode versao)
{
    switch (versao) {
    case veqr100: return 1;
    case veqr200: return 2;
    default: return 0;
    }
}

namespace {

struct TLinhaSchemaLayOut
{
    TLayOut layout;
    TSchemaNFe schema;
};

constexpr TLinhaSchemaLayOut kSchemaLayOut[] = {
    {LayNfeRecepcao, schNfe}, {LayNfeRetRecepcao, schconsReciNFe}, {LayNfeCancelamento, schcancNFe},
    {LayNfeInutilizacao, schInutNFe}, {LayNfeConsulta, schconsSitNFe}, {LayNfeStatusServico, schconsStatServ},
    {LayNfeCadastro, schconsCad}, {LayNFeCCe, schenvEvento}, {LayNFeEvento, schenvEvento},
    {LayNFeEventoAN, schenvEvento}, {LayNFeConsNFeDest, schconsNFeDest}, {LayNFeDownloadNFe, schdownloadNFe},
    {LayNfeAutorizacao, schNfe}, {LayNfeRetAutorizacao, schretEnviNFe}, {LayAdministrarCSCNFCe, schadmCscNFCe},
    {LayDistDFeInt, schdistDFeInt}, {LayNFCeEPEC, scheventoEPEC}};

// The value names of TSchemaNFe, by ordinal.
constexpr const char16_t *kNomesSchemaNFe[] = {
    u"schErro", u"schNfe", u"schcancNFe", u"schInutNFe", u"schEnvCCe", u"schEnvEventoCancNFe",
    u"schEnvConfRecebto", u"schEnvEPEC", u"schconsReciNFe", u"schconsSitNFe", u"schconsStatServ", u"schconsCad",
    u"schenvEvento", u"schconsNFeDest", u"schdownloadNFe", u"schretEnviNFe", u"schadmCscNFCe", u"schdistDFeInt",
    u"scheventoEPEC", u"schCancSubst", u"schPedProrrog1", u"schPedProrrog2", u"schCanPedProrrog1",
    u"schCanPedProrrog2", u"schManifDestConfirmacao", u"schManifDestCiencia", u"schManifDestDesconhecimento",
    u"schManifDestOperNaoRealizada", u"schCompEntrega", u"schCancCompEntrega", u"schAtorInteressadoNFe"};
// Keeps one name per enumerator, so adding a schema without adding its name here fails to compile.
static_assert(std::size(kNomesSchemaNFe) == std::size_t(schAtorInteressadoNFe) + 1);

} // namespace

TSchemaNFe SchemaDoLayOut(TLayOut layout)
{
    // Linear search where the first row with the layout wins; several layouts share schenvEvento.
    for (const auto &linha : kSchemaLayOut)
        if (linha.layout == layout)
            return linha.schema;
    return schErro;
}

QString TextoSchemaNFe(TSchemaNFe schema)
{
    // Every name starts with "sch", so dropping three characters leaves the schema's own name;
    // schErro gives "Erro".
    return TextoPorOrdinal(schema, kNomesSchemaNFe).mid(3);
}

// Registers the NF-e event-code parser when the program starts. The registry refers to this flag, so any
// program that reads event codes links this unit and runs the registration.
namespace {
const bool kTipoEventoNFeRegistrado = [] {
    RegistrarTipoEventoDFe(TipoEventoNFeDoCodigo, QStringLiteral("NFe"));
    return true;
}();
} // namespace
extern const bool TipoEventoNFeRegistrado = kTipoEventoNFeRegistrado;
