/*
 * Lays out and fills the 80 mm NFC-e receipt, for a sale and for a cancellation. The form builds
 * both report layouts in its constructor and fills them at print time through before-print
 * callbacks that read the NF-e its component points at. The component's Imprimir creates a form
 * for each print, chooses one of the two reports, and sets copies, printer, margins and paper
 * width. It then previews or prints, or prepares the pages and writes a PDF to a stream or a file.
 * The report set-up runs first and resets widths, logo, QR code and consumer texts. The
 * sub-details' record callbacks then set fNumItem and fNumPagto, which the item and payment band
 * callbacks read.
 */
#include "danfce/PdvDANFCeBandFr.h"

#include "danfce/PdvDFeReportBand.h"
#include "danfce/PdvFormatadores.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "nfe/dfeNFe.h"
#include "platform/PdvException.h"
#include "platform/PdvImage.h"
#include "platform/PdvUtil.h"

#include <algorithm>

// The layout is drawn in screen pixels at 96 per inch, as the receipt's settings give their sizes; the
// engine places everything in millimetres. Widths follow the report's paper and margins, set by the
// driver just before printing, so every width is worked out in the report's set-up.

namespace {

// The texts the footers print when the component names no system.
const QString kSistemaDesenho = QStringLiteral("Velnori Printer - velnori.com.br");

// The sub-details (header, items, payments) keep 2 mm in from each side of the report.
constexpr double kMargemSubDetalhe = 2.0;

// Money goes through NumeroFormatoBrasil with the mask ",0.00", unless a mask is given. The
// per-item adjustment lines pass "-,0.00" and "+,0.00".
QString Valor(Currency v) { return NumeroFormatoBrasil(QStringLiteral(",0.00"), v.ToDouble()); }
QString Valor(const QString &mascara, Currency v) { return NumeroFormatoBrasil(mascara, v.ToDouble()); }
// The number is padded on the left with '0' by CompletarEsquerda, up to tamanho characters.
QString Digitos(int64_t numero, int tamanho) { return CompletarEsquerda(QString::number(numero), tamanho, QLatin1Char('0')); }

// The emitter's address line, shared by the sale and the cancelled receipt.
QString TextoEnderecoEmitente(const TNFe &nfe)
{
    // juntar adds a separator only before a part that is not empty, so missing parts leave no
    // stray commas or dashes. With xLgr "Rua A", nro "10", an empty xCpl and xBairro "Centro", the
    // text is "Rua A, 10 Centro".
    const TenderEmit &e = *nfe.Emit->EnderEmit;
    QString s = e.xLgr;
    auto juntar = [&s](const char *antes, const QString &parte) {
        if (!parte.isEmpty())
            s += QString::fromUtf8(antes) + parte;
    };
    juntar(", ", e.nro);
    juntar(" ", e.xCpl);
    juntar(" ", e.xBairro);
    juntar(" - ", e.xMun);
    juntar(" - ", e.UF);
    // The postcode is numeric, and zero counts as absent.
    if (e.CEP > 0)
        s += QLatin1Char(' ') + MascararCEPNumero(e.CEP);
    if (!e.fone.isEmpty())
        s += QStringLiteral(" Fone: ") + MascararTelefone(e.fone);
    if (!nfe.Emit->IE.isEmpty())
        s += QStringLiteral(" I.E.: ") + MascararInscricaoEstadual(nfe.Emit->IE, e.UF);
    return s;
}

// A consumer counts as identified by either a foreign id or a CNPJ/CPF. The name alone does not
// count.
bool ConsumidorIdentificado(const TNFe &nfe) { return !nfe.Dest->idEstrangeiro.isEmpty() || !nfe.Dest->CNPJCPF.isEmpty(); }

// "CONSUMIDOR CPF: " or "CONSUMIDOR CNPJ: " with the formatted number.
QString TextoDocumentoConsumidor(const TNFe &nfe)
{
    const QString &doc = nfe.Dest->CNPJCPF;
    // Under 12 characters after trimming is taken as a CPF (11 digits) and anything longer as a
    // CNPJ. "12345678901" prints as CPF.
    if (doc.trimmed().size() < 12)
        return QStringLiteral("CONSUMIDOR CPF: ") + MascararCPF(doc);
    return QStringLiteral("CONSUMIDOR CNPJ: ") + MascararCNPJ(doc);
}

QString TextoEnderecoConsumidor(const TNFe &nfe)
{
    const TenderDest &d = *nfe.Dest->EnderDest;
    // Empty parts still leave their blanks, so callers decide visibility on the trimmed text.
    return QStringList{d.xLgr.trimmed(), d.nro.trimmed(), d.xCpl.trimmed(), d.xBairro.trimmed(), d.xMun.trimmed()}.join(
        QLatin1Char(' '));
}

// An observation prints each ";"-separated part on a line of its own.
QString QuebrarEmLinhas(QString texto) { return texto.replace(QLatin1Char(';'), QLatin1Char('\r')); }

// A processing status of 0 counts as not sent to the tax authority.
bool NaoEnviada(const TNFe &nfe) { return nfe.procNFe->cStat == 0; }

// A one-line text at a place of its own (titles and values of the totals and adjustment lines).
template <class TDono>
TRptElement *Rotulo(TDono &dono, const QString &nome, const TRptFont &fonte, double topo, TRptAlign alinhamento = raLeft,
                    const QString &texto = QString())
{
    // AutoSize lets the label take its text's width. Its height is one line of its font, and Top
    // places it on a row of a multi-row band.
    TRptElement *e = dono.Add(ekLabel, nome);
    e->Font = fonte;
    e->Alignment = alinhamento;
    e->AutoSize = true;
    e->Top = topo;
    e->Height = RptLineHeight(fonte);
    e->Text = texto;
    return e;
}

// A rule of 2 pixels across the band, with a little room around it.
template <class TDono>
TRptElement *Linha(TDono &dono, double altura)
{
    // Docked at the top, the rule spans the band and stacks with the memos docked above it. 2
    // pixels at 96 per inch come to 2 × 72 / 96 = 1.5 points.
    TRptElement *e = dono.Add(ekLine);
    e->Dock = dkTop;
    e->Height = altura;
    e->LinePosition = lpTop;
    e->LineWeight = 2 * 72.0 / 96.0;
    return e;
}

TRptElement *Imagem(TRptBand &band, const QString &nome, double altura)
{
    // Docked at the top and scaled to fit, the picture spans the band's width at the given height,
    // centred.
    TRptElement *e = band.Add(ekImage, nome);
    e->Dock = dkTop;
    e->Height = altura;
    e->PictureFit = pfScale;
    e->PictureCenter = true;
    e->PictureSmooth = false; // QR modules stay sharp on paper
    return e;
}

TRptBand *Banda(TRptReport &r, TRptBandType tipo, const QString &nome, double altura = 0)
{
    // A height of 0 makes the band size itself to its content. The fixed-height bands (adjustment
    // rows, totals, QR codes) pass their height.
    TRptBand *b = r.AddBand(tipo, altura);
    b->Name = nome;
    b->AutoSize = altura == 0;
    return b;
}

// Where the item total goes, in lines below the top of the quantity-and-price memo: 0, beside the first line, as
// always; or, when a very large total, growing leftwards from the band's edge, would print over that line's
// last word or closer to it than a blank, under the memo's last line, on a line of its own.
int LinhasAcimaDoTotal(const TRptElement &memo, const TRptElement &total)
{
    // Lines are broken with the memo's own wrapping settings, so they match what prints. For
    // example, with the memo's right edge at 62 mm and 5 mm of trailing blanks, the last word ends
    // at 57 mm. If the band edge is at 74 mm and the total is 15 mm wide, the total starts at 59
    // mm. With a 1 mm blank, 59 ≥ 58 gives 0. A total 18 mm wide starts at 56 mm and goes below
    // the memo's lines.
    const QStringList linhas = RptBreakLines(memo.Font, memo.Text, memo.Width, memo.WrapAnywhere, nullptr, memo.BreakLongWords);
    // An empty memo or empty total has nothing to collide with.
    if (linhas.isEmpty() || total.Text.isEmpty())
        return 0;
    // The memo is right-aligned: its first line's trailing blanks lie between its last word and its right edge.
    QString semBrancos = linhas.first();
    while (semBrancos.endsWith(QLatin1Char(' ')))
        semBrancos.chop(1);
    const double fimDaLinha =
        memo.Left + memo.Width - (RptTextWidth(memo.Font, linhas.first()) - RptTextWidth(memo.Font, semBrancos));
    const double inicioDoTotal = total.Left + total.Width - RptTextWidth(total.Font, total.Text);
    if (inicioDoTotal >= fimDaLinha + RptTextWidth(total.Font, QStringLiteral(" ")))
        return 0;
    return int(linhas.size());
}

// The height a stacked memo takes with its text in the given width.
double AlturaTexto(const TRptElement &e, double largura)
{
    // The larger of the element's set height and its broken line count times one line's height.
    // Three lines of 3.5 mm give 10.5 mm.
    return std::max(e.Height, RptBreakLines(e.Font, e.Text, largura, e.WrapAnywhere, nullptr, e.BreakLongWords).size() *
                                  RptLineHeight(e.Font));
}

} // namespace

// ---------------------------------------------------------------- the elements the rules work on

