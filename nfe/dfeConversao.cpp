/*
 * Converts between the DF-e enumerations and their texts: schema names, CSOSN layout items,
 * payment descriptions, state abbreviations, and event codes and literals. Most of these are fixed
 * tables searched front to back. CodigoIgual compares codes with ASCII-only case folding. Event
 * codes are parsed through a registry: each document kind registers a parser under an upper-cased
 * name with RegistrarTipoEventoDFe, and TipoEventoDoCodigoDFe forwards to the parser stored under
 * the name it is given. The anchor pointer links in the NF-e unit that registers itself at
 * start-up.
 */
#include "nfe/dfeConversao.h"

#include "platform/PdvException.h"

#include <vector>

bool CodigoIgual(QStringView a, QStringView b)
{
    // Texts of different lengths never match. Only A-Z are folded, so non-ASCII letters must match
    // exactly: "Abc" equals "aBC", but "É" and "é" differ.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y + ('a' - 'A'));
        if (x != y)
            return false;
    }
    return true;
}

// ---- Schemas of distributed documents ----

namespace {

// The full names carry the sch prefix, because SchemaDFeDoTexto trims the input and adds that
// prefix before the lookup.
constexpr TLinhaCodigo<TSchemaDFe> kNomesSchemaDFe[] = {
    {u"schresNFe", schresNFe}, {u"schresEvento", schresEvento}, {u"schprocNFe", schprocNFe},
    {u"schprocEventoNFe", schprocEventoNFe}, {u"schresCTe", schresCTe}, {u"schprocCTe", schprocCTe},
    {u"schprocCTeOS", schprocCTeOS}, {u"schprocEventoCTe", schprocEventoCTe}, {u"schresMDFe", schresMDFe},
    {u"schprocMDFe", schprocMDFe}, {u"schprocEventoMDFe", schprocEventoMDFe}, {u"schresBPe", schresBPe},
    {u"schprocBPe", schprocBPe}, {u"schprocEventoBPe", schprocEventoBPe}, {u"schprocGTVe", schprocGTVe}};

} // namespace

TSchemaDFe SchemaDFeDoTexto(const QString &s)
{
    QString nome = s;
    // Everything from the first underscore is dropped, and a missing sch prefix (case-sensitive)
    // is added: "procNFe_v4.00" becomes "schprocNFe".
    const qsizetype sublinhado = nome.indexOf(QLatin1Char('_'));
    if (sublinhado >= 0)
        nome.truncate(sublinhado);
    if (!nome.startsWith(QStringLiteral("sch"), Qt::CaseSensitive))
        nome.prepend(QStringLiteral("sch"));
    bool ok = false;
    const TSchemaDFe valor = CodigoParaEnum(ok, nome, kNomesSchemaDFe);
    // When there is no match, the Exception quotes the normalized text, not the input.
    if (!ok)
        throw Exception(QLatin1Char('"') + nome + QStringLiteral("\" não é um valor TSchemaDFe válido."));
    return valor;
}

// ---- ICMS layout items ----

namespace {

struct TItemCSOSN
{
    TdfeCSOSNIcms valor;
    const char16_t *sufixoGrupo;
    const char16_t *idCampo;
};

// Several codes share one layout item: 103, 300 and 400 map to group 102 with field 10d, and 203
// maps to group 202 with field 10f.
constexpr TItemCSOSN kItensCSOSN[] = {
    {csosn101, u"101", u"10c"}, {csosn102, u"102", u"10d"}, {csosn103, u"102", u"10d"},
    {csosn300, u"102", u"10d"}, {csosn400, u"102", u"10d"}, {csosn201, u"201", u"10e"},
    {csosn202, u"202", u"10f"}, {csosn203, u"202", u"10f"}, {csosn500, u"500", u"10g"},
    {csosn900, u"900", u"10h"}};

const TItemCSOSN *ItemCSOSN(TdfeCSOSNIcms valor)
{
    // A linear search that returns nullptr for a value with no row; both accessors turn that into
    // an empty string.
    for (const auto &item : kItensCSOSN)
        if (item.valor == valor)
            return &item;
    return nullptr;
}

} // namespace

QString SufixoGrupoCSOSN(TdfeCSOSNIcms valor)
{
    const TItemCSOSN *item = ItemCSOSN(valor);
    return item ? QString::fromUtf16(item->sufixoGrupo) : QString();
}

