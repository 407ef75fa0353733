#include "agent/uPrincipal.h"

#include "platform/ClientDataSet.h"
#include "platform/Currency.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvDateTime.h"
#include "platform/PdvException.h"
#include "platform/RDprint.h"
#include "qz/QzDateTime.h"
#include "qz/QzFmt.h"
#include "qz/QzTypes.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimer>

#include <cmath>

// Text-mode documents for dot-matrix printers: the test cheque of the heading menu and the draft sales order.

namespace {

// The host name the web application prints in the draft order's heading rule (56 "=", the name and "=="
// fill 80 columns).
const QString kHostAplicacao = QStringLiteral("sistema.velnori.com.br");

// Last line on which an item or an observation line may start; past it the next page begins.
constexpr int kUltimaLinhaItens = 60;

void ConfigurarCheque(TRDprint &rd)
{
    rd.ModeloImpressora = Epson;
    rd.ResetPersonalizado.clear();
    rd.OpcoesPreview.Preview = true;
    rd.OpcoesPreview.Remalina = true;
    rd.OpcoesPreview.PaginaZebrada = false;
    rd.OpcoesPreview.CaptionPreview = QStringLiteral("Impressão de cheques");
    rd.OpcoesPreview.PreviewZoom = 100;
    rd.MostrarProgresso = true;
}

// Numbers, dates and times of the data are read in the web applications' notation (Brazilian), whatever
// language the machine was installed in, as every other command's data; the same error as the table's
// conversions for text that is no number.
double LerNumero(const QString &texto)
{
    bool ok = false;
    QString t = texto.trimmed();
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    const double v = NotacaoComandos().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
    return v;
}

QString Texto(TClientDataSet &t, const char *chave) { return t.FieldByName(QString::fromUtf8(chave)).AsString(); }
Currency Valor(TClientDataSet &t, const char *chave) { return Currency::FromDouble(LerNumero(Texto(t, chave))); }
QString Data(TClientDataSet &t, const char *chave)
{
    return DateToText(StrToDateEx(Texto(t, chave), NotacaoComandos()));
}
QString Dinheiro(int largura, Currency v) { return FormatMoney(largura, v.ToDouble()); }

// ---------------------------------------------------------------- test cheque

// The cheque's amount: "##", the amount by the mask, "##".
QString LinhaValorCheque(double valor)
{
    return QStringLiteral("##") + FormatFloatMask(QStringLiteral("###,###.00"), valor) + QStringLiteral("##");
}

// The amount in words on the cheque's two lines: "#" and up to 54 characters filled with blanks to exactly
// 54, then up to 63 characters and "#" filled with "#" to exactly 63, so nothing can be written after it.
void LinhasExtensoCheque(double valor, QString &primeira, QString &segunda)
{
    QString extenso = AmountInWords(valor, QStringLiteral("REAL"), QStringLiteral("REAIS"));
    primeira = PadRight(QLatin1Char('#') + NextLine(extenso, 54) + QLatin1Char(' '), 54);
    segunda = PadRight(NextLine(extenso, 63) + QLatin1Char('#'), 63, QLatin1Char('#'));
}

const QString kFavorecidoChequeTeste = QStringLiteral("Comercial Velnori de Testes Ltda");
const QString kCidadeChequeTeste = QStringLiteral("Porto Velho");

void ImprimirPedidoDraft(TRDprint &rd, TClientDataSet &cdsPrincipal, TClientDataSet &cdsItens,
                         TClientDataSet &cdsNegociacao, TClientDataSet &cdsConta, TClientDataSet &cdsEntrega);

} // namespace

void TWqPrincipal::Imprimirteste1Click()
{
    TRDprint rd;
    rd.TamanhoQteLPP = Oito;
    rd.TamanhoQteColunas = 85;
    rd.TamanhoQteLinhas = 24;
    if (!rd.Abrir())
        return;
    ConfigurarCheque(rd);
    const double valor = 100;
    QString extenso1, extenso2;
    LinhasExtensoCheque(valor, extenso1, extenso2);
    const QDate hoje = QDate::currentDate();
    rd.ImpF(1, 51, LinhaValorCheque(valor), negrito);
    rd.ImpF(3, 12, extenso1, negrito);
    rd.ImpF(5, 3, extenso2, negrito);
    rd.ImpF(7, 3, kFavorecidoChequeTeste);
    rd.ImpF(10, 31, kCidadeChequeTeste + QLatin1Char(','));
    rd.ImpF(10, 47, QString::number(hoje.day()));
    rd.ImpF(10, 53, LongMonthName(hoje.month()));
    rd.ImpF(10, 63, QString::number(hoje.year()));
    rd.ImpF(17, 17, QStringLiteral("1"));
    FecharModoTexto(rd, QStringLiteral("Cheque de teste"));
}