struct TPdvNFeDANFCeBandFr::TVenda
{
    // Header sub-detail.
    TRptBand *rlbDadosCliche, *rlbMsgDANFe, *rlbMsgContingencia, *rlbLegenda;
    // Pointers into FrlVenda, kept for every element the set-up or a band callback changes. The
    // form's report objects own them.
    TRptElement *pLogo, *imgLogo, *pCliche, *lNomeFantasia, *lRazaoSocial, *lEndereco, *lMsgDANFe, *mMsgContingencia,
        *lLegenda;
    // Items.
    TRptReport *rlsbDetItem;
    TRptBand *rlbDetItem, *rlbDescItem, *rlbFreteItem, *rlbOutroItem, *rlbGap;
    // mLinhaItem holds number, code and description. mLinhaTotalItem, one row below, holds
    // quantity, unit and unit price. lTotalItem holds the item total at the right of that row.
    TRptElement *mLinhaItem, *mLinhaTotalItem, *lTotalItem;
    TRptElement *lTitDesconto, *lDesconto, *lTitDescLiquido, *lDescLiquido;
    TRptElement *lTitFrete, *lFrete, *lTitFreteLiquido, *lFreteLiquido;
    TRptElement *lTitAcrescimo, *lAcrescimo, *lTitOutroLiquido, *lOutroLiquido;
    // Totals and payments.
    TRptReport *rlsbPagamentos;
    TRptBand *rlbTotal, *rlbTotalDesconto, *rlbTotalFrete, *rlbTotalAcrescimo, *rlbTotalAPagar, *rlbPagamentoTitulo,
        *rlbPagamento, *rlbTroco;
    TRptElement *lTitQtdItens, *lQtdItens, *lTitTotal, *lTotal, *lTitTotalDesconto, *lTotalDesconto, *lTitTotalFrete,
        *lTotalFrete, *lTitTotalAcrescimo, *lTotalAcrescimo, *lTitTotalAPagar, *lTotalAPagar, *lTitFormaPagto,
        *lTitValorPago, *lMeioPagamento, *lValorPagamento, *lTitTroco, *lTroco;
    // Summary bands.
    TRptBand *rlbChaveDeAcesso, *rlbConsumidor, *rlbMensagemFiscal, *rlbQRCode, *rlbQRLateral, *rlbRodape;
    TRptElement *lTitConsulteChave, *lURLConsulta, *lChaveDeAcesso;
    TRptElement *lConsumidor, *lNomeConsumidor, *lEnderecoConsumidor, *lNumeroSerie, *lProtocolo, *lDataAutorizacao,
        *lContingencia;
    TRptElement *lCancelada, *lMensagemFiscal;
    TRptElement *imgQRCode;
    // pQRLateral holds the side QR image. pDadosLateral stacks the consumer and document texts to
    // its right.
    TRptElement *pQRLateral, *imgQRCodeLateral, *pDadosLateral;
    TRptElement *lConsumidor1, *lNomeConsumidor1, *lEnderecoConsumidor1, *lNumeroSerie1, *lProtocolo1,
        *lDataAutorizacao1, *lContingencia1, *lMensagemFiscal1;
    TRptElement *lObservacoes, *lTitLei12741, *lSistema, *pGapEspacofinalVenda;
};

// Pointers into FrlCancelamento, kept only for the elements the cancellation callbacks fill. The
// fixed titles are reached only through their bands.
struct TPdvNFeDANFCeBandFr::TCancelamento
{
    TRptBand *RLBand12, *rlbMensagemContribuinteCanc;
    TRptElement *lNomeFantasiaCanc, *lRazaoSocialCanc, *lEmitCNPJ_IE_IM_Camc, *lEnderecoCanc;
    TRptElement *lObservacoesCanc, *lCPF_CNPJ_ID_Canc, *lEnderecoConsumidorCanc;
    TRptElement *lMensagemFiscalCanc, *lNumeroSerieCanc, *lEmissaoViaCanc, *lTitConsulteChaveCanc, *lChaveDeAcessoCanc,
        *lCanceladaCanc, *rllFisco;
    TRptElement *imgQRCodeCanc, *lProtocoloCanc, *lSistemaCanc, *pGapEspacofinalCancelamento;
};

// ---------------------------------------------------------------- building the form

TPdvNFeDANFCeBandFr::TPdvNFeDANFCeBandFr(TPdvNFeDANFCeBand &AOwner)
    : fPdvNFeDANFCeBand(AOwner),
      // Drawn at 96 pixels per inch and never scaled to the screen, the form rescales by NovaEscala / 96.
      fEscala(AOwner.AlterarEscalaPadrao && AOwner.NovaEscala > 0 ? AOwner.NovaEscala / 96.0 : 1.0),
      FrlVenda(std::make_unique<TRptReport>()),
      FrlCancelamento(std::make_unique<TRptReport>()), V(std::make_unique<TVenda>()),
      C(std::make_unique<TCancelamento>())
{
    // Both layouts are built here, in the constructor body, after every member initialiser has
    // run, so each Fonte call can scale by fEscala.
    ConstruirVenda();
    ConstruirCancelamento();
}

TPdvNFeDANFCeBandFr::~TPdvNFeDANFCeBandFr() = default;

// The size is in pixels, times fEscala. With NovaEscala 120, fEscala is 1.25 and Fonte(9) gives
// 11.25 pixels.
TRptFont TPdvNFeDANFCeBandFr::Fonte(double pixels, bool negrito, bool italico) const
{
    TRptFont f;
    f.Name = QStringLiteral("Arial");
    f.SetPixelSize(pixels * fEscala);
    f.Bold = negrito;
    f.Italic = italico;
    return f;
}

TRptFont TPdvNFeDANFCeBandFr::FonteItem() const
{
    // The item font is the component's FonteLinhaItem, Lucida Console 7 unless changed, with its
    // Size multiplied by fEscala.
    TRptFont f = fPdvNFeDANFCeBand.FonteLinhaItem();
    f.Size *= fEscala;
    return f;
}

