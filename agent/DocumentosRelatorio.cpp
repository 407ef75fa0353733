#include "agent/DocumentosRelatorio.h"

#include "agent/ImpressaoPendente.h"
#include "platform/ClientDataSet.h"
#include "platform/HttpClient.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvDateTime.h"
#include "platform/PdvException.h"
#include "platform/ReportEngine.h"
#include "qz/QzDateTime.h"
#include "qz/QzFmt.h"
#include "qz/QzTypes.h"
#include "resources/resources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace DocumentosRelatorio {

namespace {

// The current row's text of a column; a missing column ends the fill with the table's error, which names
// the key.
QString Campo(TClientDataSet &t, const char *chave)
{
    return t.FieldByName(QString::fromUtf8(chave)).AsString();
}

// Sets each named element to the text of its key, in the order given.
void Preencher(TRptReport &r, TClientDataSet &t, std::initializer_list<std::pair<const char *, const char *>> pares)
{
    for (const auto &[elemento, chave] : pares)
        r.SetText(QString::fromLatin1(elemento), Campo(t, chave));
}

// A command's date, in the web application's notation.
TDateTime LerData(const QString &texto) { return StrToDateEx(texto, NotacaoComandos()); }
QString DataTexto(const QString &texto) { return DateToText(LerData(texto)); }

void PrepararVisualizacao(TRptReport &r)
{
    r.ShowPrintDialog = true;
    r.MarginLeft = 0;
    r.MarginRight = 0;
}

const QString kDeclaracaoCondicional = QStringLiteral(
    " Declaro para os devidos fins que as "
    "mercadorias que estou recebendo em "
    "condicional estão em perfeito estado, pois "
    "as conferi em conjunto com a vendedora "
    "e se qualquer delas apresentar danos "
    "quando da devolução esses serão de "
    "minha e única inteira responsabilidade. "
    "Por isso, obrigo-me desde já a adquiri-la. "
    "As referidas mercadorias serão "
    "devolvidas no prazo máximo de 24 horas "
    "ou será formalizada a venda passando "
    "este documento de autorização de "
    "condicional por mim assinado a ter valor "
    "de título extrajudicial. ");

// Every document waiting for its print holds its own copy of its template, so the logo is decoded once and
// shared by all of them (a logo of some megapixels in each of a hundred waiting documents took gigabytes);
// a file changed since (another time or size) is read again.
void CarregarLogotipo(const TContexto &C, TRptReport &modelo, const char *elemento)
{
    const QString &caminho = C.Configuracoes.CaminhoLogotipo;
    if (caminho.isEmpty())
        return;
    struct TLogo {
        QString Caminho;
        QDateTime Alterado;
        qint64 Tamanho = -1;
        QImage Imagem;
    };
    static TLogo ultimo;
    TRptElement *e = modelo.Element(QString::fromLatin1(elemento));
    const QFileInfo arquivo(caminho);
    if (!ultimo.Imagem.isNull() && ultimo.Caminho == caminho && ultimo.Alterado == arquivo.lastModified() &&
        ultimo.Tamanho == arquivo.size() && arquivo.exists()) {
        e->Picture = ultimo.Imagem;
        return;
    }
    e->LoadPicture(caminho);
    ultimo = {caminho, arquivo.lastModified(), arquivo.size(), e->Picture};
}

// The QR picture of a document: downloaded into the current folder under the name the main record gives;
// returns that name, to load the picture once the labels are filled.
QString BaixarQrCode(const TContexto &C, TClientDataSet &t)
{
    const QString nome = Campo(t, "NomeImagemQrCode");
    SalvarImagem(Campo(t, "CaminhoWebImagemQrCode"), nome, C.TempoLeituraImagemMs, C.TempoTotalImagemMs);
    return nome;
}

// A list of the document (items, payment terms, receivables): its table and pipeline owned by the print,
// filled from its JSON; the named database texts read from it when it has rows.
TRptDataSetPipeline &CarregarLista(TImpressaoPendente &p, const QString &Dados, const QStringList &textos)
{
    TClientDataSet *tabela = nullptr;
    TRptDataSetPipeline &pipeline = p.NovaLista(tabela);
    JsonToDataset(Dados, *tabela);
    if (tabela->RecordCount() >= 1)
        for (const QString &nome : textos)
            p.Relatorio().Element(nome)->DataPipeline = &pipeline;
    return pipeline;
}

// The document's main record, owned by its print: the layout's database texts outside the lists print its
// fields as sent, and the fill reads from it the texts it works out. Every field those texts name is looked up
// here, so a key missing from the record ends the fill with the table's error, naming the key.
TClientDataSet &RegistroPrincipal(TImpressaoPendente &p, const QString &Dados)
{
    TClientDataSet *t = nullptr;
    TRptDataSetPipeline &pipeline = p.NovaLista(t);
    JsonToDataset(Dados, *t);
    for (const auto &banda : p.Relatorio().Bands) {
        if (banda->Type == btDetail)
            continue;
        for (const auto &e : banda->Elements) {
            if (e->Kind != ekDBText || e->DataPipeline)
                continue;
            t->FieldByName(e->DataField);
            e->DataPipeline = &pipeline;
        }
    }
    return *t;
}

// The texts the three sales documents work out alike from their main record, each into its own elements.
struct TElementosVenda
{
    const char *Cnpj, *Emissao, *Impressao, *TotalItens, *PercentualDesconto;
};

void PreencherVenda(TRptReport &r, TClientDataSet &t, const TElementosVenda &e)
{
    r.SetText(QString::fromLatin1(e.Cnpj), QStringLiteral("CNPJ: ") + Campo(t, "CNPJ"));
    r.SetText(QString::fromLatin1(e.Emissao), DataTexto(Campo(t, "DataEmissao")));
    r.SetText(QString::fromLatin1(e.Impressao), CarimboImpressao());
    r.SetText(QString::fromLatin1(e.TotalItens), QStringLiteral("Total de Itens ") + Campo(t, "TotalQtdItens"));
    r.SetText(QString::fromLatin1(e.PercentualDesconto), Campo(t, "PercentualTotalDesconto") + QLatin1Char('%'));
}

std::unique_ptr<TImpressaoPendente> NovaImpressao(const char *tipo, const char *modelo)
{
    return std::make_unique<TImpressaoPendente>(QString::fromLatin1(tipo), CarregarModelo(QString::fromLatin1(modelo)));
}

// The picture's name comes from the request and names a file written in the current folder, which may be
// the user's own folder: only a plain picture file name is taken, so that no request reaches another
// folder or replaces a file that is not a picture (a hidden file such as ".bashrc", the agent's files).
bool NomeImagemAceito(const QString &nome)
{
    if (nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\')) || nome.contains(QLatin1String(".."))
        || nome.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : nome)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    static const QStringList extensoes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                          QStringLiteral("bmp"), QStringLiteral("gif")};
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    return ponto > 0 && extensoes.contains(nome.mid(ponto + 1).toLower());
}

} // namespace

