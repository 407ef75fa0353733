#include "agent/uPrincipal.h"

#include "labels/PdvETQ.h"
#include "platform/ClientDataSet.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvException.h"
#include "qz/QzFmt.h"
#include "qz/QzTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

void Pausa(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

int LerInteiro(const QString &texto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'") + texto + QStringLiteral("' não é um número inteiro válido"));
    return v;
}

int LerInteiroPadrao(const QString &texto, int padrao)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : padrao;
}

// An amount in the web application's notation (decimal comma), kept to four decimals like a currency value.
double LerMoeda(const QString &texto)
{
    QLocale local = NotacaoComandos();
    local.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = local.toDouble(texto.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'") + texto + QStringLiteral("' não é um valor monetário válido"));
    return std::round(v * 10000.0) / 10000.0;
}

// No label line comes near this; values that keep bringing in placeholders of further columns would
// otherwise multiply the line's length with every column they chain through.
constexpr qsizetype kTamanhoMaximoLinha = 65536;

// Replaces each "[Name]" of a template line by the value the lookup gives for Name. As the line is
// searched again after every replacement, a value may bring in further placeholders; a placeholder that
// was already replaced once and comes back (a value holding its own placeholder, or two values holding
// each other's) is left as text, so the substitution always ends.
QString Substituir(const QString &linha, const std::function<QString(const QString &)> &valor)
{
    QString texto = linha;
    QSet<QString> feitos;
    qsizetype inicio = 0;
    for (;;) {
        const qsizetype abre = texto.indexOf(QLatin1Char('['), inicio);
        if (abre < 0)
            break;
        const qsizetype fecha = texto.indexOf(QLatin1Char(']'), inicio);
        // Without a "]" after the "[" the name is empty, which no field has: the lookup reports it.
        const QString nome = fecha > abre ? texto.mid(abre + 1, fecha - abre - 1) : QString();
        if (feitos.contains(nome)) {
            // Go on after the whole placeholder left as text, so its "]" is not taken for the next one's.
            inicio = std::max(fecha, abre) + 1;
            continue;
        }
        const QString v = valor(nome);
        const QString marcador = QLatin1Char('[') + nome + QLatin1Char(']');
        if (texto.size() + texto.count(marcador) * (v.size() - marcador.size()) > kTamanhoMaximoLinha)
            throw EPdvException(QStringLiteral("Texto da etiqueta passa de %1 caracteres ao substituir %2")
                                    .arg(kTamanhoMaximoLinha)
                                    .arg(marcador));
        texto.replace(marcador, v);
        feitos.insert(nome);
        inicio = 0;
    }
    return texto;
}

QString Campo(TClientDataSet &tabela, const QString &nome) { return tabela.FieldByName(nome).AsString().trimmed(); }

void ConfigurarArgox(TPdvETQ &etq, const QString &porta)
{
    etq.setModelo(etqPpla);
    etq.setPorta(porta);
    etq.setAvanco(600);
    etq.setTemperatura(15);
    etq.setLimparMemoria(true);
    etq.setBackFeed(bfOn);
}

void ConfigurarElgin(TPdvETQ &etq, const QString &porta)
{
    etq.setModelo(etqPplb);
    etq.setPorta(porta);
    etq.setTemperatura(15);
    etq.setLimparMemoria(true);
    etq.setBackFeed(bfOn);
}

// Deactivates the component however the job ends (a failure to deactivate does not hide the job's own).
auto DesativarAoSair(TPdvETQ &etq)
{
    return qScopeGuard([&etq] {
        try {
            etq.Desativar();
        } catch (...) {
        }
    });
}

struct LinhaArgox {
    QString modelo;
    bool barras;
    int fonte;
    int vertical;
    int horizontal[3];
    QString prefixo;
    bool empresa; // without accents, upper case
};

// The product jobs: one label per record, three labels per printed row.
void ImprimirProdutosArgox(const QString &dados, const QString &porta, const QList<LinhaArgox> &linhas, int pausaMs)
{
    TClientDataSet tabela;
    TPdvETQ etq;
    ConfigurarArgox(etq, porta);
    etq.Ativar();
    const auto desativar = DesativarAoSair(etq);

    JsonToDataset(dados, tabela);
    auto valor = [&tabela](const QString &nome) { return Campo(tabela, nome); };
    int coluna = 1;
    tabela.First();
    while (!tabela.Eof()) {
        for (const LinhaArgox &l : linhas) {
            QString texto = Substituir(l.modelo, valor);
            if (l.empresa)
                texto = RemoveAccents(texto).toUpper();
            texto = l.prefixo + texto;
            if (l.barras)
                etq.ImprimirBarras(orNormal, QStringLiteral("F"), QStringLiteral("2"), QStringLiteral("2"), l.vertical,
                                   l.horizontal[coluna - 1], texto, 60, becPadrao);
            else
                etq.ImprimirTexto(orNormal, l.fonte, 1, 1, l.vertical, l.horizontal[coluna - 1], texto, 0, false);
        }
        ++coluna;
        if (coluna > 3) {
            Pausa(pausaMs);
            etq.Imprimir(1, 600);
            coluna = 1;
        }
        tabela.Next();
    }
    if (coluna != 1) {
        Pausa(pausaMs);
        etq.Imprimir(1, 600);
    }
}

struct LinhaElgin {
    QString modelo;
    bool qrcode;
    int multV;
    int vertical;
    int horizontal;
};

void ImprimirElgin(const QString &dados, const QString &porta, const QList<LinhaElgin> &linhas, int pausaMs)
{
    TClientDataSet tabela;
    TPdvETQ etq;
    ConfigurarElgin(etq, porta);
    etq.Ativar();
    const auto desativar = DesativarAoSair(etq);

    JsonToDataset(dados, tabela);
    auto valor = [&tabela](const QString &nome) {
        if (nome != QLatin1String("Valor"))
            return Campo(tabela, nome);
        const double v = LerMoeda(tabela.FieldByName(nome).AsString());
        if (v <= 0)
            return QString();
        return QStringLiteral(" R$ ") + FormatMoney(0, v).trimmed();
    };
    tabela.First();
    while (!tabela.Eof()) {
        for (const LinhaElgin &l : linhas) {
            const QString texto = Substituir(l.modelo, valor);
            if (l.qrcode)
                etq.ImprimirQRCode(l.vertical, l.horizontal, texto, 5, 0, 2);
            else
                etq.ImprimirTexto(orNormal, 2, 1, l.multV, l.vertical, l.horizontal, texto, 0, false);
        }
        Pausa(pausaMs);
        etq.Imprimir(1, 0);
        tabela.Next();
    }
}

} // namespace