void TPdvNFeDANFCeBandFr::ConstruirVenda()
{
    TRptReport &r = *FrlVenda;
    r.Name = QStringLiteral("rlVenda");
    r.PaperHeight = 400;
    // The main body runs once; the sub-details carry the repeated items and payments.
    r.RecordCount = 1;
    // The report callback fills everything the bands share before any band prints.
    r.OnBeforePrint = [this](TRptReport &) { rlVendaBeforePrint(); };
    const TRptFont fonte = Fonte(9);
    const TRptFont itemFonte = FonteItem();
    // ligar turns a member rule into the band's OnBeforePrint callback and returns the band, so a
    // band can be built and wired in one expression.
    auto ligar = [this](TRptBand *b, void (TPdvNFeDANFCeBandFr::*regra)(TRptBand &)) {
        b->OnBeforePrint = [this, regra](TRptBand &band) { (this->*regra)(band); };
        return b;
    };

    // 1. Header: emitter and logo, title, environment and contingency message, item legend.
    TRptReport &cab = *r.AddSubDetail(QStringLiteral("rlbsCabecalho"));
    // The header sub-detail prints its bands once per receipt.
    cab.RecordCount = 1;
    // Emitter and logo are laid out by the report's set-up (AjustarLogo), once per print.
    V->rlbDadosCliche = Banda(cab, btDetail, QStringLiteral("rlbDadosCliche"));
    V->pLogo = V->rlbDadosCliche->Add(ekPanel, QStringLiteral("pLogo"));
    V->imgLogo = V->pLogo->Add(ekImage, QStringLiteral("imgLogo"));
    V->imgLogo->PictureFit = pfScale;
    V->imgLogo->PictureCenter = true;
    V->pCliche = V->rlbDadosCliche->Add(ekPanel, QStringLiteral("pCliche"));
    V->pCliche->AutoSize = true;
    V->lNomeFantasia = MemoEmpilhado(*V->pCliche, QStringLiteral("lNomeFantasia"), Fonte(12, true));
    V->lRazaoSocial = MemoEmpilhado(*V->pCliche, QStringLiteral("lRazaoSocial"), fonte);
    V->lEndereco = MemoEmpilhado(*V->pCliche, QStringLiteral("lEndereco"), fonte);

    V->rlbMsgDANFe = Banda(cab, btDetail, QStringLiteral("rlbMsgDANFe"));
    V->lMsgDANFe = MemoEmpilhado(*V->rlbMsgDANFe, QStringLiteral("lMsgDANFe"), Fonte(7, true));
    V->lMsgDANFe->Text = QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA");

    V->rlbMsgContingencia =
        ligar(Banda(cab, btDetail, QStringLiteral("rlbMsgContingencia")), &TPdvNFeDANFCeBandFr::rlbMsgContingenciaBeforePrint);
    V->rlbMsgContingencia->Color = QColor(192, 192, 192);
    V->mMsgContingencia = MemoEmpilhado(*V->rlbMsgContingencia, QStringLiteral("mMsgContingencia"), Fonte(9, true));

    V->rlbLegenda = ligar(Banda(cab, btDetail, QStringLiteral("rlbLegenda")), &TPdvNFeDANFCeBandFr::rlbLegendaBeforePrint);
    V->lLegenda = V->rlbLegenda->Add(ekLabel, QStringLiteral("lLegenda"));
    V->lLegenda->Font = Fonte(9, true);
    V->lLegenda->Alignment = raRight;
    V->lLegenda->AutoSize = false;
    V->lLegenda->Height = RptLineHeight(V->lLegenda->Font);

    // 2. Items: the item line and its discount, freight and surcharge lines; a gap after the last one.
    V->rlsbDetItem = r.AddSubDetail(QStringLiteral("rlsbDetItem"));
    // Records are numbered from 1, so fNumItem is the zero-based item. With 10 items, records 1 to
    // 10 give fNumItem 0 to 9, and record 11 ends the loop.
    V->rlsbDetItem->OnDataRecord = [this](int recNo, bool &eof) {
        fNumItem = recNo - 1;
        eof = recNo > NFe().Det->Count();
    };
    V->rlbDetItem = ligar(Banda(*V->rlsbDetItem, btDetail, QStringLiteral("rlbDetItem")), &TPdvNFeDANFCeBandFr::rlbDetItemBeforePrint);
    V->mLinhaItem = V->rlbDetItem->Add(ekMemo, QStringLiteral("mLinhaItem"));
    V->mLinhaItem->WordWrap = true;
    V->mLinhaItem->BreakLongWords = true;
    V->mLinhaItem->Stretch = true;
    V->mLinhaTotalItem = V->rlbDetItem->Add(ekMemo, QStringLiteral("mLinhaTotalItem"));
    V->mLinhaTotalItem->Alignment = raRight;
    V->mLinhaTotalItem->WordWrap = true;
    V->mLinhaTotalItem->BreakLongWords = true;
    V->mLinhaTotalItem->Stretch = true;
    V->mLinhaTotalItem->ShiftRelativeTo = QStringLiteral("mLinhaItem");
    V->lTotalItem = V->rlbDetItem->Add(ekLabel, QStringLiteral("lTotalItem"));
    V->lTotalItem->Alignment = raRight;
    V->lTotalItem->ShiftRelativeTo = QStringLiteral("mLinhaItem");

    // One row of an adjustment or totals band, 12 pixels scaled.
    const double linha = Px(12);
    auto ajuste = [&](const char *nome, void (TPdvNFeDANFCeBandFr::*regra)(TRptBand &), const TRptFont &f,
                      const char *titulo, TRptElement *&lTit, TRptElement *&lValor, TRptElement *&lTitLiq,
                      TRptElement *&lLiq) {
        // Two rows: the title and value at the top, and "Valor Líquido" with the net value one row
        // below.
        TRptBand *b = ligar(Banda(*V->rlsbDetItem, btDetail, QString::fromLatin1(nome), 2 * linha), regra);
        lTit = Rotulo(*b, QString::fromLatin1(nome) + QStringLiteral("Titulo"), f, 0, raLeft, QString::fromUtf8(titulo));
        lValor = Rotulo(*b, QString::fromLatin1(nome) + QStringLiteral("Valor"), f, 0, raRight);
        lTitLiq = Rotulo(*b, QString::fromLatin1(nome) + QStringLiteral("TituloLiquido"), f, linha, raLeft,
                         QStringLiteral("Valor Líquido"));
        lLiq = Rotulo(*b, QString::fromLatin1(nome) + QStringLiteral("Liquido"), f, linha, raRight);
        return b;
    };
    V->rlbDescItem = ajuste("rlbDescItem", &TPdvNFeDANFCeBandFr::rlbDescItemBeforePrint, itemFonte, "Desconto",
                            V->lTitDesconto, V->lDesconto, V->lTitDescLiquido, V->lDescLiquido);
    // The freight labels keep the 9-pixel font. The set-up later resets only the discount and
    // surcharge labels to the item font.
    V->rlbFreteItem = ajuste("rlbFreteItem", &TPdvNFeDANFCeBandFr::rlbFreteItemBeforePrint, fonte, "Frete", V->lTitFrete,
                             V->lFrete, V->lTitFreteLiquido, V->lFreteLiquido);
    V->rlbOutroItem = ajuste("rlbOutroItem", &TPdvNFeDANFCeBandFr::rlbOutroItemBeforePrint, itemFonte, "Acréscimo",
                             V->lTitAcrescimo, V->lAcrescimo, V->lTitOutroLiquido, V->lOutroLiquido);
    // A summary band of the items sub-detail, 2 pixels high, after the last item.
    V->rlbGap = ligar(Banda(*V->rlsbDetItem, btSummary, QStringLiteral("rlbGap"), Px(2)), &TPdvNFeDANFCeBandFr::rlbGapBeforePrint);

    // 3. Totals, one line per payment, the change.
    V->rlsbPagamentos = r.AddSubDetail(QStringLiteral("rlsbPagamentos"));
    // The same numbering as the items: fNumPagto is the zero-based payment, and the loop ends past
    // pag->Count().
    V->rlsbPagamentos->OnDataRecord = [this](int recNo, bool &eof) {
        fNumPagto = recNo - 1;
        eof = recNo > NFe().pag->Count();
    };
    TRptReport &pag = *V->rlsbPagamentos;
    const TRptFont negrito = Fonte(9, true);
    // A title at the left and its value right-aligned, on one row of a band ("lTitTotal" and "lTotal").
    auto par = [&](TRptBand *b, const char *nomeValor, const TRptFont &fTit, const TRptFont &fValor, const char *titulo,
                   TRptElement *&lTit, TRptElement *&lValor, double topo = 0) {
        const QString nome = QString::fromLatin1(nomeValor);
        lTit = Rotulo(*b, QStringLiteral("lTit") + nome.mid(1), fTit, topo, raLeft, QString::fromUtf8(titulo));
        lValor = Rotulo(*b, nome, fValor, topo, raRight);
    };
    // A band of linhas rows. A null rule leaves the band with no callback.
    auto totais = [&](TRptBandType tipo, const char *nome, void (TPdvNFeDANFCeBandFr::*regra)(TRptBand &), int linhas = 1) {
        TRptBand *b = Banda(pag, tipo, QString::fromLatin1(nome), linhas * linha);
        return regra ? ligar(b, regra) : b;
    };
    // Two rows: the item count, then the total one row below.
    V->rlbTotal = totais(btHeader, "rlbTotal", &TPdvNFeDANFCeBandFr::rlbTotalBeforePrint, 2);
    par(V->rlbTotal, "lQtdItens", negrito, negrito, "QTD. TOTAL DE ITENS", V->lTitQtdItens, V->lQtdItens);
    par(V->rlbTotal, "lTotal", negrito, negrito, "VALOR TOTAL R$", V->lTitTotal, V->lTotal, linha);
    V->rlbTotalDesconto = totais(btHeader, "rlbTotalDesconto", &TPdvNFeDANFCeBandFr::rlbTotalDescontoBeforePrint);
    par(V->rlbTotalDesconto, "lTotalDesconto", fonte, negrito, "Descontos R$", V->lTitTotalDesconto, V->lTotalDesconto);
    V->rlbTotalFrete = totais(btHeader, "rlbTotalFrete", &TPdvNFeDANFCeBandFr::rlbTotalFreteBeforePrint);
    par(V->rlbTotalFrete, "lTotalFrete", fonte, fonte, "Frete R$", V->lTitTotalFrete, V->lTotalFrete);
    V->rlbTotalAcrescimo = totais(btHeader, "rlbTotalAcrescimo", &TPdvNFeDANFCeBandFr::rlbTotalAcrescimoBeforePrint);
    par(V->rlbTotalAcrescimo, "lTotalAcrescimo", fonte, fonte, "Acréscimos R$", V->lTitTotalAcrescimo, V->lTotalAcrescimo);
    V->rlbTotalAPagar = totais(btHeader, "rlbTotalAPagar", &TPdvNFeDANFCeBandFr::rlbTotalAPagarBeforePrint);
    par(V->rlbTotalAPagar, "lTotalAPagar", negrito, negrito, "VALOR A PAGAR R$", V->lTitTotalAPagar, V->lTotalAPagar);
    V->rlbPagamentoTitulo = totais(btHeader, "rlbPagamentoTitulo", nullptr);
    // par leaves value labels empty, so the heading's right-hand text is set just below.
    par(V->rlbPagamentoTitulo, "lValorPago", fonte, fonte, "FORMA DE PAGAMENTO", V->lTitFormaPagto, V->lTitValorPago);
    V->lTitValorPago->Text = QStringLiteral("Valor Pago");
    V->rlbPagamento = ligar(Banda(pag, btDetail, QStringLiteral("rlbPagamento")), &TPdvNFeDANFCeBandFr::rlbPagamentoBeforePrint);
    V->lMeioPagamento = V->rlbPagamento->Add(ekMemo, QStringLiteral("lMeioPagamento"));
    V->lMeioPagamento->Font = fonte;
    V->lMeioPagamento->WordWrap = true;
    V->lMeioPagamento->BreakLongWords = true;
    V->lMeioPagamento->Stretch = true;
    V->lMeioPagamento->Height = RptLineHeight(fonte);
    V->lValorPagamento = Rotulo(*V->rlbPagamento, QStringLiteral("lValorPagamento"), fonte, 0, raRight);
    // A footer of the payments sub-detail, so the change prints once, after the last payment line.
    V->rlbTroco = totais(btFooter, "rlbTroco", &TPdvNFeDANFCeBandFr::rlbTrocoBeforePrint);
    par(V->rlbTroco, "lTroco", fonte, fonte, "Troco R$", V->lTitTroco, V->lTroco);

    // 4. Summary bands: access key, consumer and document, fiscal messages, QR code, footer.
    auto chave = [this](TRptBand &band) { rlbChaveDeAcessoBeforePrint(band); };
    V->rlbChaveDeAcesso = Banda(r, btSummary, QStringLiteral("rlbChaveDeAcesso"));
    V->rlbChaveDeAcesso->OnBeforePrint = chave;
    V->lTitConsulteChave = MemoEmpilhado(*V->rlbChaveDeAcesso, QStringLiteral("lTitConsulteChave"), negrito);
    V->lURLConsulta = MemoEmpilhado(*V->rlbChaveDeAcesso, QStringLiteral("lURLConsulta"), Fonte(13));
    V->lChaveDeAcesso = MemoEmpilhado(*V->rlbChaveDeAcesso, QStringLiteral("lChaveDeAcesso"), fonte);

    V->rlbConsumidor = Banda(r, btSummary, QStringLiteral("rlbConsumidor"));
    V->rlbConsumidor->OnBeforePrint = chave;
    V->lConsumidor = MemoEmpilhado(*V->rlbConsumidor, QStringLiteral("lConsumidor"), negrito);
    V->lNomeConsumidor = MemoEmpilhado(*V->rlbConsumidor, QStringLiteral("lNomeConsumidor"), fonte);
    V->lEnderecoConsumidor = MemoEmpilhado(*V->rlbConsumidor, QStringLiteral("lEnderecoConsumidor"), fonte);
    V->lNumeroSerie = MemoEmpilhado(*V->rlbConsumidor, QStringLiteral("lNumeroSerie"), negrito);
    V->lProtocolo = MemoEmpilhado(*V->rlbConsumidor, QStringLiteral("lProtocolo"), fonte);
    V->lDataAutorizacao = MemoEmpilhado(*V->rlbConsumidor, QStringLiteral("lDataAutorizacao"), fonte);
    V->lContingencia = MemoEmpilhado(*V->rlbConsumidor, QStringLiteral("lContingencia"), negrito);

    V->rlbMensagemFiscal = Banda(r, btSummary, QStringLiteral("rlbMensagemFiscal"));
    V->rlbMensagemFiscal->OnBeforePrint = chave;
    V->lCancelada = MemoEmpilhado(*V->rlbMensagemFiscal, QStringLiteral("lCancelada"), negrito);
    V->lMensagemFiscal = MemoEmpilhado(*V->rlbMensagemFiscal, QStringLiteral("lMensagemFiscal"), fonte);

    // Fixed at 137 pixels, as tall as the QR image it holds.
    V->rlbQRCode = Banda(r, btSummary, QStringLiteral("rlbQRCode"), Px(137));
    V->imgQRCode = Imagem(*V->rlbQRCode, QStringLiteral("imgQRCode"), Px(137));

    // The side QR code takes its panel's whole width: a long address in a 120-pixel square prints at under
    // four dots per module on a 203 dpi printer, which readers fail on.
    V->rlbQRLateral = ligar(Banda(r, btSummary, QStringLiteral("rlbQRLateral"), Px(144)), &TPdvNFeDANFCeBandFr::rlbQRLateralBeforePrint);
    V->pQRLateral = V->rlbQRLateral->Add(ekPanel, QStringLiteral("pQRLateral"));
    V->pQRLateral->Width = Px(144);
    V->pQRLateral->Height = Px(144);
    V->imgQRCodeLateral = V->pQRLateral->Add(ekImage, QStringLiteral("imgQRCodeLateral"));
    V->imgQRCodeLateral->Width = Px(144);
    V->imgQRCodeLateral->Height = Px(144);
    V->imgQRCodeLateral->PictureFit = pfScale;
    V->imgQRCodeLateral->PictureCenter = true;
    V->imgQRCodeLateral->PictureSmooth = false;
    V->pDadosLateral = V->rlbQRLateral->Add(ekPanel, QStringLiteral("pDadosLateral"));
    // The side texts start where the 144-pixel QR panel ends. Their width is set for each print in
    // AjustarLarguras.
    V->pDadosLateral->Left = Px(144);
    V->pDadosLateral->AutoSize = true;
    const TRptFont lado = Fonte(8), ladoNegrito = Fonte(8, true);
    V->lConsumidor1 = MemoEmpilhado(*V->pDadosLateral, QStringLiteral("lConsumidor1"), ladoNegrito);
    V->lNomeConsumidor1 = MemoEmpilhado(*V->pDadosLateral, QStringLiteral("lNomeConsumidor1"), ladoNegrito);
    V->lEnderecoConsumidor1 = MemoEmpilhado(*V->pDadosLateral, QStringLiteral("lEnderecoConsumidor1"), lado);
    V->lNumeroSerie1 = MemoEmpilhado(*V->pDadosLateral, QStringLiteral("lNumeroSerie1"), ladoNegrito);
    V->lProtocolo1 = MemoEmpilhado(*V->pDadosLateral, QStringLiteral("lProtocolo1"), ladoNegrito);
    V->lDataAutorizacao1 = MemoEmpilhado(*V->pDadosLateral, QStringLiteral("lDataAutorizacao1"), ladoNegrito);
    V->lContingencia1 = MemoEmpilhado(*V->pDadosLateral, QStringLiteral("lContingencia1"), ladoNegrito);
    V->lMensagemFiscal1 = MemoEmpilhado(*V->pDadosLateral, QStringLiteral("lMensagemFiscal1"), lado);

    V->rlbRodape = ligar(Banda(r, btSummary, QStringLiteral("rlbRodape")), &TPdvNFeDANFCeBandFr::rlbRodapeBeforePrint);
    V->lObservacoes = MemoEmpilhado(*V->rlbRodape, QStringLiteral("lObservacoes"), fonte);
    V->lTitLei12741 = MemoEmpilhado(*V->rlbRodape, QStringLiteral("lTitLei12741"), fonte);
    // Right-aligned. The fixed text is replaced for each print by lSistemaBeforePrint.
    V->lSistema = MemoEmpilhado(*V->rlbRodape, QStringLiteral("lSistema"), Fonte(8, true, true), raRight);
    V->lSistema->Text = kSistemaDesenho;
    V->lSistema->OnBeforePrint = [this](TRptElement &e) { lSistemaBeforePrint(e); };
    // Docked at the top, its height, EspacoFinal pixels set for each print, leaves blank paper
    // after the footer.
    V->pGapEspacofinalVenda = V->rlbRodape->Add(ekPanel, QStringLiteral("pGapEspacofinalVenda"));
    V->pGapEspacofinalVenda->Dock = dkTop;
}

