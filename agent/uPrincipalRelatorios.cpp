#include "agent/uPrincipal.h"

#include "platform/ClientDataSet.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvDateTime.h"
#include "platform/PdvException.h"
#include "platform/ReportEngine.h"
#include "qz/QzDateTime.h"
#include "qz/QzFmt.h"
#include "qz/QzStdCtrls.h"
#include "qz/QzTypes.h"
#include "resources/resources.h"

#include "platform/HttpClient.h"
#include "platform/LinkFetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

// Kitchen-order webhook host, the company tax number sent with each poll and the business name printed on
// the kitchen order: build constants (cmake -DVELNORI_WEBHOOK_HOST=... and so on).
#ifndef VELNORI_WEBHOOK_HOST
#define VELNORI_WEBHOOK_HOST "https://webhook.velnori.com.br"
#endif
#ifndef VELNORI_COMANDA_CNPJ
#define VELNORI_COMANDA_CNPJ "11222333000181"
#endif
#ifndef VELNORI_COMANDA_NOME_FANTASIA
#define VELNORI_COMANDA_NOME_FANTASIA "Velnori Restaurante"
#endif

struct TWqPrincipal::TRelatorios
{
    std::unique_ptr<TRptReport> ppComprovanteOS_40, ppTermoGarantiaOS_40, ppOrcamentoVenda40, ppCarnetPagamentos40,
        ppEF, ppRecibo, ppComanda;
    // Per-print tables and pipelines of the sales documents: created by the fill routine, freed by the
    // sales print timer once the document has printed.
    std::unique_ptr<TClientDataSet> cdsItem, cdsNegociacao, cdsREC;
    std::unique_ptr<TRptDataSetPipeline> ppPipeLine, PipeLineNegociacao, PipeLineREC;

    std::vector<TRptReport *> Modelos() const
    {
        std::vector<TRptReport *> out;
        for (const auto *m : {&ppComprovanteOS_40, &ppTermoGarantiaOS_40, &ppOrcamentoVenda40, &ppCarnetPagamentos40,
                              &ppEF, &ppRecibo, &ppComanda})
            if (*m)
                out.push_back(m->get());
        return out;
    }

    // Frees a table and its pipeline once, after unbinding the pipeline from every template, so that no
    // template is left pointing at a freed list.
    void Liberar(std::unique_ptr<TClientDataSet> &tabela, std::unique_ptr<TRptDataSetPipeline> &pipeline)
    {
        for (TRptReport *m : Modelos())
            m->DetachPipeline(pipeline.get());
        pipeline.reset();
        tabela.reset();
    }
};

namespace {

QString g_webhookHost;

TRptReport &Carregar(std::unique_ptr<TRptReport> &slot, const char *nome)
{
    if (!slot) {
        VelnoriInitResources();
        slot = TRptReport::FromFile(QStringLiteral(":/reports/%1.json").arg(QLatin1String(nome)));
    }
    return *slot;
}

// The print stamp of the documents: today as "dd/mm/yyyy", a blank, now as "hh:mm".
QString CarimboImpressao()
{
    const TDateTime agora = PdvDateTime::Now();
    return DateToText(agora) + QLatin1Char(' ') + TimeToText(false, agora);
}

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

QString DataTexto(const QString &texto) { return DateToText(StrToDateEx(texto)); }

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

} // namespace

// ---------------------------------------------------------------- templates and settings

TWqPrincipal::TRelatorios &TWqPrincipal::Relatorios()
{
    if (!m_relatorios)
        m_relatorios = std::make_shared<TRelatorios>();
    return *m_relatorios;
}

TRptReport &TWqPrincipal::ppComprovanteOS_40() { return Carregar(Relatorios().ppComprovanteOS_40, "ppComprovanteOS_40"); }
TRptReport &TWqPrincipal::ppTermoGarantiaOS_40() { return Carregar(Relatorios().ppTermoGarantiaOS_40, "ppTermoGarantiaOS_40"); }
TRptReport &TWqPrincipal::ppOrcamentoVenda40() { return Carregar(Relatorios().ppOrcamentoVenda40, "ppOrcamentoVenda40"); }
TRptReport &TWqPrincipal::ppCarnetPagamentos40() { return Carregar(Relatorios().ppCarnetPagamentos40, "ppCarnetPagamentos40"); }
TRptReport &TWqPrincipal::ppEF() { return Carregar(Relatorios().ppEF, "ppEF"); }
TRptReport &TWqPrincipal::ppRecibo() { return Carregar(Relatorios().ppRecibo, "ppRecibo"); }
TRptReport &TWqPrincipal::ppComanda() { return Carregar(Relatorios().ppComanda, "ppComanda"); }

