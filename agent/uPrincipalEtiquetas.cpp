/*
 * Runs the main window's label print jobs and builds the sample data shown on the test tab. Each
 * public label method passes its received text and one EtiquetasAgente job function to
 * ExecutarEtiquetas. That helper takes its parameters from ParametrosEtiqueta, runs the job, and
 * treats a stop (EEncerramento) as a cut job rather than a failure. The sample methods build JSON
 * arrays and return them as compact text. The dynamic-layout samples use Elemento so that every
 * element carries the full key set, and CaptionEtiquetaDinamica and AmostraEtiquetaDinamica share
 * the item indices 0 to 4.
 */
#include "agent/uPrincipal.h"

#include "agent/EtiquetasAgente.h"
#include "platform/SinalEncerramento.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Built anew for each job, so a port path typed in the settings tab (which updates Configuracoes
// through its change handler) applies from the next job onward.
EtiquetasAgente::TParametros TWqPrincipal::ParametrosEtiqueta() const
{
    EtiquetasAgente::TParametros p;
    p.Porta = Configuracoes.CaminhoLPT;
    p.PausaLinhaArgoxMs = PausaLinhaArgoxMs;
    p.PausaEtiquetaElginMs = PausaEtiquetaElginMs;
    p.PausaEtiquetaDinamicaMs = PausaEtiquetaDinamicaMs;
    // Esperar and Encerrando are handed over as addresses and are not called here.
    p.Esperar = &TWqPrincipal::EsperarNoTrabalho;
    p.Encerrando = &EncerramentoIniciado;
    // The rows sent are the record's: what a stop, a forced end or a failure says the job printed.
    p.Registro = m_registro;
    // The current job is read when the parameters are built, so the job keeps the one that was
    // current when it started.
    p.Trabalho = TrabalhoAtual();
    return p;
}

namespace {

using TJobEtiquetas = void (*)(const EtiquetasAgente::TParametros &, const QString &);

// A job the stop cut short counts as done: a link's job is not fetched again, and nothing reports it as failed,
// whatever layer gave it up (a row not sent, a port's connect, the print service's answer). Its record is marked
// cut (its rows are there already); outside one, the line of what gave it up says so.
void ExecutarEtiquetas(TWqPrincipal &Janela, TJobEtiquetas Job, const QString &Dados)
{
    // The parameters are built once, before the job runs, and stay fixed for the whole job.
    const EtiquetasAgente::TParametros P = Janela.ParametrosEtiqueta();
    try {
        // Only EEncerramento is caught here; any other exception from the job passes on to whoever
        // called the label method.
        Job(P, Dados);
    } catch (const EEncerramento &e) {
        // When the window cannot mark a record as cut, the stop's message goes to the log instead,
        // so the cut is noted either way.
        if (!Janela.MarcarTrabalhoCortado(e))
            Janela.GravarLog(e.Message());
    }
}

} // namespace

// The six label methods differ only in the job function they hand over.
void TWqPrincipal::EtiquetaArgoxEan13(const QString &DadosRecebidos)
{
    ExecutarEtiquetas(*this, &EtiquetasAgente::EtiquetaArgoxEan13, DadosRecebidos);
}

void TWqPrincipal::EtiquetaArgoxEan13_Modelo2(const QString &DadosRecebidos)
{
    ExecutarEtiquetas(*this, &EtiquetasAgente::EtiquetaArgoxEan13_Modelo2, DadosRecebidos);
}

void TWqPrincipal::OSEtiquetaArgox(const QString &DadosPrincipais)
{
    ExecutarEtiquetas(*this, &EtiquetasAgente::OSEtiquetaArgox, DadosPrincipais);
}

void TWqPrincipal::EtiquetaElginL42DTSemCodigoBarras(const QString &DadosRecebidos)
{
    ExecutarEtiquetas(*this, &EtiquetasAgente::EtiquetaElginL42DTSemCodigoBarras, DadosRecebidos);
}

void TWqPrincipal::EtiquetaElginL42DTComQRCodeLVT(const QString &DadosRecebidos)
{
    ExecutarEtiquetas(*this, &EtiquetasAgente::EtiquetaElginL42DTComQRCodeLVT, DadosRecebidos);
}

void TWqPrincipal::EtiquetaDinamica(const QString &DadosRecebidos)
{
    ExecutarEtiquetas(*this, &EtiquetasAgente::EtiquetaDinamica, DadosRecebidos);
}

// ---- sample data of the test tab