void TPdvNFeDANFCeBandFr::ConstruirCancelamento()
{
    TRptReport &r = *FrlCancelamento;
    r.Name = QStringLiteral("rlCancelamento");
    r.PaperHeight = 400;
    r.RecordCount = 1;
    r.OnBeforePrint = [this](TRptReport &) { rlCancelamentoBeforePrint(); };
    // oito is the bold 8-pixel font used for the small titles and the protocol line.
    const TRptFont fonte = Fonte(9), negrito = Fonte(9, true), oito = Fonte(8, true);

    TRptReport &cab = *r.AddSubDetail(QStringLiteral("RLSubDetail3"));
    cab.RecordCount = 1;
    TRptBand *b11 = Banda(cab, btDetail, QStringLiteral("RLBand11"));
    // An image element with no picture set, docked at the top of the band.
    TRptElement *semFigura = b11->Add(ekImage, QStringLiteral("RLImage1"));
    semFigura->Dock = dkTop;
    C->lNomeFantasiaCanc = MemoEmpilhado(*b11, QStringLiteral("lNomeFantasiaCanc"), Fonte(15, true));
    C->lRazaoSocialCanc = MemoEmpilhado(*b11, QStringLiteral("lRazaoSocialCanc"), fonte);
    C->lEmitCNPJ_IE_IM_Camc = MemoEmpilhado(*b11, QStringLiteral("lEmitCNPJ_IE_IM_Camc"), fonte);
    C->lEnderecoCanc = MemoEmpilhado(*b11, QStringLiteral("lEnderecoCanc"), fonte);
    Linha(*b11, Px(6));
    TRptBand *b10 = Banda(cab, btDetail, QStringLiteral("RLBand10"));
    // Three fixed title lines in unnamed memos. Nothing changes them after they are built.
    for (const char *t : {"DANFE NFC-e - Documento Auxiliar", "da Nota Fiscal Eletrônica para Consumidor Final",
                          "DOCUMENTO CANCELADO"})
        MemoEmpilhado(*b10, QString(), Fonte(11, true))->Text = QString::fromUtf8(t);
    C->RLBand12 = Banda(cab, btDetail, QStringLiteral("RLBand12"));
    Linha(*C->RLBand12, Px(6));
    // This band holds only a rule and is hidden whenever fResumido is set.
    C->RLBand12->OnBeforePrint = [this](TRptBand &band) { band.Visible = !fResumido; };

    C->rlbMensagemContribuinteCanc = Banda(r, btSummary, QStringLiteral("rlbMensagemContribuinteCanc"));
    C->rlbMensagemContribuinteCanc->OnBeforePrint = [this](TRptBand &band) { rlbMensagemContribuinteCancBeforePrint(band); };
    Linha(*C->rlbMensagemContribuinteCanc, Px(6));
    // An unnamed fixed title above the observations.
    MemoEmpilhado(*C->rlbMensagemContribuinteCanc, QString(), oito)->Text =
        QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE");
    C->lObservacoesCanc = MemoEmpilhado(*C->rlbMensagemContribuinteCanc, QStringLiteral("lObservacoesCanc"), fonte);

    TRptBand *consumidor = Banda(r, btSummary, QStringLiteral("rlbConsumidorCanc"));
    consumidor->OnBeforePrint = [this](TRptBand &band) { rlbConsumidorCancBeforePrint(band); };
    Linha(*consumidor, Px(6));
    MemoEmpilhado(*consumidor, QString(), negrito)->Text = QStringLiteral("CONSUMIDOR");
    C->lCPF_CNPJ_ID_Canc = MemoEmpilhado(*consumidor, QStringLiteral("lCPF_CNPJ_ID_Canc"), fonte);
    C->lEnderecoConsumidorCanc = MemoEmpilhado(*consumidor, QStringLiteral("lEnderecoConsumidorCanc"), fonte);

    TRptBand *fiscal = Banda(r, btSummary, QStringLiteral("rlbMensagemFiscalCanc"));
    fiscal->OnBeforePrint = [this](TRptBand &band) { rlbMensagemFiscalCancBeforePrint(band); };
    Linha(*fiscal, Px(6));
    C->lMensagemFiscalCanc = MemoEmpilhado(*fiscal, QStringLiteral("lMensagemFiscalCanc"), oito);
    C->lNumeroSerieCanc = MemoEmpilhado(*fiscal, QStringLiteral("lNumeroSerieCanc"), fonte);
    C->lEmissaoViaCanc = MemoEmpilhado(*fiscal, QStringLiteral("lEmissaoViaCanc"), fonte);
    Linha(*fiscal, Px(6));
    C->lTitConsulteChaveCanc = MemoEmpilhado(*fiscal, QStringLiteral("lTitConsulteChaveCanc"), fonte);
    MemoEmpilhado(*fiscal, QString(), fonte)->Text = QStringLiteral("CHAVE DE ACESSO");
    C->lChaveDeAcessoCanc = MemoEmpilhado(*fiscal, QStringLiteral("lChaveDeAcessoCanc"), fonte);
    C->lCanceladaCanc = MemoEmpilhado(*fiscal, QStringLiteral("lCanceladaCanc"), fonte);
    C->rllFisco = MemoEmpilhado(*fiscal, QStringLiteral("rllFisco"), fonte);

    // No callback: its QR picture and protocol are filled by the report set-up, and lSistemaCanc
    // by its own callback.
    TRptBand *rodape = Banda(r, btSummary, QStringLiteral("rlbRodapeCanc"));
    Linha(*rodape, Px(6));
    MemoEmpilhado(*rodape, QString(), fonte)->Text = QStringLiteral("Consulta via leitor de QR Code");
    C->imgQRCodeCanc = Imagem(*rodape, QStringLiteral("imgQRCodeCanc"), Px(137));
    C->lProtocoloCanc = MemoEmpilhado(*rodape, QStringLiteral("lProtocoloCanc"), oito);
    C->lSistemaCanc = MemoEmpilhado(*rodape, QStringLiteral("lSistemaCanc"), Fonte(8, true, true), raRight);
    C->lSistemaCanc->Text = kSistemaDesenho;
    C->lSistemaCanc->OnBeforePrint = [this](TRptElement &e) { lSistemaBeforePrint(e); };
    C->pGapEspacofinalCancelamento = rodape->Add(ekPanel, QStringLiteral("pGapEspacofinalCancelamento"));
    C->pGapEspacofinalCancelamento->Dock = dkTop;
}