namespace {

// A settings edit's text; found by name while the settings tab has not created the member.
QString TextoDoCampo(const QObject *janela, const QLineEdit *edit, const char *nome)
{
    if (!edit)
        edit = janela->findChild<QLineEdit *>(QString::fromLatin1(nome));
    return edit ? edit->text() : QString();
}

} // namespace

QString TWqPrincipal::ImpressoraConfigurada() const
{
    return TextoDoCampo(this, edtImpressoraDefinida, "edtImpressoraDefinida").trimmed();
}

QString TWqPrincipal::CaminhoLogotipoConfigurado() const
{
    return TextoDoCampo(this, edtCaminhoLogotipo, "edtCaminhoLogotipo");
}

void TWqPrincipal::CarregarLogotipo(TRptReport &modelo, const QString &elemento)
{
    const QString caminho = CaminhoLogotipoConfigurado();
    if (!caminho.isEmpty())
        modelo.Element(elemento)->LoadPicture(caminho);
}

// A configured printer gets the document directly, without a dialog; otherwise the preview opens, from
// which the user may print on any printer. The printer name stays in the template, so a later preview
// offers the last configured printer.
void TWqPrincipal::ImprimirModelo(TRptReport &modelo)
{
    const QString impressora = ImpressoraConfigurada();
    if (!impressora.isEmpty()) {
        modelo.ShowPrintDialog = false;
        modelo.PrinterName = impressora;
        modelo.PrintToPrinter(impressora);
        return;
    }
    modelo.Preview();
}

// Creates the items table and pipeline of a sales document, makes the pipeline the report's and binds the
// item texts when there are rows.
void TWqPrincipal::CarregarItens(TRptReport &modelo, const QString &DadosProdutos, const QStringList &textosItens)
{
    TRelatorios &rel = Relatorios();
    rel.Liberar(rel.cdsItem, rel.ppPipeLine);
    rel.cdsItem = std::make_unique<TClientDataSet>();
    rel.ppPipeLine = std::make_unique<TRptDataSetPipeline>(rel.cdsItem.get());
    modelo.DataPipeline = rel.ppPipeLine.get();
    JsonToDataset(DadosProdutos, *rel.cdsItem);
    if (rel.cdsItem->RecordCount() >= 1)
        for (const QString &nome : textosItens)
            modelo.Element(nome)->DataPipeline = rel.ppPipeLine.get();
}

// ---------------------------------------------------------------- print timers

void TWqPrincipal::timOSTimer()
{
    if (timOS)
        timOS->stop();
    QCoreApplication::processEvents();
    if (TipoImpressao == QLatin1String("OSComprovante"))
        ImprimirModelo(ppComprovanteOS_40());
    else if (TipoImpressao == QLatin1String("OSTermoGarantia"))
        ImprimirModelo(ppTermoGarantiaOS_40());
}

void TWqPrincipal::timVendaTimer()
{
    if (timVenda)
        timVenda->stop();
    QCoreApplication::processEvents();
    TRelatorios &rel = Relatorios();
    // The lists are freed once printing has returned (after the preview was closed), and also when it
    // failed, so a failed print leaves nothing behind for the next document.
    struct TLiberar
    {
        std::function<void()> f;
        ~TLiberar()
        {
            if (f)
                f();
        }
    } liberar;
    if (TipoImpressao == QLatin1String("VendaOrcamento")) {
        liberar.f = [&rel] {
            rel.Liberar(rel.cdsItem, rel.ppPipeLine);
            rel.Liberar(rel.cdsNegociacao, rel.PipeLineNegociacao);
        };
        ImprimirModelo(ppOrcamentoVenda40());
    }
    if (TipoImpressao == QLatin1String("Carne")) {
        liberar.f = [&rel] {
            rel.Liberar(rel.cdsItem, rel.ppPipeLine);
            rel.Liberar(rel.cdsREC, rel.PipeLineREC);
        };
        ImprimirModelo(ppCarnetPagamentos40());
    }
    if (TipoImpressao == QLatin1String("EspelhoFaturamento")) {
        liberar.f = [&rel] { rel.Liberar(rel.cdsItem, rel.ppPipeLine); };
        ImprimirModelo(ppEF());
    }
    if (TipoImpressao == QLatin1String("Recibo"))
        ImprimirModelo(ppRecibo());
}