QString IdCampoCSOSN(TdfeCSOSNIcms valor)
{
    const TItemCSOSN *item = ItemCSOSN(valor);
    return item ? QString::fromUtf16(item->idCampo) : QString();
}

// ---- Receipt texts ----

QString DescricaoFormaPagamento(TdfeFormaPagamento valor, const QString &xPag)
{
    // The free text xPag replaces the table description only for fpOutro, and only when it is not
    // empty.
    if (valor == fpOutro && !xPag.isEmpty())
        return xPag;
    return EnumParaCodigo(valor, TabelaDescricaoFormaPagamento);
}

QString SiglaUFDoCodigo(int32_t codigo)
{
    // The first matching row wins, and an unknown code gives an empty string.
    for (const auto &linha : TabelaSiglaUF)
        if (linha.codigo == codigo)
            return QString::fromUtf16(linha.sigla);
    return QString();
}

// ---- Event types ----

const char16_t *const TabelaCodigoTipoEvento[kQuantidadeTpEvento] = {
    u"-99999", u"110110", u"110111", u"210200", u"210210", u"210220", u"210240", u"110112", u"110113",
    u"110114", u"110160", u"310620", u"510620", u"110140", u"610600", u"610501", u"610550", u"610601",
    u"610611", u"990900", u"111500", u"111501", u"111502", u"111503", u"411500", u"411501", u"411502",
    u"411503", u"610500", u"990910", u"000000", u"610610", u"610110", u"110170", u"310610", u"110115",
    u"310611", u"610614", u"610510", u"610514", u"610554", u"610615", u"790700", u"240130", u"240131",
    u"240140", u"240150", u"240160", u"240170", u"440130", u"440140", u"440150", u"440160", u"110112",
    u"110116", u"110180", u"110181", u"110115", u"240140", u"240150", u"240170", u"110116", u"110117",
    u"310112", u"110130", u"110131", u"110150", u"610130", u"610131", u"110117", u"110118"};

const TLinhaCodigo<TdfeTpEvento> TabelaLiteralTipoEvento[62] = {
    {u"NaoMapeado", teNaoMapeado}, {u"CCe", teCCe}, {u"Cancelamento", teCancelamento}, {u"ManifDestConfirmacao",
    teManifDestConfirmacao}, {u"ManifDestCiencia", teManifDestCiencia}, {u"ManifDestDesconhecimento",
    teManifDestDesconhecimento}, {u"ManifDestOperNaoRealizada", teManifDestOperNaoRealizada}, {u"Encerramento",
    teEncerramento}, {u"EPEC", teEPEC}, {u"InclusaoCondutor", teInclusaoCondutor}, {u"MultiModal",
    teMultiModal}, {u"RegistroPassagem", teRegistroPassagem}, {u"RegistroPassagemBRId", teRegistroPassagemBRId},
    {u"EPECNFe", teEPECNFe}, {u"RegistroCTe", teRegistroCTe}, {u"RegistroPassagemNFeCancelado",
    teRegistroPassagemNFeCancelado}, {u"RegistroPassagemNFeRFID", teRegistroPassagemNFeRFID}, {u"CTeCancelado",
    teCTeCancelado}, {u"MDFeCancelado", teMDFeCancelado}, {u"VistoriaSuframa", teVistoriaSuframa},
    {u"PedProrrog1", tePedProrrog1}, {u"PedProrrog2", tePedProrrog2}, {u"CanPedProrrog1", teCanPedProrrog1},
    {u"CanPedProrrog2", teCanPedProrrog2}, {u"EventoFiscoPP1", teEventoFiscoPP1}, {u"EventoFiscoPP2",
    teEventoFiscoPP2}, {u"EventoFiscoCPP1", teEventoFiscoCPP1}, {u"EventoFiscoCPP2", teEventoFiscoCPP2},
    {u"RegistroPassagemNFe", teRegistroPassagemNFe}, {u"ConfInternalizacao", teConfInternalizacao},
    {u"CTeAutorizado", teCTeAutorizado}, {u"MDFeAutorizado", teMDFeAutorizado}, {u"PrestDesacordo",
    tePrestDesacordo}, {u"GTV", teGTV}, {u"MDFeAutorizado2", teMDFeAutorizado2}, {u"NaoEmbarque",
    teNaoEmbarque}, {u"MDFeCancelado2", teMDFeCancelado2}, {u"MDFeAutorizadoComCTe", teMDFeAutorizadoComCTe},
    {u"RegPasNfeProMDFe", teRegPasNfeProMDFe}, {u"RegPasNfeProMDFeCte", teRegPasNfeProMDFeCte},
    {u"RegPasAutMDFeComCte", teRegPasAutMDFeComCte}, {u"CancelamentoMDFeAutComCTe",
    teCancelamentoMDFeAutComCTe}, {u"AverbacaoExportacao", teAverbacaoExportacao}, {u"AutCteComplementar",
    teAutCteComplementar}, {u"CancCteComplementar", teCancCteComplementar}, {u"CTeSubstituicao",
    teCTeSubstituicao}, {u"CTeAnulacao", teCTeAnulacao}, {u"LiberacaoEPEC", teLiberacaoEPEC},
    {u"LiberacaoPrazoCanc", teLiberacaoPrazoCanc}, {u"AutorizadoRedespacho", teAutorizadoRedespacho},
    {u"AutorizadoRedespIntermed", teautorizadoRedespIntermed}, {u"AutorizadoSubcontratacao",
    teAutorizadoSubcontratacao}, {u"AutorizadoServMultimodal", teautorizadoServMultimodal},
    {u"CancelamentoPorSubstituicao", teCancSubst}, {u"AlteracaoPoltrona", teAlteracaoPoltrona},
    {u"ExcessoBagagem", teExcessoBagagem}, {u"EncerramentoFisco", teEncerramentoFisco}, {u"teComprEntregaNFe",
    teComprEntregaNFe}, {u"CancComprEntregaNFe", teCancComprEntregaNFe}, {u"AtorInteressadoNFe",
    teAtorInteressadoNFe}, {u"teComprEntregaCTe", teComprEntregaCTe}, {u"CancComprEntregaCTe",
    teCancComprEntregaCTe}};