void TWqPrincipal::EtiquetaArgoxEan13(const QString &DadosRecebidos)
{
    const QList<LinhaArgox> linhas = {
        {QStringLiteral("[EmpresaNome]"), false, 2, 170, {55, 405, 745}, QString(), true},
        {QStringLiteral("[ProdutoCodigo]"), true, 0, 80, {45, 395, 735}, QString(), false},
        {QStringLiteral("[ProdutoDescricao]"), false, 1, 60, {55, 405, 745}, QString(), false},
        {QStringLiteral("[ProdutoCodigoReferencia]"), false, 1, 45, {55, 405, 745}, QStringLiteral("REF "), false},
        {QStringLiteral("[ProdutoTamanho]"), false, 1, 45, {210, 560, 900}, QStringLiteral("TAM "), false},
        {QStringLiteral("[ProdutoValor]"), false, 2, 15, {55, 405, 745}, QString(), false},
    };
    ImprimirProdutosArgox(DadosRecebidos, PortaImpressoraEtiqueta(), linhas, PausaLinhaArgoxMs);
}

void TWqPrincipal::EtiquetaArgoxEan13_Modelo2(const QString &DadosRecebidos)
{
    const QList<LinhaArgox> linhas = {
        {QStringLiteral("[EmpresaNome]"), false, 4, 165, {55, 405, 750}, QString(), true},
        {QStringLiteral("[ProdutoDescricao]"), false, 2, 100, {55, 405, 750}, QString(), false},
        {QStringLiteral("[ProdutoCodigoReferencia]"), false, 2, 45, {55, 405, 750}, QStringLiteral("REF "), false},
    };
    ImprimirProdutosArgox(DadosRecebidos, PortaImpressoraEtiqueta(), linhas, PausaLinhaArgoxMs);
}