// ---------------------------------------------------------------- shared pieces

TNFe &TPdvNFeDANFCeBandFr::NFe() const
{
    // Every set-up and callback goes through this accessor. Printing before a document is selected
    // throws EPdvNFeException.
    if (!fPdvNFeDANFCeBand.FpNFe)
        throw EPdvNFeException(QStringLiteral("Componente PdvNFe não atribuído"));
    return *fPdvNFeDANFCeBand.FpNFe;
}

double TPdvNFeDANFCeBandFr::LarguraBanda(const TRptReport &r)
{
    // Paper width minus both margins, never under 10. An 80-wide paper with margins of 4 gives 72.
    // Margins wider than the paper give 10.
    return std::max(10.0, r.PaperWidth - r.MarginLeft - r.MarginRight);
}

QString TPdvNFeDANFCeBandFr::LinhaComDescricaoAjustada(const QString &linha, const QString &descricao,
                                                      const TRptElement &memo) const
{
    // The target is the memo's width in pixels less 40. A memo 40 pixels wide or narrower gets an
    // empty line.
    const double alvo = RptMmToPx(memo.Width) - 40;
    if (alvo <= 0)
        return QString();
    const QString desc = descricao.trimmed();
    // Each added character widens the line, so the loop ends; the bound only guards a font without widths.
    for (int n = 10; n < 10000; ++n) {
        QString l = linha;
        l.replace(QStringLiteral("[DesProd]"), CompletarDireita(desc, n));
        if (RptMmToPx(RptTextWidth(memo.Font, l)) >= alvo)
            return l;
    }
    return linha;
}

// ---------------------------------------------------------------- rlVenda: set-up

void TPdvNFeDANFCeBandFr::rlVendaBeforePrint()
{
    const TPdvNFeDANFCeBand &cfg = fPdvNFeDANFCeBand;
    const TNFe &nfe = NFe();
    // Items and payments start from the first record.
    fNumItem = 0;
    fNumPagto = 0;
    V->pGapEspacofinalVenda->Height = Px(cfg.EspacoFinal);
    // The record counts come from the document, as the OnDataRecord callbacks' end test does.
    V->rlsbDetItem->RecordCount = nfe.Det->Count();
    V->rlsbPagamentos->RecordCount = nfe.pag->Count();

    const TRptFont fonteItem = FonteItem();
    // The item font is read from the component at print time. The item and adjustment elements get
    // it, and their heights follow its line height.
    for (TRptElement *e : {V->mLinhaItem, V->mLinhaTotalItem, V->lTotalItem, V->lTitDesconto, V->lDesconto,
                           V->lTitDescLiquido, V->lDescLiquido, V->lTitAcrescimo, V->lAcrescimo, V->lTitOutroLiquido,
                           V->lOutroLiquido}) {
        e->Font = fonteItem;
        e->Height = RptLineHeight(fonteItem);
    }
    // The second row, quantity and price with the total, starts one item-line height below the
    // top.
    V->mLinhaTotalItem->Top = V->lTotalItem->Top = V->mLinhaItem->Height;
    const bool umaLinha = cfg.ImprimeEmUmaLinha();
    // In the one-line layout everything is in mLinhaItem, so the second-row elements are hidden.
    V->mLinhaTotalItem->Visible = !umaLinha;
    V->lTotalItem->Visible = !umaLinha;
    // The widths depend on the paper and margins that Imprimir set on the report before this
    // set-up runs.
    AjustarLarguras();

    V->lNomeFantasia->Visible = cfg.ImprimeNomeFantasia;
    V->lNomeFantasia->Text = nfe.Emit->xFant;
    V->lRazaoSocial->Text = QStringLiteral("CNPJ: ") + MascararCNPJ(nfe.Emit->CNPJCPF) + QLatin1Char(' ') + nfe.Emit->xNome;
    V->lEndereco->Text = TextoEnderecoEmitente(nfe);
    // Logo, QR code and consumer come after the widths, since they read the sub-detail and band
    // widths.
    AjustarLogo();
    AjustarQRCode();
    PreencherConsumidor();
}

// Everything that is not stacked takes its place from the band's width.
void TPdvNFeDANFCeBandFr::AjustarLarguras()
{
    // w is the whole band; ws is the sub-detail's width, placed at the 2 mm margin x.
    const double w = LarguraBanda();
    const double ws = LarguraSubDetalhe();
    const double x = kMargemSubDetalhe;
    V->lLegenda->Left = x;
    V->lLegenda->Width = ws;
    V->mLinhaItem->Left = x;
    V->mLinhaItem->Width = ws;
    V->mLinhaTotalItem->Left = x;
    // The total's label takes the last 44 pixels of the sub-detail. The quantity-and-price memo
    // stops short of them.
    V->mLinhaTotalItem->Width = ws - Px(44);
    V->lTotalItem->Left = x + ws - Px(44);
    V->lTotalItem->Width = Px(44);
    V->lTotalItem->AutoSize = true;

    // Titles at the left, values right-aligned against the right edge (a longer value grows leftwards).
    auto colunas = [&](TRptElement *titulo, TRptElement *valor, double larguraValor) {
        titulo->Left = x;
        titulo->Width = ws - larguraValor;
        valor->Left = x + ws - larguraValor;
        valor->Width = larguraValor;
    };
    colunas(V->lTitDesconto, V->lDesconto, Px(54));
    colunas(V->lTitDescLiquido, V->lDescLiquido, Px(54));
    colunas(V->lTitFrete, V->lFrete, Px(64));
    colunas(V->lTitFreteLiquido, V->lFreteLiquido, Px(64));
    colunas(V->lTitAcrescimo, V->lAcrescimo, Px(64));
    colunas(V->lTitOutroLiquido, V->lOutroLiquido, Px(64));
    // Each totals row has its value in the last 44 pixels, as the item total does.
    for (auto [t, v] : {std::pair{V->lTitQtdItens, V->lQtdItens}, {V->lTitTotal, V->lTotal},
                        {V->lTitTotalDesconto, V->lTotalDesconto}, {V->lTitTotalFrete, V->lTotalFrete},
                        {V->lTitTotalAcrescimo, V->lTotalAcrescimo}, {V->lTitTotalAPagar, V->lTotalAPagar},
                        {V->lTitFormaPagto, V->lTitValorPago}, {V->lMeioPagamento, V->lValorPagamento},
                        {V->lTitTroco, V->lTroco}})
        colunas(t, v, Px(44));
    // A payment's description may be long: it wraps short of the widest value.
    V->lMeioPagamento->Width = ws - Px(64);

    // The side texts take the band's width beyond the 144-pixel QR panel.
    V->pDadosLateral->Width = w - Px(144);
}

void TPdvNFeDANFCeBandFr::AjustarLogo()
{
    const TPdvNFeDANFCeBand &cfg = fPdvNFeDANFCeBand;
    const double ws = LarguraSubDetalhe();
    TRptElement &pLogo = *V->pLogo;
    TRptElement &img = *V->imgLogo;
    // The logo panel shows only when CarregarLogo loads the picture. Texts are centred unless a
    // side logo moves them.
    pLogo.Visible = TDFeReportBand::CarregarLogo(img, cfg.Logo);
    V->pCliche->Left = kMargemSubDetalhe;
    V->pCliche->Top = 0;
    V->pCliche->Width = ws;
    for (TRptElement *e : {V->lNomeFantasia, V->lRazaoSocial, V->lEndereco})
        e->Alignment = raCenter;
    // With no logo, the emitter's texts span the sub-detail from its top.
    if (!pLogo.Visible)
        return;
    // The configured logo size is in pixels.
    double largura = Px(cfg.TamanhoLogoWidth), altura = Px(cfg.TamanhoLogoHeight);
    pLogo.Top = 0;
    pLogo.Left = kMargemSubDetalhe;
    img.Left = img.Top = 0;
    img.PictureFit = pfScale;
    img.PictureCenter = true;
    if (cfg.ImprimeLogoLateral) {
        // Beside the texts, a picture that sizes itself brings its own size (its pixels as screen pixels).
        if (cfg.ExpandeLogoMarca) {
            largura = Px(img.Picture.width());
            altura = Px(img.Picture.height());
        }
        // The logo never takes more than half the roll, so the emitter's texts keep room beside it.
        largura = std::min(largura, ws / 2);
        pLogo.Width = img.Width = largura;
        pLogo.Height = img.Height = altura;
        V->pCliche->Left = kMargemSubDetalhe + largura;
        V->pCliche->Width = ws - largura;
        for (TRptElement *e : {V->lNomeFantasia, V->lRazaoSocial, V->lEndereco})
            e->Alignment = raLeft;
    } else {
        // Above the texts the picture spans the header, scaled into the logo's height.
        pLogo.Width = img.Width = ws;
        pLogo.Height = img.Height = altura;
        // The texts start below the logo.
        V->pCliche->Top = altura;
    }
}

void TPdvNFeDANFCeBandFr::AjustarQRCode()
{
    const bool lateral = fPdvNFeDANFCeBand.ImprimeQRCodeLateral;
    // The side layout repeats the consumer data beside its QR code, so the separate consumer and
    // QR bands are hidden.
    V->rlbConsumidor->Visible = !lateral;
    V->rlbQRCode->Visible = !lateral;
    V->rlbQRLateral->Visible = lateral;
    QImage qr;
    // The QR code is painted once and goes only to the image of the layout in use.
    PintarQRCode(fPdvNFeDANFCeBand.TextoQRCode(NFe()), qr, qrUTF8NoBOM);
    (lateral ? V->imgQRCodeLateral : V->imgQRCode)->Picture = qr;
    // The centred QR image spans the band, whichever layout is in use.
    V->imgQRCode->Width = LarguraBanda();
}