// ---------------------------------------------------------------- QR-code picture

namespace {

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

void TWqPrincipal::SalvarImagem(const QString &CaminhoWeb, const QString &NomeArq)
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
        // A server that accepts and then says nothing must not hold the window (and every other job) forever.
        http.ConnectTimeout = 2000;
        http.ReadTimeout = TempoLeituraImagemMs;
        http.TotalTimeout = TempoTotalImagemMs;
        const QByteArray dados = http.Get(CaminhoWeb + NomeArq);
        arquivo.write(dados);
        QCoreApplication::processEvents();
        arquivo.close();
    } catch (const EHttpStatusError &) {
        // An error answer (404...) leaves the file as it is; loading it as a picture fails later.
        arquivo.close();
    } catch (const Exception &e) {
        arquivo.close();
        throw Exception(e.Message());
    }
}

// The QR picture of a document: downloaded into the current folder under the name the main record gives;
// returns that name, to load the picture once the labels are filled.
QString TWqPrincipal::BaixarQrCode(TClientDataSet &t)
{
    const QString nome = Campo(t, "NomeImagemQrCode");
    SalvarImagem(Campo(t, "CaminhoWebImagemQrCode"), nome);
    return nome;
}

// ---------------------------------------------------------------- service-order receipt and warranty term

