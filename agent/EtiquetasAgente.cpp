#include "agent/EtiquetasAgente.h"

#include "labels/PdvETQ.h"
#include "platform/ClientDataSet.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvException.h"
#include "qz/QzFmt.h"
#include "qz/QzTypes.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <vector>
#include <cmath>
#include <functional>

namespace EtiquetasAgente {

namespace {

constexpr int MaxEtiquetasOS = 1000;

// How long, at most, the stop lets the rows handed to the port reach a printer that is taking them before it gives up
// the rest: a window of them (TPdvDevice) is seconds of a slow printer's reading.
constexpr int kEsperaEntregaMs = 10000;

// One run of a job: its parameters, its record, and whether it is the rehearsal that comes before the printing.
struct TExecucao {
    const TParametros &P;
    TRegistroTrabalhos &Registro;
    TRegistroTrabalhos::TId Id;
    // The rows the rehearsal laid out.
    int &Linhas;
    // The printing run: where each row handed to the port whole ends, in the port's bytes (TPdvDevice::BytesEnviados),
    // so that the bytes the printer took tell the record its rows.
    std::vector<qint64> &Fins;
    bool Ensaio;
    // The printing run: the rehearsal of the whole job, in the language its opened port gave.
    std::function<void(TPdvETQModelo Modelo)> Ensaiar;
    // The rehearsal: that language.
    TPdvETQModelo Modelo = etqNenhum;
};

// A job whose data fails must print nothing, yet a bad value shows only when it is laid out (the job's own
// reading, or the label component's checks), and each row goes to the printer as soon as it is laid out. So
// every job is laid out twice: once the printer's port is open (a port that cannot be opened ends the job
// before its data is read), a rehearsal lays the whole job out against a port that throws its bytes away,
// without pauses or log; only when it ended well does the same job go on, on the printer's port, which gets
// the bytes it always got with the pauses it always had. Only a port that fails midway can still cut a job
// short.
void Executar(const TParametros &P, const std::function<void(const TExecucao &E)> &trabalho)
{
    // Outside any record the job keeps one of its own: the rows its message names are counted there too.
    std::shared_ptr<TRegistroTrabalhos> registro = P.Registro;
    TRegistroTrabalhos::TId id = P.Trabalho;
    if (!registro || !id) {
        registro = std::make_shared<TRegistroTrabalhos>(nullptr);
        id = registro->AbrirTrabalho(QString(), false);
    }
    int linhas = 0;
    std::vector<qint64> fins;
    trabalho({P, *registro, id, linhas, fins, false,
              [&](TPdvETQModelo modelo) { trabalho({P, *registro, id, linhas, fins, true, {}, modelo}); }});
}

// Opens the job's port; for the printing run, then rehearses the job before a byte goes to the printer. A
// rehearsal opens the discarding port instead, in the language of the job's port: a USB label printer
// announces its own, which replaced the job's when the port opened.
void Ativar(TPdvETQ &etq, const TExecucao &E)
{
    if (E.Ensaio) {
        if (E.Modelo != etq.Modelo())
            etq.setModelo(E.Modelo);
        etq.setPorta(QStringLiteral("/dev/null"));
        etq.Ativar();
        return;
    }
    etq.setPorta(E.P.Porta);
    etq.Ativar();
    try {
        E.Ensaiar(etq.Modelo());
    } catch (...) {
        try {
            etq.Desativar();
        } catch (...) {
        }
        throw;
    }
    E.Registro.Unidades(E.Id, TRegistroTrabalhos::TUnidade::Linhas, E.Linhas);
}

void Pausa(const TExecucao &E, int ms)
{
    if (ms <= 0 || E.Ensaio)
        return;
    if (E.P.Esperar)
        E.P.Esperar(ms);
    else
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

void ConfigurarArgox(TPdvETQ &etq)
{
    etq.setModelo(etqPpla);
    etq.setAvanco(600);
    etq.setTemperatura(15);
    etq.setLimparMemoria(true);
    etq.setBackFeed(bfOn);
}

void ConfigurarElgin(TPdvETQ &etq)
{
    etq.setModelo(etqPplb);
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

// The rows handed to the port that the printer has taken whole by now (TPdvDevice::BytesEntregues) are told to the
// record as done. AoPassar: after a row that went on at once, as far as the port saw it without asking more.
void ContarEntregues(TPdvETQ &etq, const TExecucao &E, bool AoPassar = false)
{
    const qint64 entregues = AoPassar ? etq.Device().BytesEntreguesAoPassar() : etq.Device().BytesEntregues();
    E.Registro.UnidadesFeitas(E.Id, int(std::upper_bound(E.Fins.begin(), E.Fins.end(), entregues) - E.Fins.begin()));
}

// The job ends before the printer took all it was handed: the port gives the rest up, and the rows the printer took
// are counted; a row of which bytes may still reach it (a pipe's reader may read on, a socket of this machine keeps
// what it acknowledged) is told to the record as unconfirmed, a row cut short by the failure among them. Bytes that
// can no longer arrive (a connection reset, a printer of another machine that acknowledged part of a row) leave no
// doubt.
void Abandonar(TPdvETQ &etq, const TExecucao &E)
{
    TPdvDevice &porta = etq.Device();
    const qint64 talvez = porta.AbandonarEnvio();
    ContarEntregues(etq, E);
    const qint64 entregues = porta.BytesEntregues();
    qint64 inicio = 0;
    const auto incerta = [&](qint64 fim) {
        if (talvez > entregues && fim > entregues && inicio < talvez)
            E.Registro.UnidadeIncerta(E.Id);
        inicio = fim;
    };
    for (const qint64 fim : E.Fins)
        incerta(fim);
    if (const qint64 enviados = porta.BytesEnviados(); enviados > inicio)
        incerta(enviados);
}

// Sends the row laid out so far (the rehearsal counts it instead). Once the agent has begun to close no further
// row goes: the job ends here, before this row, and the rows before it stay whole on the printer. A row counts once
// the printer took it: a printer that stopped reading, or went away, is not said to have rows still in this
// machine's queue.
void EnviarLinha(TPdvETQ &etq, const TExecucao &E, int copias, int avanco)
{
    if (E.Ensaio) {
        ++E.Linhas;
        etq.Imprimir(copias, avanco);
        return;
    }
    if (E.P.Encerrando && E.P.Encerrando()) {
        // The rows handed over reach a printer that is reading within seconds (the port holds a window of them); one
        // that takes nothing keeps them no longer.
        etq.Device().EsperarEntrega(kEsperaEntregaMs);
        Abandonar(etq, E);
        throw EEtiquetasInterrompidas(E.Registro.Progresso(E.Id));
    }
    try {
        etq.Imprimir(copias, avanco);
    } catch (...) {
        // What the printer took before the port failed (or the stop found it waiting on the port).
        Abandonar(etq, E);
        throw;
    }
    E.Fins.push_back(etq.Device().BytesEnviados());
    ContarEntregues(etq, E, true);
}

// After the job's last row: it is done once the printer took all of it (a printer that stops taking bytes fails it
// as a row's send does).
void Concluir(TPdvETQ &etq, const TExecucao &E)
{
    if (E.Ensaio)
        return;
    try {
        etq.Device().ConcluirEntrega();
    } catch (...) {
        Abandonar(etq, E);
        throw;
    }
    ContarEntregues(etq, E);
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
void ImprimirProdutosArgox(const TExecucao &E, const QString &dados, const QList<LinhaArgox> &linhas, int pausaMs)
{
    TClientDataSet tabela;
    TPdvETQ etq;
    ConfigurarArgox(etq);
    Ativar(etq, E);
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
            Pausa(E, pausaMs);
            EnviarLinha(etq, E, 1, 600);
            coluna = 1;
        }
        tabela.Next();
    }
    if (coluna != 1) {
        Pausa(E, pausaMs);
        EnviarLinha(etq, E, 1, 600);
    }
    Concluir(etq, E);
}

struct LinhaElgin {
    QString modelo;
    bool qrcode;
    int multV;
    int vertical;
    int horizontal;
};

void ImprimirElgin(const TExecucao &E, const QString &dados, const QList<LinhaElgin> &linhas, int pausaMs)
{
    TClientDataSet tabela;
    TPdvETQ etq;
    ConfigurarElgin(etq);
    Ativar(etq, E);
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
        Pausa(E, pausaMs);
        EnviarLinha(etq, E, 1, 0);
        tabela.Next();
    }
    Concluir(etq, E);
}

} // namespace

void EtiquetaArgoxEan13(const TParametros &P, const QString &DadosRecebidos)
{
    const QList<LinhaArgox> linhas = {
        {QStringLiteral("[EmpresaNome]"), false, 2, 170, {55, 405, 745}, QString(), true},
        {QStringLiteral("[ProdutoCodigo]"), true, 0, 80, {45, 395, 735}, QString(), false},
        {QStringLiteral("[ProdutoDescricao]"), false, 1, 60, {55, 405, 745}, QString(), false},
        {QStringLiteral("[ProdutoCodigoReferencia]"), false, 1, 45, {55, 405, 745}, QStringLiteral("REF "), false},
        {QStringLiteral("[ProdutoTamanho]"), false, 1, 45, {210, 560, 900}, QStringLiteral("TAM "), false},
        {QStringLiteral("[ProdutoValor]"), false, 2, 15, {55, 405, 745}, QString(), false},
    };
    Executar(P, [&](const TExecucao &E) { ImprimirProdutosArgox(E, DadosRecebidos, linhas, P.PausaLinhaArgoxMs); });
}

void EtiquetaArgoxEan13_Modelo2(const TParametros &P, const QString &DadosRecebidos)
{
    const QList<LinhaArgox> linhas = {
        {QStringLiteral("[EmpresaNome]"), false, 4, 165, {55, 405, 750}, QString(), true},
        {QStringLiteral("[ProdutoDescricao]"), false, 2, 100, {55, 405, 750}, QString(), false},
        {QStringLiteral("[ProdutoCodigoReferencia]"), false, 2, 45, {55, 405, 750}, QStringLiteral("REF "), false},
    };
    Executar(P, [&](const TExecucao &E) { ImprimirProdutosArgox(E, DadosRecebidos, linhas, P.PausaLinhaArgoxMs); });
}

namespace {

void ImprimirOS(const TExecucao &E, const QString &DadosPrincipais)
{
    TClientDataSet tabela;
    TPdvETQ etq;
    ConfigurarArgox(etq);
    Ativar(etq, E);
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
    // Each row holds the agent for its pause: a count no service order needs (a mistyped field) would keep
    // the agent deaf to commands and the printer busy for hours, so it is refused before anything is sent.
    if (quantidade > MaxEtiquetasOS)
        throw EConvertError(QStringLiteral("Quantidade de etiquetas acima do limite de %1: %2").arg(MaxEtiquetasOS).arg(quantidade));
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
            Pausa(E, E.P.PausaLinhaArgoxMs);
            EnviarLinha(etq, E, 1, 600);
            coluna = 1;
        }
    }
    if (coluna > 1) {
        Pausa(E, E.P.PausaLinhaArgoxMs);
        EnviarLinha(etq, E, 1, 600);
    }
    Concluir(etq, E);
}

} // namespace