void TPdvNFeDANFCeBandFr::PreencherConsumidor()
{
    const TNFe &nfe = NFe();
    const bool lateral = fPdvNFeDANFCeBand.ImprimeQRCodeLateral;
    // Each text goes to the element of the layout in use. The other layout's elements stay as they
    // were, in hidden bands.
    TRptElement *consumidor = lateral ? V->lConsumidor1 : V->lConsumidor;
    TRptElement *nome = lateral ? V->lNomeConsumidor1 : V->lNomeConsumidor;
    TRptElement *endereco = lateral ? V->lEnderecoConsumidor1 : V->lEnderecoConsumidor;
    TRptElement *protocolo = lateral ? V->lProtocolo1 : V->lProtocolo;
    TRptElement *data = lateral ? V->lDataAutorizacao1 : V->lDataAutorizacao;

    if (!ConsumidorIdentificado(nfe)) {
        consumidor->Text = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
        nome->Visible = false;
    } else {
        // A foreign id takes precedence over the CNPJ/CPF.
        consumidor->Text = !nfe.Dest->idEstrangeiro.isEmpty()
                               ? QStringLiteral("CONSUMIDOR Id. Estrangeiro: ") + nfe.Dest->idEstrangeiro
                               : TextoDocumentoConsumidor(nfe);
        nome->Text = nfe.Dest->xNome;
        nome->Visible = !nfe.Dest->xNome.trimmed().isEmpty();
    }
    endereco->Text = TextoEnderecoConsumidor(nfe);
    endereco->Visible = !endereco->Text.trimmed().isEmpty();

    // With no protocol, the protocol and date are emptied and hidden. With a protocol, the date
    // still hides when dhRecbto is 0.
    const QString nProt = nfe.procNFe->nProt.trimmed();
    if (nProt.isEmpty()) {
        protocolo->Text.clear();
        data->Text.clear();
        protocolo->Visible = data->Visible = false;
    } else {
        protocolo->Text = QStringLiteral("Protocolo de Autorização: ") + nfe.procNFe->nProt;
        protocolo->Visible = true;
        data->Text = QStringLiteral("Data de Autorização ") + DataHoraPadrao(nfe.procNFe->dhRecbto);
        data->Visible = nfe.procNFe->dhRecbto != 0;
    }
}

// ---------------------------------------------------------------- rlVenda: header