void TWqPrincipal::OSComprovante(const QString &DadosPrincipais, const QString &DadosAcessorios)
{
    TipoImpressao = QStringLiteral("OSComprovante");
    TRptReport &r = ppComprovanteOS_40();
    {
        TClientDataSet t;
        JsonToDataset(DadosPrincipais, t);
        const QString nomeImagem = BaixarQrCode(t);
        Preencher(r, t, {
            {"ppNomeFantasia", "NomeFantasia"},
            {"ppRazaoSocial", "RazaoSocial"},
            {"ppEndereco", "Endereco"},
            {"ppCidade", "Cidade"},
            {"ppNumeroOS", "NumeroOS"},
            {"ppDataEmissao", "DataEmissao"},
            {"ppCliente_Nome", "Cliente_Nome"},
            {"ppTelefone", "Telefone"},
            {"ppAparelho_Nome", "Aparelho_Nome"},
            {"ppAparelho_Modelo", "Aparelho_Modelo"},
            {"ppAparelho_Marca", "Aparelho_Marca"},
            {"ppAparelho_NumeroSerie", "Aparelho_NumeroSerie"},
            {"ppAtendente_Nome", "Atendente_Nome"},
            {"ppAparelho_Situacao", "Aparelho_Situacao"},
            {"ppDefeitoReclamado", "DefeitoReclamado"},
        });
        const QString valor = Campo(t, "Valor");
        r.SetText("ppValorOrcamento", valor.isEmpty() ? QStringLiteral("O valor do orçamento ainda não foi definido.")
                                                      : QStringLiteral("Valor ") + valor);
        const QString data = Campo(t, "DataPrevisaoOrcamento");
        const QString hora = Campo(t, "HoraPrevisaoOrcamento");
        r.SetText("ppPrevisaoOrcamento", QStringLiteral("Previsão do Orçamento: ") + DataTexto(data) +
                                             QStringLiteral(" às ") + TimeToText(false, StrToTimeEx(hora)) +
                                             QStringLiteral(" horas"));
        r.SetText("ppTecnico_Orcamento", QStringLiteral("Técnico: ") + Campo(t, "Tecnico_Nome"));
        r.SetText("ppAviso", Campo(t, "Aviso"));
        r.SetText("ppObs", Campo(t, "Obs"));
        r.SetText("ppImpressao", CarimboImpressao());
        r.SetText("ppUsuario_Nome", Campo(t, "Usuario_Nome"));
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
    if (timOS)
        timOS->start();
}

void TWqPrincipal::OSTermoGarantia(const QString &DadosPrincipais, const QString &DadosServicos)
{
    TipoImpressao = QStringLiteral("OSTermoGarantia");
    TRptReport &r = ppTermoGarantiaOS_40();
    {
        TClientDataSet t;
        JsonToDataset(DadosPrincipais, t);
        const QString nomeImagem = BaixarQrCode(t);
        Preencher(r, t, {
            {"ppTgNomeFantasia", "NomeFantasia"},
            {"ppTgRazaoSocial", "RazaoSocial"},
            {"ppTgEndereco", "Endereco"},
            {"ppTgCidade", "Cidade"},
            {"ppTgNumeroOS", "NumeroOS"},
            {"ppTGDataEmissao", "DataEmissao"},
            {"ppTGDataConserto", "DataConserto"},
            {"ppTGDataEntrega", "DataEntrega"},
        });
        const QString garantia = Campo(t, "DataVencimentoGarantia");
        r.SetText("ppTGDataVencimentoGarantia", garantia);
        r.SetText("ppTgObs", garantia.isEmpty()
                                 ? QStringLiteral("O Aparelho descrito acima não possui garantia do serviço prestado")
                                 : QStringLiteral("O Aparelho descrito acima tem garantia até ") + garantia +
                                       QStringLiteral(" do serviço prestado."));
        Preencher(r, t, {
            {"ppTgCliente_Nome", "Cliente_Nome"},
            {"ppTgAparelho_Nome", "Aparelho_Nome"},
            {"ppTgAparelho_Modelo", "Aparelho_Modelo"},
            {"ppTgMarca_Nome", "Aparelho_Marca"},
            {"ppTgAparelho_NumeroSerie", "Aparelho_NumeroSerie"},
            {"ppTgTecnicoResponsavel_Nome", "TecnicoResponsavel_Nome"},
        });
        const QString valor = Campo(t, "Valor");
        r.SetText("ppTgValor", valor.isEmpty() || valor == QLatin1String("0,00") ? QStringLiteral("Valor não informado.")
                                                                                : QStringLiteral("O Valor de ") + valor);
        r.SetText("ppTgImpressao", CarimboImpressao());
        r.SetText("ppTgUsuario_Nome", Campo(t, "Usuario_Nome"));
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
    if (timOS)
        timOS->start();
}

// ---------------------------------------------------------------- sales quote and payment booklet

void TWqPrincipal::VendaOrcamento(const QString &DadosRecebidos, const QString &DadosProdutos,
                                  const QString &DadosNegociacao)
{
    TRptReport &r = ppOrcamentoVenda40();
    {
        TClientDataSet t;
        JsonToDataset(DadosRecebidos, t);
        const QString nomeImagem = BaixarQrCode(t);
        r.SetText("ppOvRazaoSocial", Campo(t, "RazaoSocial"));
        r.SetText("ppOvCNPJ", QStringLiteral("CNPJ: ") + Campo(t, "CNPJ"));
        r.SetText("ppOvVenda_Numero", Campo(t, "Venda_Numero"));
        r.SetText("ppOvDataEmissao", DataTexto(Campo(t, "DataEmissao")));
        r.SetText("ppOvVencimentoOrcamento", QString());
        const TDateTime vencimento = StrToDateEx(Campo(t, "DataVencimentoOrcamento"));
        if (vencimento > 0)
            r.SetText("ppOvVencimentoOrcamento", QStringLiteral("Data de Vencimento ") + DateToText(vencimento));
        Preencher(r, t, {
            {"ppOvCliente_Nome", "Cliente_Nome"},
            {"ppOvVendedor_Nome", "Vendedor_Nome"},
            {"ppOvObs", "Obs"},
        });
        r.SetText("ppOvImpressao", CarimboImpressao());
        r.SetText("ppOvUsuario_Nome", Campo(t, "Usuario_Nome"));
        r.SetText("ppOvTotalItens", QStringLiteral("Total de Itens ") + Campo(t, "TotalQtdItens"));
        r.SetText("ppOvValorTotalBruto", Campo(t, "ValorTotalBruto"));
        r.SetText("ppOvValorTotalDesconto", Campo(t, "ValorTotalDesconto"));
        r.SetText("ppOvPercentualTotalDesconto", Campo(t, "PercentualTotalDesconto") + QLatin1Char('%'));
        Preencher(r, t, {
            {"ppOvValorTotalLiquido", "ValorTotalLiquido"},
            {"ppOvEntregaLogradouro_Nome", "EntregaLogradouro_Nome"},
            {"ppOvEntregaEndereco_Numero", "EntregaEndereco_Numero"},
            {"ppOvEntregaBairro_Nome", "EntregaBairro_Nome"},
            {"ppOvEntregaTelefone", "EntregaTelefone"},
            {"ppOvEntregaEnderecoComplemento", "EntregaEndereco_Complemento"},
        });
        r.Element("ppOvImageQrCode")->LoadPicture(nomeImagem);
        CarregarLogotipo(r, QStringLiteral("ppOvImagemCabec"));
    }

    CarregarItens(r, DadosProdutos,
                  {"ppOvProduto_Nome", "ppOvProdutoQuantidade", "ppOvProdutoValorUnitario", "ppOvProdutoValorTotal"});
    QCoreApplication::processEvents();

    TRelatorios &rel = Relatorios();
    rel.Liberar(rel.cdsNegociacao, rel.PipeLineNegociacao);
    rel.cdsNegociacao = std::make_unique<TClientDataSet>();
    rel.PipeLineNegociacao = std::make_unique<TRptDataSetPipeline>(rel.cdsNegociacao.get());
    r.Element("ppSR_Negociacao")->SubReport->DataPipeline = rel.PipeLineNegociacao.get();
    JsonToDataset(DadosNegociacao, *rel.cdsNegociacao);
    if (rel.cdsNegociacao->RecordCount() >= 1) {
        r.Element("ppOvFormaCobranca_Descricao")->DataPipeline = rel.PipeLineNegociacao.get();
        r.Element("ppOvFormaCobranca_Valor")->DataPipeline = rel.PipeLineNegociacao.get();
    }

    PrepararVisualizacao(r);
    TipoImpressao = QStringLiteral("VendaOrcamento");
    QCoreApplication::processEvents();
    if (timVenda)
        timVenda->start();
}

void TWqPrincipal::Carne(const QString &DadosRecebidos, const QString &DadosProdutos, const QString &DadosReceber)
{
    TRptReport &r = ppCarnetPagamentos40();
    {
        TClientDataSet t;
        JsonToDataset(DadosRecebidos, t);
        r.SetText("ppCarnetRazaoSocial", Campo(t, "RazaoSocial"));
        r.SetText("ppCarnetCNPJ", QStringLiteral("CNPJ: ") + Campo(t, "CNPJ"));
        r.SetText("ppCarnetVenda_Numero", Campo(t, "Venda_Numero"));
        r.SetText("ppCarnetDataEmissao", DataTexto(Campo(t, "DataEmissao")));
        r.SetText("ppCarnetCliente_Nome", Campo(t, "Cliente_Nome"));
        r.SetText("ppCarnetVendedor_Nome", Campo(t, "Vendedor_Nome"));
        r.SetText("ppCarnetImpressao", CarimboImpressao());
        r.SetText("ppCarnetUsuario_Nome", Campo(t, "Usuario_Nome"));
        r.SetText("ppCarnetTotalItens", QStringLiteral("Total de Itens ") + Campo(t, "TotalQtdItens"));
        r.SetText("ppCarnetValorTotalBruto", Campo(t, "ValorTotalBruto"));
        r.SetText("ppCarnetValorTotalDesconto", Campo(t, "ValorTotalDesconto"));
        r.SetText("ppCarnetPercentualTotalDesconto", Campo(t, "PercentualTotalDesconto") + QLatin1Char('%'));
        r.SetText("ppCarnetValorTotalLiquido", Campo(t, "ValorTotalLiquido"));
        CarregarLogotipo(r, QStringLiteral("ppCarnetImagemLogo"));
    }

    CarregarItens(r, DadosProdutos,
                  {"ppCarnetProduto_Nome", "ppCarnetProduto_Codigo", "ppCarnetProdutoQuantidade",
                   "ppCarnetProdutoValorUnitario", "ppCarnetProdutoValorTotal"});

    TRelatorios &rel = Relatorios();
    rel.Liberar(rel.cdsREC, rel.PipeLineREC);
    rel.cdsREC = std::make_unique<TClientDataSet>();
    rel.PipeLineREC = std::make_unique<TRptDataSetPipeline>(rel.cdsREC.get());
    JsonToDataset(DadosReceber, *rel.cdsREC);
    r.Element("ppContasReceberCarnet")->SubReport->DataPipeline = rel.PipeLineREC.get();
    if (rel.cdsREC->RecordCount() >= 1)
        for (const char *nome : {"ppCarnetContasReceber_Id", "ppCarnetContasReceber_Etapa",
                                 "ppCarnetContasReceber_Vencimento", "ppCarnetContasReceber_Valor"})
            r.Element(QString::fromLatin1(nome))->DataPipeline = rel.PipeLineREC.get();

    PrepararVisualizacao(r);
    QCoreApplication::processEvents();
    TipoImpressao = QStringLiteral("Carne");
    if (timVenda)
        timVenda->start();
}

// ---------------------------------------------------------------- billing mirror, conditional sale, receipt

void TWqPrincipal::EspelhoFaturamento(const QString &DadosRecebidos, const QString &DadosProdutos, bool Condicional)
{
    TRptReport &r = ppEF();
    {
        TClientDataSet t;
        JsonToDataset(DadosRecebidos, t);
        Preencher(r, t, {
            {"ppEF_Natureza", "Natureza"},
            {"ppEF_NomeFantasia", "NomeFantasia"},
            {"ppEF_RazaoSocial", "RazaoSocial"},
        });
        r.SetText("ppEF_CNPJ", QStringLiteral("CNPJ: ") + Campo(t, "CNPJ"));
        r.SetText("ppEF_Numero", Campo(t, "NumeroPedido"));
        r.SetText("ppEF_Emissao", DataTexto(Campo(t, "DataEmissao")));
        r.SetText("ppEF_ClienteNome", Campo(t, "Cliente_Nome"));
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
        r.SetText("ppEF_Impressao", CarimboImpressao());
        r.SetText("ppEF_UsuarioNome", Campo(t, "Usuario_Nome"));
        r.SetText("ppEF_TotalItens", QStringLiteral("Total de Itens ") + Campo(t, "TotalQtdItens"));
        r.SetText("ppEF_TotalBruto", Campo(t, "ValorTotalBruto"));
        r.SetText("ppEF_TotalDesconto", Campo(t, "ValorTotalDesconto"));
        r.SetText("ppEF_PercentualDesconto", Campo(t, "PercentualTotalDesconto") + QLatin1Char('%'));
        Preencher(r, t, {
            {"ppEF_TotalLiquido", "ValorTotalLiquido"},
            {"ppEF_EntregaLogradouro", "EntregaLogradouro_Nome"},
            {"ppEF_EntregaNumero", "EntregaEndereco_Numero"},
            {"ppEF_EntregaBairro", "EntregaBairro_Nome"},
            {"ppEF_EntregaTelefone", "EntregaTelefone"},
            {"ppEF_EntregaComplemento", "EntregaEndereco_Complemento"},
        });
        CarregarLogotipo(r, QStringLiteral("ppEF_Logotipo"));
    }

    CarregarItens(r, DadosProdutos,
                  {"ppEF_ProdutoNome", "ppEF_ProdutoQuantidade", "ppEF_ProdutoValorUnitario", "ppEF_ProdutoValorTotal"});

    PrepararVisualizacao(r);
    TipoImpressao = QStringLiteral("EspelhoFaturamento");
    QCoreApplication::processEvents();
    if (timVenda)
        timVenda->start();
}

void TWqPrincipal::ImprimirRecibo(const QString &DadosPrincipais)
{
    TRptReport &r = ppRecibo();
    {
        TClientDataSet t;
        JsonToDataset(DadosPrincipais, t);
        Preencher(r, t, {
            {"ppRecibo_ClienteNome", "Cliente_Nome"},
            {"ppRecibo_ClienteCPFCNPJ", "Cliente_CPFCNPJ"},
            {"ppRecibo_EmpresaCNPJ", "Empresa_CNPJ"},
            {"ppRecibo_EmpresaRazaoSocial", "Empresa_RazaoSocial"},
            {"ppRecibo_EmpresaNomeFantasia", "Empresa_NomeFantasia"},
        });
        r.SetText("ppRecibo_Valor", QStringLiteral("##") + Campo(t, "Valor") + QLatin1Char('#'));
        Preencher(r, t, {
            {"ppRecibo_QuantiaExtenso", "QuantiaExtenso"},
            {"ppRecibo_Referente", "Referente"},
            {"ppRecibo_DataHoraImpressao", "DataHoraImpressao"},
            {"ppRecibo_UsuarioNome", "Usuario_Nome"},
            {"ppRecibo_DataExtenso", "DataEmissao"},
        });
    }
    PrepararVisualizacao(r);
    TipoImpressao = QStringLiteral("Recibo");
    QCoreApplication::processEvents();
    if (timVenda)
        timVenda->start();
}

// ---------------------------------------------------------------- kitchen orders

QString TWqPrincipal::WebhookHost()
{
    if (!g_webhookHost.isEmpty())
        return g_webhookHost;
    const QString env = qEnvironmentVariable("VELNORI_WEBHOOK_HOST");
    return env.isEmpty() ? QStringLiteral(VELNORI_WEBHOOK_HOST) : env;
}

void TWqPrincipal::SetWebhookHost(const QString &host) { g_webhookHost = host; }

namespace {

// The kitchen-order webhook calls: the agent's attempt loop with at most three attempts, a fresh client each,
// 500 ms after a failure. Returns true when an attempt got through.
bool TentarWebHook(TWqPrincipal &w, const std::function<void(THttpClient &)> &tentativa)
{
    LinkFetch::Options opcoes;
    opcoes.MaxAttempts = 3;
    opcoes.PauseMs = 500;
    opcoes.ConnectTimeoutMs = 2000;
    opcoes.ReadTimeoutMs = 20000;
    opcoes.FailurePrefix = QStringLiteral("Erro ao consultar: ");
    return LinkFetch::RunAttempts(opcoes, [&w](const QString &msg) { w.GravarLog(msg); }, tentativa);
}

} // namespace

void TWqPrincipal::TimerComandaTimer()
{
    if (TimerComanda)
        TimerComanda->stop();
    QCoreApplication::processEvents();
    // The next poll is due even when this one raised (a log line that could not be written): otherwise no
    // kitchen order would print again until the agent restarts. The error still reaches the caller.
    struct TReligar
    {
        QTimer *Timer;
        ~TReligar()
        {
            if (Timer)
                Timer->start();
        }
    } religar{TimerComanda};
    TesteWebHook();
}

void TWqPrincipal::TesteWebHook()
{
    TentarWebHook(*this, [this](THttpClient &http) {
        const QString resposta = http.Post(WebhookHost() + QStringLiteral("/webhook/botvelnoriprintercozinha"),
                                           {{QStringLiteral("wook"), QStringLiteral("VelnoriObserver")},
                                            {QStringLiteral("cnpj"), QStringLiteral(VELNORI_COMANDA_CNPJ)}});
        ComandaCozinha(QLatin1Char('[') + resposta + QLatin1Char(']'));
    });
}

void TWqPrincipal::ComandaCozinha(const QString &DadosRecebidos)
{
    TClientDataSet t;
    JsonToDataset(DadosRecebidos, t);
    TRptReport &r = ppComanda();
    r.SetText("ppCmdNomeFantasia", QStringLiteral(VELNORI_COMANDA_NOME_FANTASIA));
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
    // No printer name: the system's default printer.
    r.PrintToPrinter(QString());
    AtualizaImpressaoWebHook(Campo(t, "Notion_Id"));
}

void TWqPrincipal::AtualizaImpressaoWebHook(const QString &Notion_Id)
{
    TentarWebHook(*this, [&Notion_Id](THttpClient &http) {
        http.Post(WebhookHost() + QStringLiteral("/webhook/atualizadadosimpressao"),
                  {{QStringLiteral("wook"), QStringLiteral("VelnoriObserver")}, {QStringLiteral("notion_id"), Notion_Id}});
    });
}

void TWqPrincipal::btnImprimeComandaCozinhaClick()
{
    ComandaCozinha(QStringLiteral(
        "[{\"Comanda\":\"4\",\"WqProduto_Id\":\"33\",\"WqProduto_Descricao\":\"BATATA FRITA M\","
        "\"TelefoneGarcom\":\"(11) 98765-4321\",\"Notion_Id\":\"a1b2c3d4-0000-4000-8000-000000000033\","
        "\"Obs\":\"\",\"Data\":\"2022-09-01T14:05:00.000Z\"}]"));
}

void TWqPrincipal::Button5Click() { TesteWebHook(); }