namespace {

// Compact output has no indentation or line breaks, and the UTF-8 bytes are turned back into a
// QString.
QString JsonTexto(const QJsonArray &a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// Shared by several samples: the host is a Link field in one, a QR code content in another, and
// part of a URL in a third.
const QString kEmpresaAmostra = QStringLiteral("Loja Modelo Velnori");
const QString kHostAmostra = QStringLiteral("velnori.example");

// One element of a dynamic layout with every key, empty where not given.
QJsonObject Elemento(const QString &modelo, int colunas, int linha, const QString &campo, const QString &tipo,
                     int vertical, int horizontal, std::initializer_list<std::pair<const char *, QString>> extras)
{
    // Each optional key is first set to an empty string. The fixed keys follow, and then the
    // extras. Numbers are stored as text, so QtdColunas 3 becomes "3".
    QJsonObject o;
    for (const char *k : {"ConteudoAntes", "Conteudo", "ConteudoDepois", "TipoBarras", "LarguraBarraLarga",
                          "LarguraBarraFina", "AlturaCodigoBarras", "TamanhoQRCode", "Fonte", "MultiplicadorH",
                          "MultiplicadorV"})
        o.insert(QString::fromLatin1(k), QString());
    o.insert(QStringLiteral("Modelo"), modelo);
    o.insert(QStringLiteral("QtdColunas"), QString::number(colunas));
    o.insert(QStringLiteral("Linha"), QString::number(linha));
    o.insert(QStringLiteral("Orientacao"), QStringLiteral("Normal"));
    o.insert(QStringLiteral("Vertical"), QString::number(vertical));
    o.insert(QStringLiteral("Horizontal"), QString::number(horizontal));
    o.insert(QStringLiteral("Tipo"), tipo);
    o.insert(QStringLiteral("Campo"), campo);
    // QJsonObject::insert replaces an existing key, so an extra such as {"Fonte", "2"} overwrites
    // the empty string set above. An extra could also override a fixed key such as Modelo.
    for (const auto &e : extras)
        o.insert(QString::fromLatin1(e.first), e.second);
    return o;
}

} // namespace

// Six rows. Only row 0 has code ...0001; the rest have ...0002. Reference and price alternate by
// parity: rows 0, 2 and 4 get 0223 and R$ 51,22, while rows 1, 3 and 5 get 0224 and R$ 60,22.
// Descriptions are numbered 1 to 6.
QString TWqPrincipal::AmostraEtiquetaArgoxEan13()
{
    QJsonArray a;
    for (int i = 0; i < 6; ++i) {
        QJsonObject o;
        o.insert(QStringLiteral("EmpresaNome"), QStringLiteral("Empresa xxx"));
        o.insert(QStringLiteral("ProdutoCodigo"), i == 0 ? QStringLiteral("3330000000001") : QStringLiteral("3330000000002"));
        o.insert(QStringLiteral("ProdutoDescricao"), QStringLiteral("PRODUTO TESTE %1").arg(i + 1));
        o.insert(QStringLiteral("ProdutoCodigoReferencia"), i % 2 == 0 ? QStringLiteral("0223") : QStringLiteral("0224"));
        o.insert(QStringLiteral("ProdutoTamanho"), QStringLiteral("PP"));
        o.insert(QStringLiteral("ProdutoValor"), i % 2 == 0 ? QStringLiteral("R$ 51,22") : QStringLiteral("R$ 60,22"));
        a.append(o);
    }
    return JsonTexto(a);
}

// A single-element array. The numeric fields, such as the column and the label count, are strings.
QString TWqPrincipal::AmostraOSEtiquetaArgox()
{
    QJsonObject o;
    o.insert(QStringLiteral("Empresa_NomeFantasia"), kEmpresaAmostra);
    o.insert(QStringLiteral("ColunaNaBobina"), QStringLiteral("2"));
    o.insert(QStringLiteral("QuantidadeEtiquetas"), QStringLiteral("2"));
    o.insert(QStringLiteral("Id"), QStringLiteral("999"));
    o.insert(QStringLiteral("Cliente_Nome"), QStringLiteral("Cliente de Teste"));
    o.insert(QStringLiteral("Cliente_Telefone"), QStringLiteral("(11) 99999-0000"));
    return JsonTexto(QJsonArray{o});
}

QString TWqPrincipal::AmostraEtiquetaElginL42DTComQRCodeLVT()
{
    QJsonObject o;
    o.insert(QStringLiteral("Empresa"), QStringLiteral("EMPRESA DE TESTE"));
    o.insert(QStringLiteral("NomeProduto"), QStringLiteral("BANQUETA 17 BAR ENC"));
    o.insert(QStringLiteral("Codigo"), QStringLiteral("PP 21312"));
    o.insert(QStringLiteral("Link"), kHostAmostra);
    return JsonTexto(QJsonArray{o});
}

QString TWqPrincipal::AmostraEtiquetaElginL42DTSemCodigoBarras()
{
    QJsonObject o;
    o.insert(QStringLiteral("Empresa"), QStringLiteral("EMPRESA DE TESTE"));
    o.insert(QStringLiteral("NomeProduto1"), QStringLiteral("BANQUETA 17 BAR ENC"));
    o.insert(QStringLiteral("NomeProduto2"), QStringLiteral("CHAPA LISA ALTA PES"));
    o.insert(QStringLiteral("Referencia"), QStringLiteral("0223 123"));
    o.insert(QStringLiteral("Codigo"), QStringLiteral("PP 21312"));
    o.insert(QStringLiteral("Valor"), QStringLiteral("51,22"));
    return JsonTexto(QJsonArray{o});
}

// Maps a dynamic-layout index to its caption. Any index outside 0 to 4 gives an empty string, as
// AmostraEtiquetaDinamica does.
QString TWqPrincipal::CaptionEtiquetaDinamica(int Item)
{
    switch (Item) {
    case 0: return QStringLiteral("PPLB - Elgin L42 térmica 1 coluna sem código de barras");
    case 1: return QStringLiteral("PPLA - Argox 3 colunas com código de barras");
    case 2: return QStringLiteral("PPLA - Argox 3 colunas com QRCode");
    case 3: return QStringLiteral("PPLB - Zebra 3 colunas com preço cortante");
    case 4: return QStringLiteral("PPLB - Elgin L42 térmica 1 coluna com QRCode LVT");
    default: return {};
    }
}

// The index picks one of five layouts. Each element gives its model, its column count, its row
// number and its Vertical and Horizontal position.
QString TWqPrincipal::AmostraEtiquetaDinamica(int Item)
{
    const QString empresa = QStringLiteral("EMPRESA DE TESTE");
    QJsonArray a;
    switch (Item) {
    case 0: {
        const QString m = QStringLiteral("PPLB");
        // One column of six text rows at Horizontal 380, with Vertical going down from 1 to 200.
        // The first and last rows are stretched vertically by 2 and 3.
        a.append(Elemento(m, 1, 1, QStringLiteral("Empresa"), QStringLiteral("Texto"), 1, 380,
                          {{"Conteudo", empresa}, {"Fonte", QStringLiteral("2")}, {"MultiplicadorV", QStringLiteral("2")}}));
        a.append(Elemento(m, 1, 2, QStringLiteral("NomeProduto1"), QStringLiteral("Texto"), 60, 380,
                          {{"Conteudo", QStringLiteral("BANQUETA 17 BAR ENC")}, {"Fonte", QStringLiteral("2")}}));
        a.append(Elemento(m, 1, 3, QStringLiteral("NomeProduto2"), QStringLiteral("Texto"), 90, 380,
                          {{"Conteudo", QStringLiteral("CHAPA LISA ALTA PES")}, {"Fonte", QStringLiteral("2")}}));
        a.append(Elemento(m, 1, 4, QStringLiteral("Referencia"), QStringLiteral("Texto"), 130, 380,
                          {{"ConteudoAntes", QStringLiteral("REF.: ")}, {"Conteudo", QStringLiteral("0223 123")},
                           {"Fonte", QStringLiteral("2")}}));
        a.append(Elemento(m, 1, 5, QStringLiteral("Codigo"), QStringLiteral("Texto"), 165, 380,
                          {{"ConteudoAntes", QStringLiteral("ID: ")}, {"Conteudo", QStringLiteral("PP 21312")},
                           {"Fonte", QStringLiteral("2")}}));
        a.append(Elemento(m, 1, 6, QStringLiteral("Valor"), QStringLiteral("Texto"), 200, 380,
                          {{"ConteudoAntes", QStringLiteral("R$ ")}, {"Conteudo", QStringLiteral("51,22")},
                           {"Fonte", QStringLiteral("2")}, {"MultiplicadorV", QStringLiteral("3")}}));
        break;
    }
    case 1:
        // The same three rows (company, EAN barcode, price) are repeated at Horizontal 55 and 405,
        // giving six elements.
        for (int h : {55, 405}) {
            const QString m = QStringLiteral("PPLA");
            a.append(Elemento(m, 3, 1, QStringLiteral("Empresa"), QStringLiteral("Texto"), 170, h,
                              {{"Conteudo", empresa}, {"Fonte", QStringLiteral("2")}}));
            a.append(Elemento(m, 3, 2, QStringLiteral("CodigoBarras"), QStringLiteral("Barras"), 80, h,
                              {{"Conteudo", QStringLiteral("7896545654111")}, {"TipoBarras", QStringLiteral("F")},
                               {"LarguraBarraLarga", QStringLiteral("2")}, {"LarguraBarraFina", QStringLiteral("2")},
                               {"AlturaCodigoBarras", QStringLiteral("60")}}));
            a.append(Elemento(m, 3, 3, QStringLiteral("Valor"), QStringLiteral("Texto"), 20, h,
                              {{"ConteudoAntes", QStringLiteral("  R$ ")}, {"Conteudo", QStringLiteral("51,22")},
                               {"Fonte", QStringLiteral("2")}, {"MultiplicadorV", QStringLiteral("2")}}));
        }
        break;
    // Two elements at Horizontal 55 only: the company text and a QR code of size 4 holding the
    // sample host.
    case 2:
        a.append(Elemento(QStringLiteral("PPLA"), 3, 1, QStringLiteral("Empresa"), QStringLiteral("Texto"), 170, 55,
                          {{"Conteudo", empresa}, {"Fonte", QStringLiteral("2")}}));
        a.append(Elemento(QStringLiteral("PPLA"), 3, 2, QStringLiteral("Link"), QStringLiteral("QRCode"), 30, 55,
                          {{"Conteudo", kHostAmostra}, {"TamanhoQRCode", QStringLiteral("4")}}));
        break;
    case 3: {
        const QString m = QStringLiteral("PPLB");
        // n counts the columns, so only the first column's barcode is 66259 and the other two get
        // 66259987. Three positions times five rows gives 15 elements.
        int n = 0;
        for (int h : {45, 395, 745}) {
            a.append(Elemento(m, 3, 1, QStringLiteral("Empresa"), QStringLiteral("Texto"), 40, h,
                              {{"Conteudo", empresa}, {"Fonte", QStringLiteral("2")}, {"MultiplicadorV", QStringLiteral("2")}}));
            a.append(Elemento(m, 3, 2, QStringLiteral("Referencia"), QStringLiteral("Texto"), 85, h,
                              {{"ConteudoAntes", QStringLiteral("REF: ")}, {"Conteudo", QStringLiteral("456589787")},
                               {"Fonte", QStringLiteral("2")}}));
            a.append(Elemento(m, 3, 3, QStringLiteral("Tamanho"), QStringLiteral("Texto"), 115, h,
                              {{"ConteudoAntes", QStringLiteral("TAM: ")}, {"Conteudo", QStringLiteral("P")},
                               {"Fonte", QStringLiteral("2")}}));
            a.append(Elemento(m, 3, 4, QStringLiteral("CodigoBarras"), QStringLiteral("Barras"), 145, h,
                              {{"Conteudo", n == 0 ? QStringLiteral("66259") : QStringLiteral("66259987")},
                               {"TipoBarras", QStringLiteral("CODE93")}, {"LarguraBarraLarga", QStringLiteral("2")},
                               {"LarguraBarraFina", QStringLiteral("2")}, {"AlturaCodigoBarras", QStringLiteral("60")}}));
            a.append(Elemento(m, 3, 5, QStringLiteral("Valor"), QStringLiteral("Texto"), 270, h,
                              {{"ConteudoAntes", QStringLiteral("  R$ ")}, {"Conteudo", QStringLiteral("51,22")},
                               {"Fonte", QStringLiteral("2")}, {"MultiplicadorV", QStringLiteral("2")}}));
            ++n;
        }
        break;
    }
    case 4: {
        const QString m = QStringLiteral("PPLB");
        a.append(Elemento(m, 1, 1, QStringLiteral("Empresa"), QStringLiteral("Texto"), 1, 380,
                          {{"Conteudo", empresa}, {"Fonte", QStringLiteral("2")}, {"MultiplicadorV", QStringLiteral("2")}}));
        a.append(Elemento(m, 1, 2, QStringLiteral("Codigo"), QStringLiteral("Texto"), 60, 380,
                          {{"Conteudo", QStringLiteral("PP 21312")}, {"Fonte", QStringLiteral("2")}}));
        a.append(Elemento(m, 1, 3, QStringLiteral("Link"), QStringLiteral("QRCode"), 90, 440,
                          {{"Conteudo", QStringLiteral("https://") + kHostAmostra + QStringLiteral("/p/21312")},
                           {"TamanhoQRCode", QStringLiteral("5")}}));
        break;
    }
    // An unknown index returns an empty string rather than an empty JSON array ("[]").
    default: return {};
    }
    return JsonTexto(a);
}