void TPdvNFeDANFCeBandFr::rlbMsgContingenciaBeforePrint(TRptBand &band)
{
    const TNFe &nfe = NFe();
    // Shown for non-normal emission or homologation. Hidden again below if no line applies.
    band.Visible = nfe.Ide->tpEmis != teNormal || nfe.Ide->tpAmb == taHomologacao;
    TRptElement &m = *V->mMsgContingencia;
    m.Clear();
    if (nfe.Ide->tpAmb == taHomologacao) {
        m.AddLine(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"));
        m.AddLine(QStringLiteral("SEM VALOR FISCAL"));
    }
    // Contingency lines print only while the document has no protocol.
    if (nfe.Ide->tpEmis != teNormal && nfe.procNFe->nProt.isEmpty()) {
        m.AddLine(QStringLiteral("EMITIDA EM CONTINGÊNCIA"));
        m.AddLine(QStringLiteral("Pendente de Autorização"));
    }
    // A contingency receipt authorised since, in production, has no line to show: no empty grey bar.
    if (m.Text.isEmpty())
        band.Visible = false;
}

void TPdvNFeDANFCeBandFr::rlbLegendaBeforePrint(TRptBand &band)
{
    band.Visible = !fResumido;
    TRptElement &l = *V->lLegenda;
    // The '|'-separated headings and the label's width in pixels less 10 go to
    // EspacejarTextoGrafico, which lays the columns out across the label.
    l.Text = TDFeReportBand::EspacejarTextoGrafico(QStringLiteral("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total"),
                                                   int(RptMmToPx(l.Width)) - 10, l.Font);
}

// ---------------------------------------------------------------- rlVenda: items

void TPdvNFeDANFCeBandFr::rlbDetItemBeforePrint(TRptBand &band)
{
    band.Visible = !fResumido;
    // In the summarised receipt no item line is filled or shown.
    if (fResumido)
        return;
    const TPdvNFeDANFCeBand &cfg = fPdvNFeDANFCeBand;
    const TNFe &nfe = NFe();
    const TProd &p = *nfe.Det->Items(fNumItem)->Prod;
    TRptElement &linha = *V->mLinhaItem;
    TRptElement &totalLinha = *V->mLinhaTotalItem;
    // The same elements serve every item, so the last item's texts must go.
    linha.Clear();
    totalLinha.Clear();
    V->lTotalItem->Text.clear();

    // The item number is padded to three digits: item 7 prints "007".
    const QString numero = CompletarEsquerda(QString::number(p.nItem), 3, QLatin1Char('0'));
    const QString codigo = cfg.ManterCodigo(p.cEAN, p.cProd);
    const QString quantidade = cfg.FormatarQuantidade(p.qCom.ToDouble(), false);
    const QString unidade = p.uCom.trimmed();
    const QString unitario = cfg.FormatarValorUnitario(p.vUnCom);
    const QString total = Valor(p.vProd);

    // Everything on one line with the description padded to fill it. The early return leaves the
    // second row empty, and the set-up keeps it hidden.
    if (cfg.ImprimeEmUmaLinha()) {
        linha.Text = LinhaComDescricaoAjustada(numero + QLatin1Char(' ') + codigo + QStringLiteral(" [DesProd] ") + quantidade +
                                                   QLatin1Char(' ') + unidade + QStringLiteral(" X ") + unitario +
                                                   QLatin1Char(' ') + total,
                                               p.xProd, linha);
        return;
    }
    // Two lines: the padded description on the first row. Otherwise the full description, with any
    // additional product text appended.
    if (cfg.ImprimeEmDuasLinhas()) {
        linha.Text = LinhaComDescricaoAjustada(numero + QLatin1Char(' ') + codigo + QStringLiteral(" [DesProd]"), p.xProd, linha);
    } else {
        QString texto = numero + QLatin1Char(' ') + codigo + QLatin1Char(' ') + p.xProd.trimmed();
        const QString adicional = cfg.ManterinfAdProd(nfe, fNumItem);
        if (!adicional.trimmed().isEmpty())
            texto += adicional;
        linha.Text = texto;
    }
    // Quantity, unit and unit price are spread over the second-row memo. The total goes in its own
    // label.
    totalLinha.Text = TDFeReportBand::EspacejarTextoGrafico(quantidade + QLatin1Char('|') + unidade + QStringLiteral(" X ") +
                                                                unitario + QLatin1Char('|'),
                                                            int(RptMmToPx(totalLinha.Width)) - 10, totalLinha.Font);
    V->lTotalItem->Text = total;
    // The total's top moves down by whole memo lines. A result of 2 with a 3 mm line puts it 6 mm
    // below the memo's top.
    V->lTotalItem->Top = totalLinha.Top + LinhasAcimaDoTotal(totalLinha, *V->lTotalItem) * RptLineHeight(totalLinha.Font);
}

void TPdvNFeDANFCeBandFr::rlbDescItemBeforePrint(TRptBand &band)
{
    const TProd &p = *NFe().Det->Items(fNumItem)->Prod;
    // Shown only with item lines printed, the per-item option on, and a positive discount.
    band.Visible = !fResumido && fPdvNFeDANFCeBand.ImprimeDescAcrescItem && p.vDesc > Currency();
    if (!band.Visible)
        return;
    V->lDesconto->Text = Valor(QStringLiteral("-,0.00"), p.vDesc);
    // The net line prints here only when no freight, insurance or other charge follows, since the
    // later band shows the net. For vProd 100 and vDesc 10 it shows 90 on a 24-pixel band.
    // Otherwise the band is one 12-pixel row.
    const bool liquido = !(p.vFrete + p.vSeg + p.vOutro > Currency());
    V->lTitDescLiquido->Visible = V->lDescLiquido->Visible = liquido;
    V->lDescLiquido->Text = Valor(p.vProd - p.vDesc);
    band.Height = Px(liquido ? 24 : 12);
}

void TPdvNFeDANFCeBandFr::rlbFreteItemBeforePrint(TRptBand &band)
{
    const TProd &p = *NFe().Det->Items(fNumItem)->Prod;
    band.Visible = !fResumido && fPdvNFeDANFCeBand.ImprimeDescAcrescItem && p.vFrete > Currency();
    if (!band.Visible)
        return;
    V->lFrete->Text = Valor(QStringLiteral("+,0.00"), p.vFrete);
    // The net line appears only when no insurance or other charge follows. Net is vProd + vFrete −
    // vDesc: 100 + 5 − 10 = 95.
    const bool liquido = !(p.vSeg + p.vOutro > Currency());
    V->lTitFreteLiquido->Visible = V->lFreteLiquido->Visible = liquido;
    V->lFreteLiquido->Text = Valor(p.vProd + p.vFrete - p.vDesc);
    band.Height = Px(liquido ? 24 : 12);
}

void TPdvNFeDANFCeBandFr::rlbOutroItemBeforePrint(TRptBand &band)
{
    const TProd &p = *NFe().Det->Items(fNumItem)->Prod;
    const Currency outros = p.vSeg + p.vOutro;
    band.Visible = !fResumido && fPdvNFeDANFCeBand.ImprimeDescAcrescItem && outros > Currency();
    if (!band.Visible)
        return;
    V->lAcrescimo->Text = Valor(QStringLiteral("+,0.00"), outros);
    // The last adjustment always shows the full net. For vProd 100, vDesc 10, vFrete 5, vSeg 2 and
    // vOutro 3, that is 5 + 5 + 100 − 10 = 100.
    V->lOutroLiquido->Text = Valor(outros + p.vFrete + p.vProd - p.vDesc);
}

void TPdvNFeDANFCeBandFr::rlbGapBeforePrint(TRptBand &band) { band.Visible = !fResumido; }

// ---------------------------------------------------------------- rlVenda: totals and payments

void TPdvNFeDANFCeBandFr::rlbTotalBeforePrint(TRptBand &)
{
    const TNFe &nfe = NFe();
    // The item count is padded to three digits. The total is products plus services.
    V->lQtdItens->Text = CompletarEsquerda(QString::number(nfe.Det->Count()), 3, QLatin1Char('0'));
    V->lTotal->Text = Valor(nfe.Total->ICMSTot->vProd + nfe.Total->ISSQNtot->vServ);
}

void TPdvNFeDANFCeBandFr::rlbTotalDescontoBeforePrint(TRptBand &band)
{
    const TICMSTot &t = *NFe().Total->ICMSTot;
    // The totals adjustment bands hide at zero, though their text is still set.
    band.Visible = t.vDesc > Currency();
    V->lTotalDesconto->Text = QLatin1Char('-') + Valor(t.vDesc);
}

void TPdvNFeDANFCeBandFr::rlbTotalFreteBeforePrint(TRptBand &band)
{
    const TICMSTot &t = *NFe().Total->ICMSTot;
    band.Visible = t.vFrete > Currency();
    V->lTotalFrete->Text = QLatin1Char('+') + Valor(t.vFrete);
}

void TPdvNFeDANFCeBandFr::rlbTotalAcrescimoBeforePrint(TRptBand &band)
{
    const TICMSTot &t = *NFe().Total->ICMSTot;
    band.Visible = t.vSeg + t.vOutro > Currency();
    V->lTotalAcrescimo->Text = QLatin1Char('+') + Valor(t.vSeg + t.vOutro);
}

void TPdvNFeDANFCeBandFr::rlbTotalAPagarBeforePrint(TRptBand &band)
{
    const TICMSTot &t = *NFe().Total->ICMSTot;
    // The amount to pay shows only when a discount or any added charge changed the total.
    band.Visible = t.vFrete + t.vSeg + t.vOutro > Currency() || t.vDesc > Currency();
    V->lTotalAPagar->Text = Valor(t.vNF);
}

void TPdvNFeDANFCeBandFr::rlbPagamentoBeforePrint(TRptBand &band)
{
    const TpagCollection &pag = *NFe().pag;
    // Hidden if called past the last payment.
    band.Visible = fNumPagto < pag.Count();
    if (!band.Visible)
        return;
    const TpagCollectionItem &p = *pag.Items(fNumPagto);
    V->lMeioPagamento->Text = fPdvNFeDANFCeBand.ManterDescricaoPagamentos(p);
    V->lValorPagamento->Text = Valor(p.vPag);
}

void TPdvNFeDANFCeBandFr::rlbTrocoBeforePrint(TRptBand &band)
{
    // Change from the document, or the component's vTroco when the document has none.
    Currency troco = NFe().pag->vTroco;
    if (troco == Currency())
        troco = fPdvNFeDANFCeBand.vTroco;
    band.Visible = troco > Currency();
    V->lTroco->Text = Valor(troco);
}

// ---------------------------------------------------------------- rlVenda: key, consumer, fiscal messages

void TPdvNFeDANFCeBandFr::rlbChaveDeAcessoBeforePrint(TRptBand &)
{
    const TPdvNFeDANFCeBand &cfg = fPdvNFeDANFCeBand;
    const TNFe &nfe = NFe();
    // The copy text ("Via Consumidor" or "Via Empresa") is added only while the document has no
    // protocol.
    const bool semProtocolo = nfe.procNFe->nProt.isEmpty();
    const QString via = semProtocolo ? QStringLiteral(" Via ") + (cfg.ViaConsumidor ? QStringLiteral("Consumidor")
                                                                                   : QStringLiteral("Empresa"))
                                     : QString();
    const bool lateral = cfg.ImprimeQRCodeLateral;

    TRptElement &contingencia = lateral ? *V->lContingencia1 : *V->lContingencia;
    TRptElement &mensagem = lateral ? *V->lMensagemFiscal1 : *V->lMensagemFiscal;
    // The memos of the other layout stay empty and take no room.
    for (TRptElement *outro : {lateral ? V->lContingencia : V->lContingencia1, lateral ? V->lMensagemFiscal : V->lMensagemFiscal1})
        outro->Visible = false;
    contingencia.Clear();
    mensagem.Clear();
    if (nfe.Ide->tpAmb == taHomologacao) {
        mensagem.AddLine(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"));
        mensagem.AddLine(QStringLiteral("SEM VALOR FISCAL"));
    }
    // The authority's message is always added. Visibility below tests the trimmed text, so an
    // empty message hides the memo.
    mensagem.AddLine(nfe.procNFe->xMsg);
    if (nfe.Ide->tpEmis != teNormal && semProtocolo) {
        contingencia.AddLine(QStringLiteral("EMITIDA EM CONTINGÊNCIA"));
        contingencia.AddLine(QStringLiteral("Pendente de Autorização"));
    }
    contingencia.Visible = !contingencia.Text.trimmed().isEmpty();
    mensagem.Visible = !mensagem.Text.trimmed().isEmpty();

    const QString numero = QStringLiteral("NFC-e nº ") + Digitos(nfe.Ide->nNF, 9) + QLatin1Char(' ');
    const QString serie = QStringLiteral("Série ") + Digitos(nfe.Ide->serie, 3) + QLatin1Char(' ');
    const QString emissao = DataHoraPadrao(nfe.Ide->dEmi);
    if (lateral) {
        // Line by line; without a copy text the date is the last line, with no blank line after it.
        QStringList linhas{numero, serie, emissao};
        if (!via.isEmpty())
            linhas << via;
        V->lNumeroSerie1->SetLines(linhas);
    } else
        V->lNumeroSerie->Text = numero + serie + emissao + via;

    V->lTitConsulteChave->Text = QStringLiteral("Consulte pela Chave de Acesso em");
    V->lURLConsulta->Text = fPdvNFeDANFCeBand.URLConsultaNFCe(NFe());
    V->lURLConsulta->Width = LarguraBanda();
    V->lURLConsulta->Font = Fonte(13);
    // DiminuirFonteSeNecessario may reduce the 13-pixel font so the address fits the width set
    // just above. The height then follows the resulting font.
    TDFeReportBand::DiminuirFonteSeNecessario(*V->lURLConsulta, 5);
    V->lURLConsulta->Height = RptLineHeight(V->lURLConsulta->Font);

    // The not-sent notice applies only in normal emission. Otherwise the key is shown.
    MostrarChaveOuNaoEnviada(*V->lChaveDeAcesso, nfe.infNFe->ID, nfe.Ide->tpEmis == teNormal && NaoEnviada(nfe));
    V->lCancelada->Visible = cfg.Cancelada;
    V->lCancelada->Text = QStringLiteral("NFC-e CANCELADA");
}

void TPdvNFeDANFCeBandFr::rlbQRLateralBeforePrint(TRptBand &band)
{
    // The band is as tall as the visible side texts, each measured at the panel's width, but never
    // shorter than the QR panel.
    double textos = 0;
    const double largura = V->pDadosLateral->Width;
    for (const TRptElement *e : {V->lConsumidor1, V->lNomeConsumidor1, V->lEnderecoConsumidor1, V->lNumeroSerie1,
                                 V->lProtocolo1, V->lDataAutorizacao1, V->lMensagemFiscal1, V->lContingencia1})
        if (e->Visible)
            textos += AlturaTexto(*e, largura);
    band.Height = std::max(V->pQRLateral->Height, textos);
}

// ---------------------------------------------------------------- rlVenda: footer

void TPdvNFeDANFCeBandFr::rlbRodapeBeforePrint(TRptBand &)
{
    const TPdvNFeDANFCeBand &cfg = fPdvNFeDANFCeBand;
    const TNFe &nfe = NFe();
    QString tributos;
    const Currency soma = cfg.vTribFed + cfg.vTribEst + cfg.vTribMun;
    // Separate federal, state and municipal amounts print when so configured and their sum is
    // positive. For example 1 + 2 + 0 gives a total of 3. Otherwise the document's vTotTrib
    // prints, unless taxes are turned off.
    if (cfg.ImprimeTributos == trbSeparadamente && soma > Currency())
        tributos = QStringLiteral("Tributos Incidentes Lei Federal 12.741/12 - Total R$ %1 Federal R$ %2 Estadual R$ %3 "
                                  "Municipal R$ %4")
                       .arg(Valor(soma), Valor(cfg.vTribFed), Valor(cfg.vTribEst), Valor(cfg.vTribMun));
    else if (cfg.ImprimeTributos != trbNenhum && nfe.Total->ICMSTot->vTotTrib > Currency())
        tributos = QStringLiteral("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ ") + Valor(nfe.Total->ICMSTot->vTotTrib);
    V->lTitLei12741->Text = tributos;
    V->lTitLei12741->Visible = !tributos.isEmpty();

    QStringList observacoes;
    // Contributor fields print as "campo: texto", with ';' breaking lines.
    if (cfg.ImprimeInfContr)
        for (const auto &obs : *nfe.InfAdic->obsCont)
            observacoes << QuebrarEmLinhas(obs.xCampo + QStringLiteral(": ") + obs.xTexto);
    if (!nfe.InfAdic->infCpl.isEmpty())
        observacoes << QuebrarEmLinhas(nfe.InfAdic->infCpl);
    V->lObservacoes->SetLines(observacoes);
    V->lObservacoes->Visible = !observacoes.isEmpty();
}

void TPdvNFeDANFCeBandFr::lSistemaBeforePrint(TRptElement &e)
{
    const QString &sistema = fPdvNFeDANFCeBand.Sistema;
    // The configured name is followed by 8 blanks. Right-aligned, the blanks push it in from the
    // edge.
    e.Text = sistema.isEmpty() ? kSistemaDesenho : sistema + QString(8, QLatin1Char(' '));
}

// ---------------------------------------------------------------- rlCancelamento

void TPdvNFeDANFCeBandFr::rlCancelamentoBeforePrint()
{
    const TPdvNFeDANFCeBand &cfg = fPdvNFeDANFCeBand;
    const TNFe &nfe = NFe();
    fNumItem = 0;
    fNumPagto = 0;
    C->pGapEspacofinalCancelamento->Height = Px(cfg.EspacoFinal);
    C->lNomeFantasiaCanc->Text = nfe.Emit->xFant;
    C->lNomeFantasiaCanc->Visible = !nfe.Emit->xFant.isEmpty();
    C->lRazaoSocialCanc->Text = nfe.Emit->xNome;
    // The raw CNPJ, with IE and IM appended only when present.
    QString cnpj = QStringLiteral("CNPJ:") + nfe.Emit->CNPJCPF;
    if (!nfe.Emit->IE.isEmpty())
        cnpj += QStringLiteral(" IE:") + nfe.Emit->IE;
    if (!nfe.Emit->IM.isEmpty())
        cnpj += QStringLiteral(" IM:") + nfe.Emit->IM;
    C->lEmitCNPJ_IE_IM_Camc->Text = cnpj;
    C->lEnderecoCanc->Text = TextoEnderecoEmitente(nfe);
    QImage qr;
    PintarQRCode(fPdvNFeDANFCeBand.TextoQRCode(NFe()), qr, qrUTF8NoBOM);
    C->imgQRCodeCanc->Picture = qr;
    // The QR image spans the cancellation report's band.
    C->imgQRCodeCanc->Width = LarguraBanda(*FrlCancelamento);
    C->lProtocoloCanc->Text = QStringLiteral("Protocolo de Autorização: ") + nfe.procNFe->nProt + QLatin1Char(' ') +
                              DataHoraPadrao(nfe.procNFe->dhRecbto);
}

void TPdvNFeDANFCeBandFr::rlbMensagemContribuinteCancBeforePrint(TRptBand &band)
{
    const QString &infCpl = NFe().InfAdic->infCpl;
    // With no complementary information the whole contributor area is hidden.
    band.Visible = !infCpl.isEmpty();
    C->lObservacoesCanc->Text = QuebrarEmLinhas(infCpl);
}

void TPdvNFeDANFCeBandFr::rlbConsumidorCancBeforePrint(TRptBand &)
{
    const TNFe &nfe = NFe();
    QString texto;
    if (!ConsumidorIdentificado(nfe))
        texto = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
    else if (!nfe.Dest->idEstrangeiro.isEmpty())
        texto = QStringLiteral("CONSUMIDOR ID Estrangeiro: ") + nfe.Dest->idEstrangeiro + QLatin1Char(' ') + nfe.Dest->xNome;
    else
        texto = TextoDocumentoConsumidor(nfe) + QStringLiteral("\r\n ") + nfe.Dest->xNome;
    C->lCPF_CNPJ_ID_Canc->Text = texto;
    C->lEnderecoConsumidorCanc->Text = TextoEnderecoConsumidor(nfe);
}

void TPdvNFeDANFCeBandFr::rlbMensagemFiscalCancBeforePrint(TRptBand &)
{
    const TPdvNFeDANFCeBand &cfg = fPdvNFeDANFCeBand;
    const TNFe &nfe = NFe();
    QString mensagem;
    // Homologation takes precedence over contingency. Only one message prints.
    if (nfe.Ide->tpAmb == taHomologacao)
        mensagem = QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
    else if (nfe.Ide->tpEmis != teNormal)
        mensagem = QStringLiteral("EMITIDA EM CONTINGÊNCIA");
    C->lMensagemFiscalCanc->Text = mensagem;
    C->lMensagemFiscalCanc->Visible = !mensagem.isEmpty();
    C->lNumeroSerieCanc->Text =
        QStringLiteral("Número ") + Digitos(nfe.Ide->nNF, 9) + QStringLiteral(" - ") + QStringLiteral("Série ") + Digitos(nfe.Ide->serie, 3);
    C->lEmissaoViaCanc->Text = QStringLiteral("Emissão ") + DataHoraPadrao(nfe.Ide->dEmi) + QStringLiteral(" - Via ") +
                               (cfg.ViaConsumidor ? QStringLiteral("Consumidor") : QStringLiteral("Estabelecimento"));
    TRptElement &consulte = *C->lTitConsulteChaveCanc;
    consulte.Text = QStringLiteral("Consulte pela Chave de Acesso em ") + fPdvNFeDANFCeBand.URLConsultaNFCe(NFe());
    consulte.Width = LarguraBanda(*FrlCancelamento);
    consulte.Font = Fonte(9);
    TDFeReportBand::DiminuirFonteSeNecessario(consulte, 5);
    consulte.Height = RptLineHeight(consulte.Font);
    // Unlike the sale, the not-sent notice here does not depend on the emission type.
    MostrarChaveOuNaoEnviada(*C->lChaveDeAcessoCanc, nfe.infNFe->ID, NaoEnviada(nfe));
    C->lCanceladaCanc->Text = cfg.Cancelada ? QStringLiteral("NFC-e CANCELADA") : QString();
    C->lCanceladaCanc->Visible = cfg.Cancelada;
    C->rllFisco->Text = nfe.procNFe->xMsg;
    C->rllFisco->Visible = !nfe.procNFe->xMsg.isEmpty();
}

// ---------------------------------------------------------------- the component and its driver

TPdvNFeDANFCeBand::TPdvNFeDANFCeBand() : FFonteLinhaItem(std::make_unique<TRptFont>())
{
    // The default item font, later scaled by the form's fEscala.
    FFonteLinhaItem->Name = QStringLiteral("Lucida Console");
    FFonteLinhaItem->Size = 7;
}

TPdvNFeDANFCeBand::~TPdvNFeDANFCeBand() = default;

// The document EscolherNFe returns for ANFe becomes the one every form callback reads.
void TPdvNFeDANFCeBand::SelecionarNFe(TNFe *ANFe) { FpNFe = EscolherNFe(ANFe); }

void TPdvNFeDANFCeBand::ImprimirDANFE(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    // Each entry point selects the document, then calls Imprimir with cancelled, summarised and
    // output target.
    Imprimir(false, false, fiNenhum);
}

void TPdvNFeDANFCeBand::ImprimirDANFEResumido(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(false, true, fiNenhum);
}

void TPdvNFeDANFCeBand::ImprimirDANFECancelado(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(true, true, fiNenhum);
}

void TPdvNFeDANFCeBand::ImprimirDANFEPDF(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(false, false, fiPDF);
}

void TPdvNFeDANFCeBand::ImprimirDANFEPDF(QIODevice &AStream, TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(false, false, fiPDF, &AStream);
}

void TPdvNFeDANFCeBand::ImprimirDANFEResumidoPDF(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(false, true, fiPDF);
}

void TPdvNFeDANFCeBand::ImprimirDANFEResumidoPDF(QIODevice &AStream, TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(false, true, fiPDF, &AStream);
}

// The event print is the cancelled print.
void TPdvNFeDANFCeBand::ImprimirEVENTO(TNFe *ANFe) { ImprimirDANFECancelado(ANFe); }

void TPdvNFeDANFCeBand::ImprimirEVENTOPDF(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(true, true, fiPDF);
}

void TPdvNFeDANFCeBand::ImprimirEVENTOPDF(QIODevice &AStream, TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(true, true, fiPDF, &AStream);
}

void TPdvNFeDANFCeBand::Imprimir(bool cancelado, bool resumido, TPdvNFeDANFCeFiltro filtro, QIODevice *stream)
{
    // Reset here; only a preview sets it again.
    ImpressoNaVisualizacao = false;
    // The form lives for this print only, whatever happens below.
    const auto form = std::make_unique<TPdvNFeDANFCeBandFr>(*this);
    form->fFiltro = filtro;
    TRptReport &report = cancelado ? form->rlCancelamento() : form->rlVenda();
    // Items are left out when asked or when the component's ImprimeItens is off.
    form->fResumido = resumido || !ImprimeItens;

    TRptPrinter &impressora = RptPrinter();
    // Copies change only when a positive count differs from the printer's.
    if (NumCopias() > 0 && impressora.Copies != NumCopias())
        impressora.Copies = NumCopias();
    if (!Impressora.isEmpty())
        impressora.PrinterName = Impressora;

    if (!NomeDocumento().isEmpty())
        report.DocumentName = NomeDocumento();
    else
        report.DocumentName = ManterDigitos(FpNFe->infNFe->ID) + (cancelado ? QStringLiteral("-cancelado") : QString()) +
                              QStringLiteral("-nfe.xml");
    report.ShowProgress = MostraStatus;
    // A print dialog appears only with no preview and no named printer.
    report.ShowPrintDialog = !MostraPreview && Impressora.isEmpty();

    report.MarginLeft = MargemEsquerda;
    report.MarginRight = MargemDireita;
    report.MarginTop = MargemSuperior;
    report.MarginBottom = MargemInferior;
    // The paper width comes from LarguraBobina in pixels. A continuous form lets the page grow
    // with its content.
    report.PaperWidth = RptPaperWidthFromPx(LarguraBobina);
    report.UnlimitedHeight = FormularioContinuo;

    // With no filter the report previews or prints, and no PDF is made.
    if (filtro == fiNenhum) {
        if (MostraPreview)
            ImpressoNaVisualizacao = report.Preview();
        else
            report.Print();
        return;
    }
    // The pages are prepared once and handed to whichever PDF target is used.
    const QList<TRptPage> paginas = report.Prepare();
    if (stream) {
        report.PrintToPdf(stream, paginas);
        return;
    }
    // The file is PathPDF plus the document name with ".pdf". FArquivoPDF records it; a stream
    // print leaves it unchanged.
    const QString arquivo = PathPDF() + TrocarExtensao(report.DocumentName, QStringLiteral(".pdf"));
    report.PrintToPdf(arquivo, paginas);
    FArquivoPDF = arquivo;
}