std::shared_ptr<TRptReport> CarregarModelo(const QString &Nome)
{
    VelnoriInitResources();
    return std::shared_ptr<TRptReport>(TRptReport::FromFile(QStringLiteral(":/reports/%1.json").arg(Nome)));
}

QString CarimboImpressao()
{
    const TDateTime agora = PdvDateTime::Now();
    return DateToText(agora) + QLatin1Char(' ') + TimeToText(false, agora);
}



void SalvarImagem(const QString &CaminhoWeb, const QString &NomeArq, int TempoLeituraMs, int TempoTotalMs)
{
    // A refused name is refused before anything is written or fetched.
    if (!NomeArq.isEmpty() && !NomeImagemAceito(NomeArq))
        throw Exception(QStringLiteral("Nome de imagem inválido (um nome de arquivo .png, .jpg, .jpeg, .bmp ou .gif, "
                                       "sem pastas nem \"..\"): ") + NomeArq);
    QFile arquivo(QDir::current().filePath(NomeArq));
    if (NomeArq.isEmpty() || !arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(NomeArq, arquivo.errorString()));
    try {
        THttpClient http;
        http.Accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
        http.UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
        // The picture client is set up with those two only: no form content type or cache directive.
        http.ContentType.clear();
        http.CacheControl.clear();
        // A server that accepts and then says nothing must not hold the job forever; and while the picture comes
        // the agent keeps answering, as it does while a link is fetched.
        http.ConnectTimeout = 2000;
        http.ReadTimeout = TempoLeituraMs;
        http.TotalTimeout = TempoTotalMs;
        http.KeepEventsFlowing = true;
        const QByteArray dados = http.Get(CaminhoWeb + NomeArq);
        arquivo.write(dados);
        QCoreApplication::processEvents();
        arquivo.close();
    } catch (const EHttpStatusError &) {
        // An error answer (404...) leaves the file as it is; loading it as a picture fails later.
        arquivo.close();
    } catch (const EEncerramento &) {
        // The stop gave the picture up: the document is left undone, not failed.
        arquivo.close();
        throw;
    } catch (const Exception &e) {
        arquivo.close();
        throw Exception(e.Message());
    }
}