void TWqPrincipal::FecharModoTexto(TRDprint &rd, const QString &Documento)
{
    if (!Opcoes.SemTela) {
        // A print a person sends from the preview is the job's work: its record knows of it at once, should the
        // process be ended by force while the preview is still open.
        const TRegistroTrabalhos::TId id = TrabalhoAtual();
        rd.AoImprimirNaVisualizacao = [registro = m_registro, id](TRDImpressaoVisualizada i) {
            registro->ImpressoNaVisualizacao(id, i == TRDImpressaoVisualizada::SemConfirmacao);
        };
        rd.Fechar();
        rd.AoImprimirNaVisualizacao = {};
        // A preview the stop closed (or never let open) before a print was sent from it printed nothing; one from
        // which only a print the print service never confirmed was sent may have printed. The record knows (without
        // one there is nothing to mark).
        if (rd.OpcoesPreview.Preview) {
            bool semConfirmacao = false;
            if (!Registro().ImpressaoVisualizada(id, &semConfirmacao))
                MarcarTrabalhoCortado();
            else if (semConfirmacao)
                MarcarTrabalhoCortado(true);
        }
        return;
    }
    rd.Abortar();
    RegistrarSemTela(Documento, QStringLiteral("a visualização da impressão em modo texto seria aberta, mas o agente "
                                               "está sem tela"));
}

// ---------------------------------------------------------------- draft sales order

void TWqPrincipal::VendaOrcamentoModoDraft(const QString &DadosRecebidos, const QString &DadosProdutos,
                                           const QString &DadosNegociacao, const QString &DadosContaFinanceira,
                                           const QString &DadosEntrega)
{
    TRDprint rd;
    TClientDataSet cdsPrincipal, cdsItens, cdsNegociacao, cdsConta, cdsEntrega;
    JsonToDataset(DadosRecebidos, cdsPrincipal);
    JsonToDataset(DadosProdutos, cdsItens);
    JsonToDataset(DadosNegociacao, cdsNegociacao);
    JsonToDataset(DadosContaFinanceira, cdsConta);
    JsonToDataset(DadosEntrega, cdsEntrega);

    rd.OpcoesPreview.Preview = true;
    rd.OpcoesPreview.Remalina = true;
    rd.OpcoesPreview.CaptionPreview = QStringLiteral("Visualização da Impressão");
    rd.OpcoesPreview.PreviewZoom = 140;
    rd.ResetPersonalizado.clear();
    rd.MostrarProgresso = true;
    rd.Titulo = QStringLiteral("Orçamento de Venda - número ");

    if (rd.Abrir()) {
        try {
            ImprimirPedidoDraft(rd, cdsPrincipal, cdsItens, cdsNegociacao, cdsConta, cdsEntrega);
        } catch (...) {
            // A document whose data could not be read is closed without being offered for printing: a half
            // order on paper would pass for a complete one.
            rd.Abortar();
            throw;
        }
        FecharModoTexto(rd, QStringLiteral("Orçamento de Venda em modo texto"));
    }

    TipoImpressao = QStringLiteral("PedidoVendaDraft");
    QCoreApplication::processEvents();
    if (timVenda)
        timVenda->start();
}