void OSEtiquetaArgox(const TParametros &P, const QString &DadosPrincipais)
{
    Executar(P, [&](const TExecucao &E) { ImprimirOS(E, DadosPrincipais); });
}

void EtiquetaElginL42DTSemCodigoBarras(const TParametros &P, const QString &DadosRecebidos)
{
    const QList<LinhaElgin> linhas = {
        {QStringLiteral("[Empresa]"), false, 2, 1, 380},
        {QStringLiteral("[NomeProduto1]"), false, 1, 60, 380},
        {QStringLiteral("[NomeProduto2]"), false, 1, 90, 380},
        {QStringLiteral("REF.: [Referencia]"), false, 1, 130, 380},
        {QStringLiteral("ID: [Codigo]"), false, 1, 165, 380},
        {QStringLiteral("[Valor]"), false, 3, 200, 380},
    };
    Executar(P, [&](const TExecucao &E) { ImprimirElgin(E, DadosRecebidos, linhas, P.PausaEtiquetaElginMs); });
}

void EtiquetaElginL42DTComQRCodeLVT(const TParametros &P, const QString &DadosRecebidos)
{
    const QList<LinhaElgin> linhas = {
        {QStringLiteral("[Empresa]"), false, 2, 1, 380},
        {QStringLiteral("ID: [Codigo]"), false, 1, 60, 380},
        {QStringLiteral("[Link]"), true, 0, 90, 440},
    };
    Executar(P, [&](const TExecucao &E) { ImprimirElgin(E, DadosRecebidos, linhas, P.PausaEtiquetaElginMs); });
}

namespace {

void ImprimirDinamica(const TExecucao &E, const QString &DadosRecebidos)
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
    etq.setAvanco(600);
    etq.setTemperatura(15);
    etq.setLimparMemoria(true);
    etq.setBackFeed(bfOn);
    Ativar(etq, E);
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
            Pausa(E, E.P.PausaEtiquetaDinamicaMs);
            if (coluna > qtdColunas) {
                EnviarLinha(etq, E, 1, 600);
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
        Pausa(E, E.P.PausaEtiquetaDinamicaMs);
        EnviarLinha(etq, E, 1, 600);
    }
    Concluir(etq, E);
}

} // namespace

void EtiquetaDinamica(const TParametros &P, const QString &DadosRecebidos)
{
    Executar(P, [&](const TExecucao &E) { ImprimirDinamica(E, DadosRecebidos); });
}

EEtiquetasInterrompidas::EEtiquetasInterrompidas(const QString &Progresso)
    : EEncerramento(QStringLiteral("Etiquetas interrompidas: o agente está sendo fechado") + Progresso)
{
}

} // namespace EtiquetasAgente