// ---------------------------------------------------------------- service-order receipt and warranty term

std::unique_ptr<TImpressaoPendente> OSComprovante(const TContexto &C, const QString &DadosPrincipais,
                                                  const QString &DadosAcessorios)
{
    auto p = NovaImpressao("OSComprovante", "ppComprovanteOS_40");
    TRptReport &r = p->Relatorio();
    {
        TClientDataSet &t = RegistroPrincipal(*p, DadosPrincipais);
        const QString nomeImagem = BaixarQrCode(C, t);
        const QString valor = Campo(t, "Valor");
        r.SetText("ppValorOrcamento", valor.isEmpty() ? QStringLiteral("O valor do orçamento ainda não foi definido.")
                                                      : QStringLiteral("Valor ") + valor);
        const QString data = Campo(t, "DataPrevisaoOrcamento");
        const QString hora = Campo(t, "HoraPrevisaoOrcamento");
        // Both read as date-time texts: either may carry a date and a time, each shows its own part.
        r.SetText("ppPrevisaoOrcamento", QStringLiteral("Previsão do Orçamento: ") +
                                             DateToText(StrToDateTime(data, NotacaoComandos())) + QStringLiteral(" às ") +
                                             TimeToText(false, StrToDateTime(hora, NotacaoComandos())) +
                                             QStringLiteral(" horas"));
        r.SetText("ppTecnico_Orcamento", QStringLiteral("Técnico: ") + Campo(t, "Tecnico_Nome"));
        r.SetText("ppImpressao", CarimboImpressao());
        r.Element("ppImageQrCode")->LoadPicture(nomeImagem);
    }

    TRptElement *acessorios = r.Element("ppMemoAcessorios");
    acessorios->Clear();
    const QString semAcessorios = QStringLiteral("Obs.: Este aparelho não acompanha acessórios.");
    if (DadosAcessorios == QLatin1String("[]")) {
        acessorios->AddLine(semAcessorios);
    } else {
        TClientDataSet t;
        JsonToDataset(DadosAcessorios, t);
        if (t.RecordCount() == 0) {
            acessorios->AddLine(semAcessorios);
        } else {
            acessorios->AddLine(QStringLiteral("Acessórios que acompanha o aparelho:"));
            for (t.First(); !t.Eof(); t.Next())
                acessorios->AddLine(Campo(t, "Quantidade") + QLatin1Char(' ') + Campo(t, "Acessorio_Nome"));
        }
    }

    PrepararVisualizacao(r);
    QCoreApplication::processEvents();
    return p;
}