QString CodigoTipoEvento(TdfeTpEvento valor)
{
    return TextoPorOrdinal(valor, TabelaCodigoTipoEvento);
}

QString LiteralTipoEvento(TdfeTpEvento valor)
{
    return EnumParaCodigo(valor, TabelaLiteralTipoEvento);
}

// ---- Event-code parser registry ----

// Defined by the NF-e conversions, which register their parser at start-up: referring to it here links
// them into every program that looks event codes up.
extern const bool TipoEventoNFeRegistrado;

namespace {

// [[gnu::used]] keeps this otherwise unreferenced pointer from being discarded, so the reference
// to the NF-e flag stays and the unit that defines it gets linked.
[[gnu::used]] const bool *const kAncoraRegistroNFe = &TipoEventoNFeRegistrado;

// Constructed on first use, so a registration made by another unit's start-up code finds it ready;
// emptied when the program ends.
std::vector<TStrToTpEventoDFe> &ParsersTipoEvento()
{
    static std::vector<TStrToTpEventoDFe> registro;
    return registro;
}

QString MaiusculasAscii(const QString &s)
{
    QString out = s;
    // Only a-z change; every other character passes through, so names are compared without regard
    // to ASCII case alone.
    for (QChar &c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(char16_t(c.unicode() - ('a' - 'A')));
    return out;
}

} // namespace

void RegistrarTipoEventoDFe(TStrToTpEvento parser, const QString &nomeDFe)
{
    // The name is upper-cased before storing, so "nfe" and "NFe" refer to one entry.
    const QString nome = MaiusculasAscii(nomeDFe);
    auto &registro = ParsersTipoEvento();
    // A second registration under a name already present is ignored, and the first parser stays.
    for (const auto &entrada : registro)
        if (entrada.NomeDFe == nome)
            return;
    registro.push_back({std::move(parser), nome});
}

TdfeTpEvento TipoEventoDoCodigoDFe(bool &ok, const QString &s, const QString &nomeDFe)
{
    // ok starts false, so an unknown name, or an entry whose parser is empty, gives false with
    // teNaoMapeado.
    ok = false;
    const QString nome = MaiusculasAscii(nomeDFe);
    for (const auto &entrada : ParsersTipoEvento())
        if (entrada.NomeDFe == nome && entrada.StrToTpEventoMethod)
            return entrada.StrToTpEventoMethod(ok, s);
    return teNaoMapeado;
}