namespace {

void ImprimirPedidoDraft(TRDprint &rd, TClientDataSet &cdsPrincipal, TClientDataSet &cdsItens,
                         TClientDataSet &cdsNegociacao, TClientDataSet &cdsConta, TClientDataSet &cdsEntrega)
{
    int pagina = 0;
    const auto cabecalho = [&] {
        if (++pagina > 1)
            rd.Novapagina();
        rd.ImpC(1, 40, Texto(cdsPrincipal, "NomeFantasia"), negrito);
        rd.impDir(1, 1, 80, QStringLiteral("Pagina: ") + QString::number(pagina));
        rd.ImpC(2, 40, Texto(cdsPrincipal, "RazaoSocial"));
        rd.ImpC(3, 40, Texto(cdsPrincipal, "Logradouro_Nome") + QStringLiteral(", ") + Texto(cdsPrincipal, "Endereco_Numero") +
                           QStringLiteral(" - ") + Texto(cdsPrincipal, "Bairro_Nome"));
        rd.ImpC(4, 40, Texto(cdsPrincipal, "Cidade_UF") + QStringLiteral(" - ") + Texto(cdsPrincipal, "Telefone"));
        rd.ImpF(5, 1, Replicate(QLatin1Char('='), 56) + kHostAplicacao + QStringLiteral("=="));
        rd.ImpF(6, 2, QStringLiteral("Orçamento de Venda #SEM VALOR FISCAL#"), negrito);
        rd.impDir(6, 1, 80, QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
        rd.ImpF(7, 1, Replicate(QLatin1Char('-'), 80));
        rd.ImpC(8, 40, QStringLiteral("Número ") + Texto(cdsPrincipal, "Venda_Numero") + QStringLiteral(" Emissão: ") +
                           Data(cdsPrincipal, "DataEmissao") + QStringLiteral("   Usuário(a): ") +
                           Texto(cdsPrincipal, "Usuario_Nome"));
        rd.ImpF(9, 1, QStringLiteral(" Cliente: ") + Texto(cdsPrincipal, "Cliente_NomeCompleto") + QLatin1Char('(') +
                          Texto(cdsPrincipal, "Cliente_NomeUsual") + QLatin1Char(')'),
                negrito);
        rd.ImpF(10, 1, Replicate(QLatin1Char('='), 80));
        rd.ImpF(11, 1, QStringLiteral(" Vendedor: ") + Texto(cdsPrincipal, "Vendedor_NomeUsual"), negrito);
        rd.ImpF(11, 55, QStringLiteral("           Valor        Valor          Valor"), comp17);
        rd.ImpF(12, 1, Replicate(QLatin1Char('-'), 56));
        rd.ImpF(12, 55, QStringLiteral("           Total        Total          Total"), comp17);
        rd.ImpF(13, 1,
                QStringLiteral("    Qtd UND Codigo Descrição do Produto                         Marca                  "
                               "Unitário        Bruto     Desconto        Líquido"),
                comp17);
        rd.ImpF(14, 1, Replicate(QLatin1Char('-'), 80));
        return 15;
    };

    // Items: the header on every page, a new page before an item that would start past line 60.
    Currency totalBruto, totalDesconto, totalLiquido;
    int lin = cabecalho();
    for (cdsItens.First(); !cdsItens.Eof(); cdsItens.Next()) {
        if (lin > kUltimaLinhaItens)
            lin = cabecalho();
        const Currency bruto = Valor(cdsItens, "ValorTotalBruto");
        const Currency desconto = Valor(cdsItens, "ValorTotalDesconto");
        const Currency liquido = Valor(cdsItens, "ValorTotalLiquido");
        const QString linha = FormatQuantity(7, LerNumero(Texto(cdsItens, "Quantidade"))) + QLatin1Char(' ') +
                              PadRight(Texto(cdsItens, "UnidadeMedida"), 3) + QLatin1Char(' ') +
                              PadLeft(Texto(cdsItens, "Produto_Codigo"), 6) + QLatin1Char(' ') +
                              PadRight(Texto(cdsItens, "Produto_Nome"), 44) + QLatin1Char(' ') +
                              PadRight(Texto(cdsItens, "Marca_Nome"), 17) + QLatin1Char(' ') +
                              Dinheiro(13, Valor(cdsItens, "ValorUnitario")) + QLatin1Char(' ') + Dinheiro(12, bruto) +
                              QLatin1Char(' ') + Dinheiro(12, desconto) + QLatin1Char(' ') + Dinheiro(14, liquido);
        const QString complemento = Texto(cdsItens, "Complemento_Item");
        rd.ImpF(lin++, 1, linha, comp17);
        if (!complemento.isEmpty())
            rd.ImpF(lin++, 12, complemento, comp17);
        totalBruto += bruto;
        totalDesconto += desconto;
        totalLiquido += liquido;
    }

    // The sections after the items continue on a new page when they reach the end of the form, instead of
    // running off it.
    const auto proxima = [&rd, &lin]() {
        if (lin > rd.TamanhoQteLinhas) {
            rd.Novapagina();
            lin = 1;
        }
        return lin++;
    };
    const QString tracos = Replicate(QLatin1Char('-'), 80);
    const QString iguais = Replicate(QLatin1Char('='), 80);

    rd.ImpF(proxima(), 1, tracos);
    int l = proxima();
    rd.ImpF(l, 40, QStringLiteral("Total Bruto --> "), comp17);
    rd.ImpF(l, 57, Dinheiro(12, totalBruto), comp17);
    l = proxima();
    // A zero gross total shows a zero discount percentage rather than a division by zero.
    const double percentual =
        totalBruto == Currency() ? 0.0 : totalDesconto.ToDouble() / totalBruto.ToDouble();
    rd.ImpF(l, 40, QStringLiteral("Total Descontos --> "), comp17);
    rd.ImpF(l, 57, FormatPercent(9, percentual), comp17);
    rd.ImpF(l, 65, Dinheiro(12, totalDesconto), comp17);
    l = proxima();
    rd.ImpF(l, 40, QStringLiteral("Total Liquido --> "), comp17);
    rd.ImpF(l, 74, Dinheiro(12, totalLiquido), comp17);
    rd.ImpF(proxima(), 1, iguais);
    rd.ImpC(proxima(), 40, QStringLiteral("***  EXIJA CUPOM FISCAL  ***"), expandido);
    rd.ImpF(proxima(), 1, iguais);

    if (cdsNegociacao.RecordCount() > 0) {
        rd.ImpF(proxima(), 1, QStringLiteral("NEGOCIAÇÃO"), negrito);
        for (cdsNegociacao.First(); !cdsNegociacao.Eof(); cdsNegociacao.Next()) {
            l = proxima();
            rd.ImpF(l, 1, Texto(cdsNegociacao, "FormaCobranca_Descricao") + QStringLiteral(" (") +
                              Texto(cdsNegociacao, "PlanoCobranca_Descricao") + QLatin1Char(')'));
            rd.impDir(l, 1, 80, Dinheiro(12, Valor(cdsNegociacao, "ValorCobranca")));
        }
        rd.ImpF(proxima(), 1, tracos);
    }

    if (cdsConta.RecordCount() > 0) {
        rd.ImpF(proxima(), 1,
                QStringLiteral("     Etapa       Documento Vencimento           Valor") + Spaces(21) +
                    QStringLiteral("      Etapa       Documento Vencimento           Valor"),
                negrito | comp17);
        const auto parcela = [&cdsConta] {
            return PadLeft(Texto(cdsConta, "Etapa"), 10) + QLatin1Char(' ') + PadLeft(Texto(cdsConta, "NumeroDocumento"), 15) +
                   QLatin1Char(' ') + Data(cdsConta, "DataVencimento") + QLatin1Char(' ') +
                   Dinheiro(15, Valor(cdsConta, "Valor"));
        };
        cdsConta.First();
        while (!cdsConta.Eof()) {
            l = proxima();
            rd.ImpF(l, 1, parcela(), comp17);
            cdsConta.Next();
            if (cdsConta.Eof())
                break;
            rd.ImpF(l, 45, parcela(), comp17);
            cdsConta.Next();
        }
        rd.ImpF(proxima(), 1, tracos);
    }

    if (cdsEntrega.RecordCount() > 0) {
        cdsEntrega.First();
        rd.ImpF(proxima(), 1, QStringLiteral("DADOS DA ENTREGA"), negrito);
        rd.ImpF(proxima(), 1, QStringLiteral("Endereço: ") + Texto(cdsEntrega, "Logradouro_Nome") + QStringLiteral(", ") +
                                  Texto(cdsEntrega, "NumeroEndereco") + QLatin1Char(' ') +
                                  Texto(cdsEntrega, "ComplementoEndereco"),
                comp17);
        rd.ImpF(proxima(), 1, QStringLiteral("Bairro: ") + Texto(cdsEntrega, "Bairro_Nome") + QStringLiteral(" Cidade: ") +
                                  Texto(cdsEntrega, "Cidade_UF"),
                comp17);
        l = proxima();
        rd.ImpF(l, 1, QStringLiteral("Recebedor: ") + PadRight(Texto(cdsEntrega, "Recebedor"), 25) + QStringLiteral(" Contato: ") +
                          PadRight(Texto(cdsEntrega, "Contato"), 15),
                comp17);
        rd.impDir(l, 1, 136, QStringLiteral("Data Entrega: ") + Data(cdsEntrega, "DataEntrega") + QStringLiteral(" Hora Entrega: ") +
                                 TimeToText(false, StrToTimeEx(Texto(cdsEntrega, "HoraEntrega"), NotacaoComandos())),
                  negrito | comp17);
        rd.ImpF(proxima(), 1, tracos);
    }

    QString obs = Texto(cdsPrincipal, "Obs");
    if (!obs.isEmpty()) {
        rd.ImpF(proxima(), 1, QStringLiteral("OBSERVAÇÕES"), negrito);
        while (!obs.isEmpty()) {
            const QString linha = NextLine(obs, 96);
            if (lin > kUltimaLinhaItens) {
                rd.Novapagina();
                lin = 1;
            }
            rd.ImpF(lin++, 1, linha, comp12);
        }
    }
}

} // namespace