std::unique_ptr<TImpressaoPendente> OSTermoGarantia(const TContexto &C, const QString &DadosPrincipais,
                                                    const QString &DadosServicos)
{
    auto p = NovaImpressao("OSTermoGarantia", "ppTermoGarantiaOS_40");
    TRptReport &r = p->Relatorio();
    {
        TClientDataSet &t = RegistroPrincipal(*p, DadosPrincipais);
        const QString nomeImagem = BaixarQrCode(C, t);
        const QString garantia = Campo(t, "DataVencimentoGarantia");
        r.SetText("ppTgObs", garantia.isEmpty()
                                 ? QStringLiteral("O Aparelho descrito acima não possui garantia do serviço prestado")
                                 : QStringLiteral("O Aparelho descrito acima tem garantia até ") + garantia +
                                       QStringLiteral(" do serviço prestado."));
        const QString valor = Campo(t, "Valor");
        r.SetText("ppTgValor", valor.isEmpty() || valor == QLatin1String("0,00") ? QStringLiteral("Valor não informado.")
                                                                                : QStringLiteral("O Valor de ") + valor);
        r.SetText("ppTgImpressao", CarimboImpressao());
        r.Element("ppTgImageQrCode")->LoadPicture(nomeImagem);
    }

    // The services list grows by one tenth of an inch per service, and the band with it, from the
    // template's heights every time.
    constexpr double kAlturaLista = 4.05, kAlturaBanda = 66.41, kPorServico = 2.54;
    TRptElement *servicos = r.Element("ppTgServicoExecutado");
    TRptBand *banda = r.BandByName(QStringLiteral("ppTgRelatorio"));
    servicos->Clear();
    servicos->Height = kAlturaLista;
    banda->Height = kAlturaBanda;
    bool algum = false;
    if (!DadosServicos.isEmpty()) {
        TClientDataSet t;
        JsonToDataset(DadosServicos, t);
        for (t.First(); t.RecordCount() > 0 && !t.Eof(); t.Next()) {
            servicos->AddLine(Campo(t, "Servico_Descricao"));
            banda->Height += kPorServico;
            servicos->Height += kPorServico;
            algum = true;
        }
    }
    if (!algum)
        servicos->AddLine(QStringLiteral(" ..."));

    PrepararVisualizacao(r);
    return p;
}

// ---------------------------------------------------------------- sales quote and payment booklet

std::unique_ptr<TImpressaoPendente> VendaOrcamento(const TContexto &C, const QString &DadosRecebidos,
                                                   const QString &DadosProdutos, const QString &DadosNegociacao)
{
    auto p = NovaImpressao("VendaOrcamento", "ppOrcamentoVenda40");
    TRptReport &r = p->Relatorio();
    {
        TClientDataSet &t = RegistroPrincipal(*p, DadosRecebidos);
        const QString nomeImagem = BaixarQrCode(C, t);
        PreencherVenda(r, t, {"ppOvCNPJ", "ppOvDataEmissao", "ppOvImpressao", "ppOvTotalItens",
                              "ppOvPercentualTotalDesconto"});
        r.SetText("ppOvVencimentoOrcamento", QString());
        const TDateTime vencimento = LerData(Campo(t, "DataVencimentoOrcamento"));
        if (vencimento > 0)
            r.SetText("ppOvVencimentoOrcamento", QStringLiteral("Data de Vencimento ") + DateToText(vencimento));
        r.Element("ppOvImageQrCode")->LoadPicture(nomeImagem);
        CarregarLogotipo(C, r, "ppOvImagemCabec");
    }

    r.DataPipeline = &CarregarLista(*p, DadosProdutos,
                                    {"ppOvProduto_Nome", "ppOvProdutoQuantidade", "ppOvProdutoValorUnitario",
                                     "ppOvProdutoValorTotal"});
    QCoreApplication::processEvents();
    r.Element("ppSR_Negociacao")->SubReport->DataPipeline =
        &CarregarLista(*p, DadosNegociacao, {"ppOvFormaCobranca_Descricao", "ppOvFormaCobranca_Valor"});

    PrepararVisualizacao(r);
    QCoreApplication::processEvents();
    return p;
}

std::unique_ptr<TImpressaoPendente> Carne(const TContexto &C, const QString &DadosRecebidos,
                                          const QString &DadosProdutos, const QString &DadosReceber)
{
    auto p = NovaImpressao("Carne", "ppCarnetPagamentos40");
    TRptReport &r = p->Relatorio();
    {
        TClientDataSet &t = RegistroPrincipal(*p, DadosRecebidos);
        PreencherVenda(r, t, {"ppCarnetCNPJ", "ppCarnetDataEmissao", "ppCarnetImpressao", "ppCarnetTotalItens",
                              "ppCarnetPercentualTotalDesconto"});
        CarregarLogotipo(C, r, "ppCarnetImagemLogo");
    }

    r.DataPipeline = &CarregarLista(*p, DadosProdutos,
                                    {"ppCarnetProduto_Nome", "ppCarnetProduto_Codigo", "ppCarnetProdutoQuantidade",
                                     "ppCarnetProdutoValorUnitario", "ppCarnetProdutoValorTotal"});
    r.Element("ppContasReceberCarnet")->SubReport->DataPipeline =
        &CarregarLista(*p, DadosReceber,
                       {"ppCarnetContasReceber_Id", "ppCarnetContasReceber_Etapa", "ppCarnetContasReceber_Vencimento",
                        "ppCarnetContasReceber_Valor"});

    PrepararVisualizacao(r);
    QCoreApplication::processEvents();
    return p;
}