void TWqPrincipal::OSEtiquetaArgox(const QString &DadosPrincipais)
{
    TClientDataSet tabela;
    TPdvETQ etq;
    ConfigurarArgox(etq, PortaImpressoraEtiqueta());
    etq.Ativar();
    const auto desativar = DesativarAoSair(etq);

    JsonToDataset(DadosPrincipais, tabela);
    struct Linha {
        QString modelo;
        int fonte;
        int vertical;
        int horizontal[3];
    };
    const Linha linhas[] = {
        {QString(), 2, 170, {45, 405, 745}},
        {QStringLiteral("OS Interna"), 1, 150, {45, 405, 745}},
        {QStringLiteral("[Id]"), 3, 100, {85, 435, 775}},
        {QStringLiteral("[Descricao]"), 2, 55, {45, 405, 745}},
        {QStringLiteral("[Cliente_Telefone]"), 2, 15, {45, 405, 745}},
    };
    auto valor = [&tabela](const QString &nome) {
        if (nome == QLatin1String("Descricao"))
            return PadRight(tabela.FieldByName(QStringLiteral("Cliente_Nome")).AsString(), 18);
        return Campo(tabela, nome);
    };

    tabela.First();
    int coluna = LerInteiro(tabela.FieldByName(QStringLiteral("ColunaNaBobina")).AsString());
    const int quantidade = LerInteiro(tabela.FieldByName(QStringLiteral("QuantidadeEtiquetas")).AsString());
    for (int i = 0; i < quantidade; ++i) {
        if (coluna >= 1 && coluna <= 3) {
            for (int l = 0; l < int(std::size(linhas)); ++l) {
                QString texto = l == 0
                                    ? RemoveAccents(tabela.FieldByName(QStringLiteral("Empresa_NomeFantasia")).AsString()).toUpper()
                                    : Substituir(linhas[l].modelo, valor);
                etq.ImprimirTexto(orNormal, linhas[l].fonte, 1, 1, linhas[l].vertical, linhas[l].horizontal[coluna - 1],
                                  texto, 0, false);
            }
        }
        ++coluna;
        if (coluna > 3) {
            Pausa(PausaLinhaArgoxMs);
            etq.Imprimir(1, 600);
            coluna = 1;
        }
    }
    if (coluna > 1) {
        Pausa(PausaLinhaArgoxMs);
        etq.Imprimir(1, 600);
    }
}

void TWqPrincipal::EtiquetaElginL42DTSemCodigoBarras(const QString &DadosRecebidos)
{
    const QList<LinhaElgin> linhas = {
        {QStringLiteral("[Empresa]"), false, 2, 1, 380},
        {QStringLiteral("[NomeProduto1]"), false, 1, 60, 380},
        {QStringLiteral("[NomeProduto2]"), false, 1, 90, 380},
        {QStringLiteral("REF.: [Referencia]"), false, 1, 130, 380},
        {QStringLiteral("ID: [Codigo]"), false, 1, 165, 380},
        {QStringLiteral("[Valor]"), false, 3, 200, 380},
    };
    ImprimirElgin(DadosRecebidos, PortaImpressoraEtiqueta(), linhas, PausaEtiquetaElginMs);
}

void TWqPrincipal::EtiquetaElginL42DTComQRCodeLVT(const QString &DadosRecebidos)
{
    const QList<LinhaElgin> linhas = {
        {QStringLiteral("[Empresa]"), false, 2, 1, 380},
        {QStringLiteral("ID: [Codigo]"), false, 1, 60, 380},
        {QStringLiteral("[Link]"), true, 0, 90, 440},
    };
    ImprimirElgin(DadosRecebidos, PortaImpressoraEtiqueta(), linhas, PausaEtiquetaElginMs);
}