// ---------------------------------------------------------------- billing mirror, conditional sale, receipt

std::unique_ptr<TImpressaoPendente> EspelhoFaturamento(const TContexto &C, const QString &DadosRecebidos,
                                                       const QString &DadosProdutos, bool Condicional)
{
    auto p = NovaImpressao("EspelhoFaturamento", "ppEF");
    TRptReport &r = p->Relatorio();
    {
        TClientDataSet &t = RegistroPrincipal(*p, DadosRecebidos);
        r.SetText("ppEF_Natureza", Campo(t, "Natureza"));
        PreencherVenda(r, t, {"ppEF_CNPJ", "ppEF_Emissao", "ppEF_Impressao", "ppEF_TotalItens",
                              "ppEF_PercentualDesconto"});
        QString obs = Campo(t, "Obs");
        if (Condicional) {
            r.SetText("ppEF_Natureza", QStringLiteral("CONDICIONAL"));
            // The memo's text is its lines, each followed by a line break: observations, an empty line,
            // then the declaration.
            if (!obs.isEmpty())
                obs += QStringLiteral("\n\n");
            obs += kDeclaracaoCondicional;
        }
        r.SetText("ppEF_Obs", obs);
        CarregarLogotipo(C, r, "ppEF_Logotipo");
    }

    r.DataPipeline = &CarregarLista(*p, DadosProdutos,
                                    {"ppEF_ProdutoNome", "ppEF_ProdutoQuantidade", "ppEF_ProdutoValorUnitario",
                                     "ppEF_ProdutoValorTotal"});

    PrepararVisualizacao(r);
    QCoreApplication::processEvents();
    return p;
}

std::unique_ptr<TImpressaoPendente> ImprimirRecibo(const TContexto &, const QString &DadosPrincipais)
{
    auto p = NovaImpressao("Recibo", "ppRecibo");
    TRptReport &r = p->Relatorio();
    {
        TClientDataSet &t = RegistroPrincipal(*p, DadosPrincipais);
        r.SetText("ppRecibo_Valor", QStringLiteral("##") + Campo(t, "Valor") + QLatin1Char('#'));
    }
    PrepararVisualizacao(r);
    QCoreApplication::processEvents();
    return p;
}

// ---------------------------------------------------------------- kitchen order and printing

void PreencherComanda(TRptReport &r, TClientDataSet &t, const QString &NomeFantasia)
{
    r.SetText("ppCmdNomeFantasia", NomeFantasia);
    r.SetText("ppCmdComandaNumero", Campo(t, "Comanda"));
    r.SetText("ppCmdDataComanda", OnlyDigits(Campo(t, "Data")));
    Preencher(r, t, {
        {"ppCmdProdutoCodigo", "WqProduto_Id"},
        {"ppCmdNotion_Id", "Notion_Id"},
        {"ppCmdProdutoNome", "WqProduto_Descricao"},
        {"ppCmdObs", "Obs"},
    });
    r.SetText("ppCmdImpressao", CarimboImpressao());
    r.SetText("ppCmdNumeroTelefone", Campo(t, "TelefoneGarcom"));
    r.ShowPrintDialog = false;
    r.MarginLeft = 0;
    r.MarginRight = 0;
}

bool Imprimir(TRptReport &Modelo, const QString &Impressora)
{
    if (!Impressora.isEmpty()) {
        Modelo.ShowPrintDialog = false;
        Modelo.PrinterName = Impressora;
        Modelo.PrintToPrinter(Impressora);
        return true;
    }
    return Modelo.Preview();
}

} // namespace DocumentosRelatorio