void TWqPrincipal::EtiquetaDinamica(const QString &DadosRecebidos)
{
    TClientDataSet tabela;
    TPdvETQ etq;
    JsonToDataset(DadosRecebidos, tabela);
    if (tabela.RecordCount() == 0)
        return;

    tabela.First();
    const QString modelo = tabela.FieldByName(QStringLiteral("Modelo")).AsString();
    if (modelo == QLatin1String("PPLA"))
        etq.setModelo(etqPpla);
    else if (modelo == QLatin1String("PPLB"))
        etq.setModelo(etqPplb);
    else if (modelo == QLatin1String("ZPLII"))
        etq.setModelo(etqZPLII);
    else if (modelo == QLatin1String("EPL2"))
        etq.setModelo(etqEpl2);
    etq.setPorta(PortaImpressoraEtiqueta());
    etq.setAvanco(600);
    etq.setTemperatura(15);
    etq.setLimparMemoria(true);
    etq.setBackFeed(bfOn);
    etq.Ativar();
    const auto desativar = DesativarAoSair(etq);

    static const struct {
        const char *nome;
        TPdvETQOrientacao valor;
    } orientacoes[] = {{"NORMAL", orNormal}, {"270", or270}, {"180", or180}, {"90", or90}};
    static const char *const tiposBarras[] = {"EAN13",   "EAN8",   "STANDARD", "INTERLEAVED", "CODE128", "CODE39",
                                              "CODE93",  "UPCA",   "CODABAR",  "MSI",         "CODE11"};
    auto texto = [&tabela](const char *nome) { return tabela.FieldByName(QString::fromLatin1(nome)).AsString(); };

    int coluna = 1;
    int elementos = 0;
    TPdvETQOrientacao orientacao = orNormal;
    TPdvTipoCodBarra tipoBarras = barEAN13;
    bool algum = false;
    while (!tabela.Eof()) {
        algum = true;
        const int qtdColunas = LerInteiro(texto("QtdColunas"));
        const int linha = LerInteiro(texto("Linha"));
        if (linha < elementos) {
            ++coluna;
            Pausa(PausaEtiquetaDinamicaMs);
            if (coluna > qtdColunas) {
                etq.Imprimir(1, 600);
                coluna = 1;
            }
            elementos = 1;
        }
        const QString textoOrientacao = texto("Orientacao");
        for (const auto &o : orientacoes)
            if (textoOrientacao == QLatin1String(o.nome))
                orientacao = o.valor;
        const int fonte = LerInteiroPadrao(texto("Fonte"), 0);
        const int multH = LerInteiroPadrao(texto("MultiplicadorH"), 1);
        const int multV = LerInteiroPadrao(texto("MultiplicadorV"), 1);
        const int vertical = LerInteiroPadrao(texto("Vertical"), 1);
        const int horizontal = LerInteiroPadrao(texto("Horizontal"), 1);
        const QString antes = texto("ConteudoAntes");
        const QString conteudo = texto("Conteudo");
        const QString depois = texto("ConteudoDepois");
        const QString textoTipo = texto("TipoBarras");
        for (int t = 0; t < int(std::size(tiposBarras)); ++t)
            if (textoTipo == QLatin1String(tiposBarras[t]))
                tipoBarras = TPdvTipoCodBarra(t);
        const int barraLarga = LerInteiroPadrao(texto("LarguraBarraLarga"), 1);
        const int barraFina = LerInteiroPadrao(texto("LarguraBarraFina"), 1);
        const int alturaBarras = LerInteiroPadrao(texto("AlturaCodigoBarras"), 60);
        const int tamanhoQRCode = LerInteiroPadrao(texto("TamanhoQRCode"), 3);
        const QString tipo = texto("Tipo");
        if (tipo == QLatin1String("Texto"))
            etq.ImprimirTexto(orientacao, fonte, multH, multV, vertical, horizontal, antes + conteudo + depois, 0, false);
        else if (tipo == QLatin1String("Barras"))
            etq.ImprimirBarras(orNormal, tipoBarras, barraLarga, barraFina, vertical, horizontal, conteudo, alturaBarras,
                               becPadrao);
        else if (tipo == QLatin1String("QRCode"))
            etq.ImprimirQRCode(vertical, horizontal, conteudo, tamanhoQRCode, 0, 2);
        ++elementos;
        tabela.Next();
    }
    if (algum) {
        Pausa(PausaEtiquetaDinamicaMs);
        etq.Imprimir(1, 600);
    }
}

// ---- sample data of the test tab

namespace {

QString JsonTexto(const QJsonArray &a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

const QString kEmpresaAmostra = QStringLiteral("Loja Modelo Velnori");
const QString kHostAmostra = QStringLiteral("velnori.example");

// One element of a dynamic layout with every key, empty where not given.
QJsonObject Elemento(const QString &modelo, int colunas, int linha, const QString &campo, const QString &tipo,
                     int vertical, int horizontal, std::initializer_list<std::pair<const char *, QString>> extras)
{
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
    for (const auto &e : extras)
        o.insert(QString::fromLatin1(e.first), e.second);
    return o;
}

} // namespace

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

QString TWqPrincipal::AmostraEtiquetaDinamica(int Item)
{
    const QString empresa = QStringLiteral("EMPRESA DE TESTE");
    QJsonArray a;
    switch (Item) {
    case 0: {
        const QString m = QStringLiteral("PPLB");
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
    case 2:
        a.append(Elemento(QStringLiteral("PPLA"), 3, 1, QStringLiteral("Empresa"), QStringLiteral("Texto"), 170, 55,
                          {{"Conteudo", empresa}, {"Fonte", QStringLiteral("2")}}));
        a.append(Elemento(QStringLiteral("PPLA"), 3, 2, QStringLiteral("Link"), QStringLiteral("QRCode"), 30, 55,
                          {{"Conteudo", kHostAmostra}, {"TamanhoQRCode", QStringLiteral("4")}}));
        break;
    case 3: {
        const QString m = QStringLiteral("PPLB");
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
    default: return {};
    }
    return JsonTexto(a);
}
