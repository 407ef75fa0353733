/*
 * Builds and prints the A4-page version of the NFC-e receipt. The form lays out a report in code,
 * in design pixels, and the component picks the document and sends the page to the printer, the
 * preview or a PDF. The constructor builds every band in page order (stub, emitter, item columns
 * and list, totals, payments, taxes, fiscal area, consumer, footer) and keeps in E a pointer to
 * each element a rule fills. When the report runs, rlReportA4BeforePrint resets the counters and
 * fills the once-per-print texts, and each band's rule then reads the document through NFe(), so
 * SelecionarNFe must run before Imprimir. FNumItem, FNumPag, FListandoItens and FNaMoldura carry
 * state from the sub-details' record events to the frame bands, and Imprimir creates one form per
 * call and frees it on return or on an exception.
 */
#include "danfce/PdvDANFCeBandFrA4.h"

#include "danfce/PdvDFeReportBand.h"
#include "danfce/PdvFormatadores.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "nfe/dfeNFe.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvImage.h"
#include "platform/PdvUtil.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

using namespace PdvDANFCeBandFrA4;

// The page is drawn in screen pixels at 96 per inch, as the form was designed: bands 718 pixels wide,
// every position below in those pixels; the engine places everything in millimetres.

namespace {

// Band width in design pixels; frames, full-width lines and centred texts span it, and RptPx turns
// each pixel value into the engine's millimetres.
constexpr double kLargura = 718;
// Totals, payments and taxes: titles right-aligned ending here, values right-aligned in the last column.
constexpr double kFimTitulo = 556;
// Width of the value column. Values start at 718 - 154 - 4 = 560 pixels, just after the
// right-aligned titles end at 556, and run to 714.
constexpr double kColunaValor = 154;
// Inset of every text from the frame's sides, so no text touches a side line.
constexpr double kMargemTexto = 4;

// Design text of the footer's system line, and what it shows again when the component's Sistema is
// blank.
const QString kSistemaDesenho = QStringLiteral("Velnori Printer - velnori.com.br");
// The stub sentence. "%s" is replaced with the emitter's name by a plain text replace on each
// print, not by a printf-style format.
const QString kRecebemosDe =
    QStringLiteral("RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO");
// Fill of the shaded item rows: the second, fourth and later even-numbered rows.
const QColor kSombraItem(235, 235, 235);

// Arial at a size in pixels; the bold and italic flags map straight onto the font.
TRptFont FonteArial(double pixels, bool negrito = false, bool italico = false)
{
    TRptFont f;
    f.Name = QStringLiteral("Arial");
    f.SetPixelSize(pixels);
    f.Bold = negrito;
    f.Italic = italico;
    return f;
}

// Formats a Currency through its double value with a number mask; ReaisComSinal's mask has a
// second section, after ';', for negative amounts.
QString Valor(const char *mascara, Currency v) { return NumeroFormatoBrasil(QString::fromLatin1(mascara), v.ToDouble()); }
QString Reais(Currency v) { return Valor("R$ ,0.00", v); }
QString ReaisComSinal(Currency v) { return Valor("R$ ,0.00;R$ -,0.00", v); }

// A count with the machine's thousands separator (the mask ",0").
QString ContagemMaquina(int64_t n)
{
    const QLocale loc;
    const QString grupo = loc.groupSeparator();
    return FormatarNumeroMascara(QStringLiteral(",0"), double(n), loc.decimalPoint().at(0),
                                 grupo.isEmpty() ? QChar() : grupo.at(0));
}

// Takes the text by value, so the caller's string keeps its ';' while the copy breaks into lines
// at each one.
QString Linhas(QString texto) { return texto.replace(QLatin1Char(';'), QLatin1Char('\r')); }

// The A4 address line of the emitter; the postal code always with its 8 digits.
QString EnderecoEmitente(const TenderEmit &e)
{
    // Street first. Each later part joins with its own separator only when it is non-empty, so
    // missing parts leave no stray dashes.
    QString s = e.xLgr;
    const auto juntar = [&s](const char *antes, const QString &parte) {
        if (!parte.isEmpty())
            s += QString::fromUtf8(antes) + parte;
    };
    juntar(", ", e.nro);
    juntar(" - ", e.xCpl);
    juntar(" - ", e.xBairro);
    juntar(" - ", e.xMun);
    juntar(" - ", e.UF);
    if (e.CEP != 0) {
        // The postal code is padded to 8 digits before it is split. For example, 1310100 becomes
        // 01310100 and prints as 01310-100.
        const QString cep = CompletarEsquerda(QString::number(e.CEP), 8, QLatin1Char('0'));
        s += QStringLiteral(" - ") + cep.left(5) + QLatin1Char('-') + cep.mid(5, 3);
    }
    // The phone joins only when present, masked by MascararTelefone.
    if (!e.fone.isEmpty())
        s += QStringLiteral(" - TEL: ") + MascararTelefone(e.fone);
    return s;
}

// The approximate-tax sentence; empty without taxes.
QString SentencaTributos(Currency fed, Currency est, Currency mun)
{
    const Currency zero;
    // A sum that is zero or negative yields an empty sentence, so RLBand9 then prints a blank
    // line.
    if (fed + est + mun <= zero)
        return QString();
    // The connecting words depend on which taxes exist. With all three the text reads "<fed>
    // Federal, <est> Estadual e <mun> municipal". With federal and state only it reads "<fed>
    // Federal e <est> Estadual". A zero amount drops its whole piece.
    const bool tres = est > zero && mun > zero;
    const QString palavras[] = {tres ? QStringLiteral(" Federal, ") : QStringLiteral(" Federal e "),
                                tres ? QStringLiteral(" Estadual e ") : QStringLiteral(" Estadual"),
                                QStringLiteral(" municipal")};
    const Currency valores[] = {fed, est, mun};
    QString s = QStringLiteral("Tributos aproxidamente R$:");
    // Each positive amount adds a space, the amount in the mask ",0.00" and its word, in the fixed
    // order federal, state, municipal.
    for (int i = 0; i < 3; ++i)
        if (valores[i] > zero)
            s += QLatin1Char(' ') + Valor(",0.00", valores[i]) + palavras[i];
    return s;
}

// The last line of the taxes by origin: what the value was paid for.
QString RotuloTributosPor(Currency fed, Currency est, Currency mun)
{
    const Currency zero;
    // Products and services when all three taxes are positive, services when there is no state
    // tax, and products when there is no municipal tax.
    if (fed > zero && est > zero && mun > zero)
        return QStringLiteral("pelos produtos/serviços :");
    if (fed > zero && mun > zero && est == zero)
        return QStringLiteral("pelos serviços :");
    if (fed > zero && est > zero && mun == zero)
        return QStringLiteral("pelos produtos :");
    // Any other mix, including all zero or only one positive tax, falls back to the
    // products/services label.
    return QStringLiteral("pelos produtos/serviços :");
}

// Loads the logo as the receipts do, but a logo that cannot be read fails the print.
void CarregarLogoOuFalhar(TRptElement &imagem, const QString &logo)
{
    // Clears the picture first, so a blank name leaves the image empty.
    imagem.Picture = QImage();
    // Blanks name no picture: nothing to load, nothing that can fail.
    if (logo.trimmed().isEmpty())
        return;
    // A name that is an existing file is loaded from disk. Anything else is taken as the image
    // bytes themselves, converted one byte per character to Windows-1252 and decoded as BMP.
    if (QFileInfo(logo).isFile()) {
        imagem.LoadPicture(logo);
        return;
    }
    const QImage bitmap = QImage::fromData(CodePage::ToCp1252(logo), "BMP");
    // Bytes that do not decode as BMP throw. The exception leaves rlReportA4BeforePrint and stops
    // the print.
    if (bitmap.isNull())
        throw Exception(QStringLiteral("Imagem do logotipo inválida: não é um arquivo nem um bitmap"));
    imagem.Picture = bitmap;
}

// ---- Elements ----

TRptElement *Texto(TRptBand &band, const QString &nome, const TRptFont &fonte, double esquerda, double topo,
                   double largura, TRptAlign alinhamento = raLeft, const QString &texto = QString())
{
    // Positions and width arrive in design pixels and are converted by RptPx. The height is one
    // line of the font, so a label never grows.
    TRptElement *e = band.Add(ekLabel, nome);
    e->Font = fonte;
    e->Alignment = alinhamento;
    e->Left = RptPx(esquerda);
    e->Top = RptPx(topo);
    e->Width = RptPx(largura);
    e->Height = RptLineHeight(fonte);
    e->Text = texto;
    return e;
}

// A text that breaks into lines at its width and grows downwards.
TRptElement *Memo(TRptBand &band, const QString &nome, const TRptFont &fonte, double esquerda, double topo,
                  double largura, TRptAlign alinhamento = raLeft)
{
    // A label turned into a word-wrapping memo that stretches; AlturaTexto computes the height it
    // will need.
    TRptElement *e = Texto(band, nome, fonte, esquerda, topo, largura, alinhamento);
    e->Kind = ekMemo;
    e->WordWrap = true;
    // A word wider than its column (a code, a run of letters) is cut at the column's edge instead of
    // running over the next columns.
    e->BreakLongWords = true;
    e->Stretch = true;
    return e;
}

// Centred lines stacked one below the other across the band; a hidden one leaves no gap.
TRptElement *Linha(TRptBand &band, const QString &nome, const TRptFont &fonte)
{
    return MemoEmpilhado(band, nome, fonte);
}

TRptElement *Traco(TRptBand &band, const QString &nome, TRptLinePosition posicao, double esquerda, double topo,
                   double largura, double altura)
{
    // A line drawn along the side posicao of its box. Horizontal lines take a zero height and
    // vertical ones a zero width.
    TRptElement *e = band.Add(ekLine, nome);
    e->LinePosition = posicao;
    e->Left = RptPx(esquerda);
    e->Top = RptPx(topo);
    e->Width = RptPx(largura);
    e->Height = RptPx(altura);
    return e;
}

// A plain rectangle shape, used for the stub's two boxes.
TRptElement *Caixa(TRptBand &band, const QString &nome, double esquerda, double topo, double largura, double altura)
{
    TRptElement *e = band.Add(ekShape, nome);
    e->Left = RptPx(esquerda);
    e->Top = RptPx(topo);
    e->Width = RptPx(largura);
    e->Height = RptPx(altura);
    return e;
}

// The sides of the framed box on a band; their height follows the band's (MolduraAltura).
void Moldura(TRptBand &band, bool topo = false, bool base = false)
{
    // band.Height is in millimetres and Traco takes pixels, hence the multiplication. Each side
    // line spans the full width and keys its side through lpLeft or lpRight, so the sides land at
    // 0 and 718.
    Traco(band, band.Name + QStringLiteral("_esq"), lpLeft, 0, 0, kLargura, band.Height * kRptPixelsPerMm);
    Traco(band, band.Name + QStringLiteral("_dir"), lpRight, 0, 0, kLargura, band.Height * kRptPixelsPerMm);
    if (topo)
        Traco(band, band.Name + QStringLiteral("_topo"), lpTop, 0, 0, kLargura, 0);
    if (base)
        Traco(band, band.Name + QStringLiteral("_base"), lpBottom, 0, 0, kLargura, band.Height * kRptPixelsPerMm);
}

// A framed band's new height (millimetres), its sides and bottom line following it.
void MolduraAltura(TRptBand &band, double altura)
{
    // altura is in millimetres and is set directly, not through RptPx. Every line except an lpTop
    // one follows it, so the sides and the bottom line keep the band's height while the top line
    // stays flat.
    band.Height = altura;
    for (const auto &e : band.Elements)
        if (e->Kind == ekLine && (e->LinePosition != lpTop))
            e->Height = altura;
}

// The height (millimetres) a memo needs for its text at its width.
double AlturaTexto(const TRptElement &e)
{
    // Broken as the engine will print it, long words cut at the edge included.
    return std::max<qsizetype>(1, RptBreakLines(e.Font, e.Text, e.Width, false, nullptr, e.BreakLongWords).size()) *
           RptLineHeight(e.Font);
}

// Adds a band of the given type to the report or sub-detail; its height arrives in pixels and is
// stored in millimetres.
TRptBand *Banda(TRptReport &r, TRptBandType tipo, const QString &nome, double alturaPx)
{
    TRptBand *b = r.AddBand(tipo, RptPx(alturaPx));
    b->Name = nome;
    return b;
}

} // namespace

// The elements the before-print rules fill.
struct TfrmPdvDANFCeBandFrA4::TElementos
{
    // Filled once by the Construir steps. They point at elements inside FrlReportA4's bands and
    // are used only while that report lives.
    TRptElement *rllRecebemosDe, *rllResumo, *rllNumNF0, *rllSERIE0;
    TRptElement *imgLogo, *lNomeFantasia, *RLLabel1, *RLLabel2, *RLLabel4, *RLLabel5, *RLMemo3;
    TRptElement *tDesconto, *tAcrescimo;
    TRptElement *pSombra, *lCodigo, *mDescricao, *lQuantidade, *lUnitario, *lDesconto, *lAcrescimo, *lTotal;
    TRptElement *lQtdItens, *lSubtotal, *lDescontoTotal, *lAcrescimoTotal, *lFreteTotal, *lValorTotal;
    TRptElement *lFormaPagamento, *lValorPago, *tTroco, *lTroco;
    TRptElement *lTributos;
    TRptElement *tTributosPor, *lTribFed, *lTribEst, *lTribMun, *lTributosPor;
    TRptElement *lFonteTributos;
    TRptElement *mContribuinte;
    TRptElement *lTituloFiscal, *lNumeroSerie, *lConsulta, *lChaveAcesso, *lCancelada, *rllFisco;
    TRptElement *lCPF_CNPJ_ID, *lEnderecoConsumidor;
    TRptElement *imgQRCode, *lProtocolo, *lSistema;
};

// Construir runs first so the elements exist. The component's margins are applied next, and the
// stub sentence with its "%s" is kept in FRecebemoDe so each print substitutes the name afresh.
TfrmPdvDANFCeBandFrA4::TfrmPdvDANFCeBandFrA4(TPdvNFeDANFCeBandA4 &AOwner)
    : FPdvNFeDANFCeBandA4(AOwner), FrlReportA4(std::make_unique<TRptReport>()), E(std::make_unique<TElementos>())
{
    Construir();
    TDFeReportBand::AjustarMargem(*FrlReportA4, AOwner);
    FRecebemoDe = E->rllRecebemosDe->Text;
}

TfrmPdvDANFCeBandFrA4::~TfrmPdvDANFCeBandFrA4() = default;

// A zero or negative factor is ignored. FEscala keeps the product of every scaling, so the heights
// the rules compute with Px follow the scaled layout; for example, Escalar(120, 96) takes it from
// 1 to 1.25.
void TfrmPdvDANFCeBandFrA4::Escalar(int M, int D)
{
    if (M <= 0 || D <= 0)
        return;
    FrlReportA4->ScaleBy(M, D);
    FEscala = FEscala * M / D;
}

// Dereferences the component's FpNFe with no check, so SelecionarNFe must have run before any rule
// calls it.
TNFe &TfrmPdvDANFCeBandFrA4::NFe() const { return *FPdvNFeDANFCeBandA4.FpNFe; }

// ---------------------------------------------------------------- the form

void TfrmPdvDANFCeBandFrA4::Construir()
{
    TRptReport &r = *FrlReportA4;
    r.Name = QStringLiteral("rlReportA4");
    // The stub stands above the emitter on page 1.
    r.HeaderAboveTitle = true;
    // The main report has a single record, the document itself; items and payments come from the
    // sub-details' own record events.
    r.RecordCount = 1;
    // Runs the per-print set-up before any band prints.
    r.OnBeforePrint = [this](TRptReport &) { rlReportA4BeforePrint(); };
    ConstruirRecibo();
    ConstruirEmitente();
    ConstruirItens();
    ConstruirTotais();
    ConstruirPagamentos();
    ConstruirTributosERodape();
}

void TfrmPdvDANFCeBandFrA4::ConstruirRecibo()
{
    TRptReport &r = *FrlReportA4;
    // The stub is a page header. Its rule shows it only on page 1, and only when the receiver's
    // name is not blank.
    TRptBand *b = Banda(r, btHeader, QStringLiteral("rlbReciboHeader"), 64);
    b->OnBeforePrint = [this](TRptBand &band) { rlbReciboHeaderBeforePrint(band); };
    Caixa(*b, QStringLiteral("rlsRecibo"), 0, 0, 600, 60);
    // The line at 30 pixels splits the stub box into the sentence above and the date and signature
    // below; the vertical line at 150 separates the date from the signature.
    Traco(*b, QStringLiteral("rldRecibo"), lpTop, 0, 30, 600, 0);
    Traco(*b, QStringLiteral("rldData"), lpLeft, 150, 30, 0, 30);
    E->rllRecebemosDe = Texto(*b, QStringLiteral("rllRecebemosDe"), FonteArial(7), kMargemTexto, 3, 592, raLeft, kRecebemosDe);
    E->rllResumo = Texto(*b, QStringLiteral("rllResumo"), FonteArial(8), kMargemTexto, 15, 592, raCenter);
    Texto(*b, QStringLiteral("rllDataRecebimento"), FonteArial(7), kMargemTexto, 32, 142, raLeft,
          QStringLiteral("DATA DE RECEBIMENTO"));
    Texto(*b, QStringLiteral("rllAssinatura"), FonteArial(7), 154, 32, 442, raLeft,
          QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"));
    // The number box sits to the right of the stub, from 606 to 718 pixels, holding the model,
    // number and series.
    Caixa(*b, QStringLiteral("rlsNumero"), 606, 0, 112, 60);
    Texto(*b, QStringLiteral("rllNFCe"), FonteArial(15, true), 606, 4, 112, raCenter, QStringLiteral("NFC-e"));
    E->rllNumNF0 = Texto(*b, QStringLiteral("rllNumNF0"), FonteArial(13, true), 606, 24, 112, raCenter);
    E->rllSERIE0 = Texto(*b, QStringLiteral("rllSERIE0"), FonteArial(13), 606, 40, 112, raCenter);

    // The dotted cut line uses the stub's rule, so it disappears whenever the stub does.
    TRptBand *d = Banda(r, btHeader, QStringLiteral("rlbDivisaoRecibo"), 14);
    d->OnBeforePrint = [this](TRptBand &band) { rlbReciboHeaderBeforePrint(band); };
    Traco(*d, QStringLiteral("rldDivisao"), lpTop, 0, 6, kLargura, 0)->LineStyle = lsDotted;
}

void TfrmPdvDANFCeBandFrA4::ConstruirEmitente()
{
    TRptReport &r = *FrlReportA4;
    // The emitter title band has a 100-pixel minimum; its rule grows it with the address.
    TRptBand *b = Banda(r, btTitle, QStringLiteral("RLBand1"), 100);
    b->OnBeforePrint = [this](TRptBand &band) { RLBand1BeforePrint(band); };
    // Top line and sides only. The band below, RLBand2, closes the emitter box with its bottom
    // line.
    Moldura(*b, true);
    TRptElement *logo = b->Add(ekImage, QStringLiteral("imgLogo"));
    logo->Left = RptPx(6);
    logo->Top = RptPx(6);
    logo->Width = RptPx(75);
    logo->Height = RptPx(70);
    logo->PictureFit = pfScale;
    logo->PictureCenter = true;
    E->imgLogo = logo;
    // Texts start right of the logo: x = 86 and w = 718 - 86 - 4 = 628. The two half-width columns
    // of the state and municipal registrations are 314 pixels each.
    constexpr double x = 86, w = kLargura - x - kMargemTexto;
    E->lNomeFantasia = Texto(*b, QStringLiteral("lNomeFantasia"), FonteArial(15, true), x, 4, w, raCenter);
    E->RLLabel1 = Texto(*b, QStringLiteral("RLLabel1"), FonteArial(13), x, 24, w, raCenter);
    E->RLLabel2 = Texto(*b, QStringLiteral("RLLabel2"), FonteArial(11), x, 42, w / 2);
    E->RLLabel5 = Texto(*b, QStringLiteral("RLLabel5"), FonteArial(11), x + w / 2, 42, w / 2, raRight);
    E->RLLabel4 = Texto(*b, QStringLiteral("RLLabel4"), FonteArial(11), x + w / 2, 57, w / 2, raRight);
    E->RLMemo3 = Memo(*b, QStringLiteral("RLMemo3"), FonteArial(11), x, 74, w, raCenter);

    TRptBand *t = Banda(r, btTitle, QStringLiteral("RLBand2"), 40);
    Moldura(*t, false, true);
    Texto(*t, QStringLiteral("RLLabel6"), FonteArial(13, true), 0, 4, kLargura, raCenter,
          QStringLiteral("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"));
    Texto(*t, QStringLiteral("RLLabel7"), FonteArial(13, true), 0, 21, kLargura, raCenter,
          QStringLiteral("Não permite aproveitamento de crédito de ICMS"));
}

namespace {

// One item column: title and value share its left edge, width and alignment.
struct TColuna
{
    const char *titulo;
    double esquerda, largura;
    TRptAlign alinhamento;
};

// Item columns: title and value share the left edge and width.
constexpr TColuna kColunas[] = {
    {"Produto", 0, 106, raLeft},          {"Descrição do Produto", 112, 202, raLeft},
    {"Quantidade", 320, 91, raRight},     {"Vlr.Unitário", 417, 72, raRight},
    {"Desconto", 497, 63, raRight},       {"Acrésc/Frete", 569, 70, raRight},
    {"Valor Total", 648, 70, raRight},
};

} // namespace

void TfrmPdvDANFCeBandFrA4::ConstruirItens()
{
    TRptReport &r = *FrlReportA4;
    // The columns keep 4 pixels off the frame.
    constexpr double dentro = kMargemTexto;
    // Only the outer columns lose the inset: the first starts at 4 instead of 0, and the first and
    // last are 4 pixels narrower. The code runs from 4 to 106 and the total ends at 714, 4 pixels
    // inside each side.
    const auto esquerda = [](const TColuna &c) { return c.esquerda == 0 ? dentro : c.esquerda; };
    const auto largura = [](const TColuna &c, int i) { return c.largura - (i == 0 || i == 6 ? dentro : 0); };

    TRptBand *h = Banda(r, btColumnHeader, QStringLiteral("RLBand3"), 20);
    // The column titles print on page 1, and on later pages only while items are still listing.
    h->OnBeforePrint = [this](TRptBand &band) { RLBand3BeforePrint(band); };
    Moldura(*h, true, true);
    TRptElement *titulos[7];
    for (int i = 0; i < 7; ++i)
        titulos[i] = Texto(*h, QStringLiteral("RLLabel%1").arg(10 + i), FonteArial(13), esquerda(kColunas[i]), 3,
                           largura(kColunas[i], i), kColunas[i].alinhamento, QString::fromUtf8(kColunas[i].titulo));
    // Kept so the set-up can hide the discount and surcharge titles together with their values.
    E->tDesconto = titulos[4];
    E->tAcrescimo = titulos[5];
    // A later page that starts inside the box but after the item list opens with the box's top line only;
    // a page that the box runs on from closes with its bottom line.
    TRptBand *topo = Banda(r, btColumnHeader, QStringLiteral("rlbTopoMoldura"), 0);
    // This band adds only a top line, on a later page that opens inside the box after the last
    // item. While items are listing, the column titles' own top line opens the box instead.
    topo->OnBeforePrint = [this](TRptBand &band) {
        band.Visible = FrlReportA4->PageNumber() > 1 && FNaMoldura && !FListandoItens;
    };
    Traco(*topo, QStringLiteral("rldTopoMoldura"), lpTop, 0, 0, kLargura, 0);
    TRptBand *fecho = Banda(r, btColumnFooter, QStringLiteral("rlbFechoMoldura"), 0);
    // A zero-height column footer that closes the box on every page while FNaMoldura is set.
    // RLBand9 clears the flag once the box has ended.
    fecho->OnBeforePrint = [this](TRptBand &band) { band.Visible = FNaMoldura; };
    Traco(*fecho, QStringLiteral("rldFechoMoldura"), lpTop, 0, 0, kLargura, 0);

    TRptReport *sub = r.AddSubDetail(QStringLiteral("subItens"), btDetail);
    // RecNo is 1-based and FNumItem the 0-based index RLBand4 reads. With three items, records 1
    // to 3 give indexes 0 to 2 and record 4 ends the list, clearing FListandoItens. FNaMoldura
    // turns on with the first item and stays on, so with no items it never turns on here.
    sub->OnDataRecord = [this](int RecNo, bool &Eof) {
        FNumItem = RecNo - 1;
        Eof = RecNo > NFe().Det->Count();
        FListandoItens = !Eof;
        FNaMoldura = FNaMoldura || !Eof;
    };
    TRptBand *b = Banda(*sub, btDetail, QStringLiteral("RLBand4"), 18);
    b->OnBeforePrint = [this](TRptBand &band) { RLBand4BeforePrint(band); };
    // The shading of every other row, inside the frame.
    TRptElement *sombra = b->Add(ekPanel, QStringLiteral("pSombra"));
    sombra->Width = RptPx(kLargura);
    E->pSombra = sombra;
    Moldura(*b);
    // Every cell breaks into lines inside its column (a long code, a quantity with its unit, an amount with
    // many decimals), and the row grows to its tallest cell.
    TRptElement *valores[7];
    for (int i = 0; i < 7; ++i) {
        const TColuna &c = kColunas[i];
        // The description cell is named mDescricao; the other cells are lItem0 and lItem2 to
        // lItem6.
        valores[i] = Memo(*b, i == 1 ? QStringLiteral("mDescricao") : QStringLiteral("lItem%1").arg(i), FonteArial(11),
                          esquerda(c), 3, largura(c, i), c.alinhamento);
    }
    E->lCodigo = valores[0];
    E->mDescricao = valores[1];
    E->lQuantidade = valores[2];
    E->lUnitario = valores[3];
    E->lDesconto = valores[4];
    E->lAcrescimo = valores[5];
    E->lTotal = valores[6];
    // The line under the item list.
    TRptBand *fim = Banda(*sub, btSummary, QStringLiteral("rlbFimItens"), 1);
    Traco(*fim, QStringLiteral("rldFimItens"), lpTop, 0, 0, kLargura, 0);
}

void TfrmPdvDANFCeBandFrA4::ConstruirTotais()
{
    TRptReport &r = *FrlReportA4;
    // Looks the band up by name first, so the two totals lines share RLBand5: the first call
    // creates the band with its sides and the second only adds its title and value.
    const auto linha = [&](const QString &banda, double altura, const QString &titulo, double topo, bool negrito,
                           const QString &nomeValor) {
        TRptBand *b = r.BandByName(banda);
        if (!b) {
            b = Banda(r, btSummary, banda, altura);
            Moldura(*b);
        }
        Texto(*b, nomeValor + QStringLiteral("_t"), FonteArial(13, negrito), kMargemTexto, topo, kFimTitulo - kMargemTexto,
              raRight, titulo);
        return Texto(*b, nomeValor, FonteArial(13, negrito), kLargura - kColunaValor - kMargemTexto, topo, kColunaValor,
                     raRight);
    };
    // RLBand5 is 36 pixels high and holds the item count at 2 pixels and the bold subtotal at 19.
    E->lQtdItens = linha(QStringLiteral("RLBand5"), 36, QStringLiteral("Quantidade Total de Itens:"), 2, false,
                         QStringLiteral("lQtdItens"));
    E->lSubtotal = linha(QStringLiteral("RLBand5"), 36, QStringLiteral("Subtotal :"), 19, true, QStringLiteral("lSubtotal"));
    E->lDescontoTotal = linha(QStringLiteral("RLBand12"), 18, QStringLiteral("Valor Desconto :"), 2, false,
                              QStringLiteral("lDescontoTotal"));
    E->lAcrescimoTotal = linha(QStringLiteral("RLBand13"), 18, QStringLiteral("Valor Acréscimo :"), 2, false,
                               QStringLiteral("lAcrescimoTotal"));
    E->lFreteTotal = linha(QStringLiteral("RLBand17"), 18, QStringLiteral("Valor Frete :"), 2, false,
                           QStringLiteral("lFreteTotal"));
    E->lValorTotal = linha(QStringLiteral("RLBand14"), 20, QStringLiteral("VALOR TOTAL :"), 3, true,
                           QStringLiteral("lValorTotal"));
    // The rules are attached after every totals band exists, since they are found by name.
    r.BandNamed(QStringLiteral("RLBand5"))->OnBeforePrint = [this](TRptBand &b) { RLBand5BeforePrint(b); };
    r.BandNamed(QStringLiteral("RLBand12"))->OnBeforePrint = [this](TRptBand &b) { RLBand12BeforePrint(b); };
    r.BandNamed(QStringLiteral("RLBand13"))->OnBeforePrint = [this](TRptBand &b) { RLBand13BeforePrint(b); };
    r.BandNamed(QStringLiteral("RLBand17"))->OnBeforePrint = [this](TRptBand &b) { RLBand17BeforePrint(b); };
    r.BandNamed(QStringLiteral("RLBand14"))->OnBeforePrint = [this](TRptBand &b) { RLBand14BeforePrint(b); };
}

void TfrmPdvDANFCeBandFrA4::ConstruirPagamentos()
{
    // One record per payment. FNumPag is the 0-based index RLBand7 reads, and a document with no
    // payments prints only the header and the change band.
    TRptReport *sub = FrlReportA4->AddSubDetail(QStringLiteral("RLSubDetail1"), btSummary);
    sub->OnDataRecord = [this](int RecNo, bool &Eof) {
        FNumPag = RecNo - 1;
        Eof = RecNo > NFe().pag->Count();
    };
    TRptBand *t = Banda(*sub, btHeader, QStringLiteral("RLBand6"), 20);
    // The payments header opens a new box with its top line.
    Moldura(*t, true);
    TRptFont sublinhado = FonteArial(13, true);
    sublinhado.Underline = true;
    Texto(*t, QStringLiteral("RLLabel30"), sublinhado, kMargemTexto, 3, 300, raLeft, QStringLiteral("Forma de Pagamento"));
    Texto(*t, QStringLiteral("RLLabel31"), sublinhado, kLargura - kColunaValor - kMargemTexto, 3, kColunaValor, raRight,
          QStringLiteral("Valor Pago"));

    TRptBand *p = Banda(*sub, btDetail, QStringLiteral("RLBand7"), 18);
    p->OnBeforePrint = [this](TRptBand &b) { RLBand7BeforePrint(b); };
    Moldura(*p);
    E->lFormaPagamento = Texto(*p, QStringLiteral("lFormaPagamento"), FonteArial(13), kMargemTexto, 2, 500);
    E->lValorPago = Texto(*p, QStringLiteral("lValorPago"), FonteArial(13), kLargura - kColunaValor - kMargemTexto, 2,
                          kColunaValor, raRight);

    // The change, and under it the line that closes the box.
    TRptBand *c = Banda(*sub, btSummary, QStringLiteral("RLBand8"), 20);
    c->OnBeforePrint = [this](TRptBand &b) { RLBand8BeforePrint(b); };
    Moldura(*c, false, true);
    E->tTroco = Texto(*c, QStringLiteral("tTroco"), FonteArial(13, true), kMargemTexto, 2, kFimTitulo - kMargemTexto, raRight,
                      QStringLiteral("Troco :"));
    E->lTroco = Texto(*c, QStringLiteral("lTroco"), FonteArial(13, true), kLargura - kColunaValor - kMargemTexto, 2,
                      kColunaValor, raRight);
}

void TfrmPdvDANFCeBandFrA4::ConstruirTributosERodape()
{
    // A single record, so each detail band of the taxes and footer section prints exactly once.
    TRptReport *sub = FrlReportA4->AddSubDetail(QStringLiteral("RLSubDetail2"), btSummary);
    sub->RecordCount = 1;
    const double colValor = kLargura - kColunaValor - kMargemTexto;

    TRptBand *b9 = Banda(*sub, btDetail, QStringLiteral("RLBand9"), 20);
    b9->OnBeforePrint = [this](TRptBand &b) { RLBand9BeforePrint(b); };
    E->lTributos = Texto(*b9, QStringLiteral("lTributos"), FonteArial(13), kMargemTexto, 4, kFimTitulo - kMargemTexto, raRight);

    TRptBand *b15 = Banda(*sub, btDetail, QStringLiteral("RLBand15"), 70);
    b15->OnBeforePrint = [this](TRptBand &b) { RLBand15BeforePrint(b); };
    // The four lines sit 17 pixels apart, at 2, 19, 36 and 53. RLBand15 replaces the fourth title
    // by RotuloTributosPor.
    const char *titulos[] = {"Tributos Federais :", "Tributos Estaduais :", "Tributos Municipais :", "pelos produtos/serviços :"};
    TRptElement *valores[4];
    for (int i = 0; i < 4; ++i) {
        TRptElement *t = Texto(*b15, QStringLiteral("tTributos%1").arg(i), FonteArial(13), kMargemTexto, 2 + 17 * i,
                               kFimTitulo - kMargemTexto, raRight, QString::fromUtf8(titulos[i]));
        if (i == 3)
            E->tTributosPor = t;
        valores[i] = Texto(*b15, QStringLiteral("lTributos%1").arg(i), FonteArial(13), colValor, 2 + 17 * i, kColunaValor, raRight);
    }
    E->lTribFed = valores[0];
    E->lTribEst = valores[1];
    E->lTribMun = valores[2];
    E->lTributosPor = valores[3];

    TRptBand *b16 = Banda(*sub, btDetail, QStringLiteral("RLBand16"), 18);
    b16->OnBeforePrint = [this](TRptBand &b) { RLBand16BeforePrint(b); };
    E->lFonteTributos = Texto(*b16, QStringLiteral("lFonteTributos"), FonteArial(11), kMargemTexto, 2,
                              kLargura - 2 * kMargemTexto, raRight);

    TRptBand *b10 = Banda(*sub, btDetail, QStringLiteral("RLBand10"), 36);
    b10->OnBeforePrint = [this](TRptBand &b) { RLBand10BeforePrint(b); };
    // AutoSize bands grow with their stacked lines, and a hidden line leaves no gap.
    b10->AutoSize = true;
    Linha(*b10, QStringLiteral("RLLabel40"), FonteArial(9, true))->Text =
        QStringLiteral("ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE");
    E->mContribuinte = Linha(*b10, QStringLiteral("RLMemo1"), FonteArial(11));
    E->mContribuinte->Alignment = raLeft;

    TRptBand *b11 = Banda(*sub, btDetail, QStringLiteral("RLBand11"), 90);
    b11->OnBeforePrint = [this](TRptBand &b) { RLBand11BeforePrint(b); };
    b11->AutoSize = true;
    // The line at the top separates the fiscal area from whatever precedes it.
    Traco(*b11, QStringLiteral("rldFiscal"), lpTop, 0, 0, kLargura, 0);
    // An empty line in a 4-pixel font, used as a small gap before the title.
    Linha(*b11, QStringLiteral("rlbEspaco11"), FonteArial(4));
    E->lTituloFiscal = Linha(*b11, QStringLiteral("lTituloFiscal"), FonteArial(9, true));
    E->lNumeroSerie = Linha(*b11, QStringLiteral("lNumeroSerie"), FonteArial(11));
    E->lConsulta = Linha(*b11, QStringLiteral("lConsulta"), FonteArial(11));
    Linha(*b11, QStringLiteral("lTitChave"), FonteArial(9, true))->Text = QStringLiteral("CHAVE DE ACESSO");
    E->lChaveAcesso = Linha(*b11, QStringLiteral("lChaveAcesso"), FonteArial(11));
    E->lCancelada = Linha(*b11, QStringLiteral("lCancelada"), FonteArial(13, true));
    E->rllFisco = Linha(*b11, QStringLiteral("rllFisco"), FonteArial(11));

    TRptBand *c = Banda(*sub, btDetail, QStringLiteral("rlbConsumidor"), 40);
    c->OnBeforePrint = [this](TRptBand &b) { rlbConsumidorBeforePrint(b); };
    c->AutoSize = true;
    Linha(*c, QStringLiteral("rlbEspacoConsumidor"), FonteArial(4));
    Linha(*c, QStringLiteral("lTitConsumidor"), FonteArial(9, true))->Text = QStringLiteral("CONSUMIDOR");
    E->lCPF_CNPJ_ID = Linha(*c, QStringLiteral("lCPF_CNPJ_ID"), FonteArial(11));
    E->lEnderecoConsumidor = Linha(*c, QStringLiteral("lEnderecoConsumidor"), FonteArial(11));

    // The footer is 182 pixels: the QR code from 20 to 153, the protocol at 156 and the system
    // line at 168.
    TRptBand *rod = Banda(*sub, btSummary, QStringLiteral("rlbRodape"), 182);
    rod->OnBeforePrint = [this](TRptBand &b) { rlbRodapeBeforePrint(b); };
    Texto(*rod, QStringLiteral("lTitQRCode"), FonteArial(11, true), 0, 4, kLargura, raCenter,
          QStringLiteral("Consulta via leitor de QR Code"));
    TRptElement *qr = rod->Add(ekImage, QStringLiteral("imgQRCode"));
    qr->Left = 0;
    qr->Top = RptPx(20);
    qr->Width = RptPx(kLargura);
    qr->Height = RptPx(133);
    qr->PictureFit = pfScale;
    qr->PictureCenter = true;
    // Smoothing is off, so the QR modules keep hard edges when scaled to fit the box.
    qr->PictureSmooth = false;
    E->imgQRCode = qr;
    E->lProtocolo = Texto(*rod, QStringLiteral("lProtocolo"), FonteArial(8, true), 0, 156, kLargura, raCenter);
    E->lSistema = Texto(*rod, QStringLiteral("lSistema"), FonteArial(8, true, true), 0, 168, kLargura - kMargemTexto, raRight,
                        kSistemaDesenho);
}

// ---------------------------------------------------------------- before-print rules

void TfrmPdvDANFCeBandFrA4::rlReportA4BeforePrint()
{
    // Reset on each run of the report, so item and payment numbering start at the first record and
    // the frame starts closed.
    FNumItem = 0;
    FNumPag = 0;
    FListandoItens = false;
    FNaMoldura = false;
    const TNFe &nfe = NFe();
    const TPdvNFeDANFCeBandA4 &c = FPdvNFeDANFCeBandA4;

    // The stub.
    E->rllRecebemosDe->Text = QString(FRecebemoDe).replace(QStringLiteral("%s"), nfe.Emit->xNome);
    E->rllResumo->Text = QStringLiteral("EMISSÃO: ") + DataComoTexto(nfe.Ide->dEmi, QStringLiteral("DD/MM/YYYY")) +
                         QStringLiteral("  -  ") + QStringLiteral("DEST. / REM.: ") + nfe.Dest->xNome +
                         QStringLiteral("  -  ") + QStringLiteral("VALOR TOTAL: R$ ") + Valor(",0.00", nfe.Total->ICMSTot->vNF);
    // The number gets the machine's thousands separator. The series is padded to three digits, so
    // series 1 prints as "Série 001".
    E->rllNumNF0->Text = QStringLiteral("Nº ") + ContagemMaquina(nfe.Ide->nNF);
    E->rllSERIE0->Text = QStringLiteral(" Série ") + CompletarEsquerda(QString::number(nfe.Ide->serie), 3, QLatin1Char('0'));

    // The emitter.
    E->imgLogo->Visible = !c.Logo.isEmpty();
    // CarregarLogoOuFalhar can throw and stop the print. A name made only of blanks shows an empty
    // image, because visibility checks isEmpty and not the trimmed text.
    if (E->imgLogo->Visible)
        CarregarLogoOuFalhar(*E->imgLogo, c.Logo);
    E->lNomeFantasia->Visible = c.ImprimeNomeFantasia;
    E->lNomeFantasia->Text = c.ImprimeNomeFantasia ? nfe.Emit->xFant : QString();
    E->RLLabel1->Text = nfe.Emit->xNome;
    E->RLLabel2->Text = QStringLiteral("CNPJ: ") + MascararCNPJ(nfe.Emit->CNPJCPF);
    E->RLLabel4->Text = QStringLiteral("Inscrição Municipal: ") + nfe.Emit->IM;
    // The municipal and state registrations are hidden when blank, leaving their places empty.
    E->RLLabel4->Visible = !nfe.Emit->IM.trimmed().isEmpty();
    E->RLLabel5->Text = QStringLiteral("Inscrição Estadual: ") + nfe.Emit->IE;
    E->RLLabel5->Visible = !nfe.Emit->IE.trimmed().isEmpty();
    E->RLMemo3->Text = EnderecoEmitente(*nfe.Emit->EnderEmit);

    // The QR code, painted once per print.
    PintarQRCode(FPdvNFeDANFCeBandA4.TextoQRCode(NFe()), E->imgQRCode->Picture, qrUTF8NoBOM);

    // With ImprimeDescAcrescItem off, the discount and surcharge titles and values are hidden;
    // their columns keep their fixed places and stay empty.
    const bool descAcresc = c.ImprimeDescAcrescItem;
    for (TRptElement *e : {E->tDesconto, E->tAcrescimo, E->lDesconto, E->lAcrescimo})
        e->Visible = descAcresc;
}

void TfrmPdvDANFCeBandFrA4::rlbReciboHeaderBeforePrint(TRptBand &band)
{
    // Applied to both the stub and the cut line: page 1 only, and only when the receiver's name is
    // not blank.
    band.Visible = FrlReportA4->PageNumber() == 1 && !NFe().Dest->xNome.trimmed().isEmpty();
}

void TfrmPdvDANFCeBandFrA4::RLBand1BeforePrint(TRptBand &band)
{
    // The address may take more than one line; the band and its sides grow with it.
    const double fim = E->RLMemo3->Top + AlturaTexto(*E->RLMemo3) + Px(4);
    MolduraAltura(band, std::max(Px(100), fim));
}

void TfrmPdvDANFCeBandFrA4::RLBand3BeforePrint(TRptBand &band)
{
    // On page 1 the titles open the list; on a later page only while items are still being printed.
    band.Visible = FrlReportA4->PageNumber() <= 1 || FListandoItens;
}

void TfrmPdvDANFCeBandFrA4::RLBand4BeforePrint(TRptBand &band)
{
    // FNumItem was set by the item sub-detail's record event just before this band prints.
    const TDetCollectionItem &det = *NFe().Det->Items(FNumItem);
    const TProd &p = *det.Prod;
    // Odd indexes, which are the second, fourth and later rows, get the shade; the others get a
    // default QColor.
    E->pSombra->Color = FNumItem % 2 == 1 ? kSombraItem : QColor();
    E->lCodigo->Text = p.cProd;
    QString descricao = p.xProd;
    // Additional product information follows the description after " - ", with its ';' turned into
    // line breaks.
    if (!det.infAdProd.isEmpty())
        descricao += QStringLiteral(" - ") + Linhas(det.infAdProd);
    E->mDescricao->Text = descricao;
    // Quantity formatted by the component, followed by the unit.
    E->lQuantidade->Text = FPdvNFeDANFCeBandA4.FormatarQuantidade(p.qCom.ToDouble(), true) + QLatin1Char(' ') + p.uCom;
    E->lUnitario->Text = QStringLiteral("R$ ") + FPdvNFeDANFCeBandA4.FormatarValorUnitario(p.vUnCom);
    E->lDesconto->Text = Valor(",0.00", p.vDesc);
    // The surcharge cell sums freight, insurance and other charges for the item.
    E->lAcrescimo->Text = Valor(",0.00", p.vFrete + p.vSeg + p.vOutro);
    E->lTotal->Text = Reais(p.vProd);
    // The row is as tall as its tallest visible cell plus 3 pixels, and at least 18. A description
    // that breaks into three lines sets the height to its 3-pixel top plus three line heights plus
    // 3 pixels. Hidden discount and surcharge cells do not count.
    double altura = Px(18);
    for (const TRptElement *e : {E->lCodigo, E->mDescricao, E->lQuantidade, E->lUnitario, E->lDesconto, E->lAcrescimo, E->lTotal})
        if (e->Visible)
            altura = std::max(altura, e->Top + AlturaTexto(*e) + Px(3));
    MolduraAltura(band, altura);
    // The shade follows the row's final height.
    E->pSombra->Height = band.Height;
}

void TfrmPdvDANFCeBandFrA4::RLBand5BeforePrint(TRptBand &)
{
    const TNFe &nfe = NFe();
    E->lQtdItens->Text = ContagemMaquina(nfe.Det->Count());
    E->lSubtotal->Text = ReaisComSinal(nfe.Total->ICMSTot->vProd);
}

void TfrmPdvDANFCeBandFrA4::RLBand12BeforePrint(TRptBand &band)
{
    const TICMSTot &t = *NFe().Total->ICMSTot;
    // The discount line prints only when the total discount is positive.
    band.Visible = t.vDesc > Currency();
    E->lDescontoTotal->Text = ReaisComSinal(t.vDesc);
}

void TfrmPdvDANFCeBandFrA4::RLBand13BeforePrint(TRptBand &band)
{
    // Printed for freight too, so a freight-only document shows a surcharge of R$ 0,00 above its freight.
    const TICMSTot &t = *NFe().Total->ICMSTot;
    band.Visible = t.vFrete + t.vSeg + t.vOutro > Currency();
    E->lAcrescimoTotal->Text = ReaisComSinal(t.vSeg + t.vOutro);
}

void TfrmPdvDANFCeBandFrA4::RLBand17BeforePrint(TRptBand &band)
{
    const TICMSTot &t = *NFe().Total->ICMSTot;
    // The freight line prints only with positive freight.
    band.Visible = t.vFrete > Currency();
    E->lFreteTotal->Text = ReaisComSinal(t.vFrete);
}

void TfrmPdvDANFCeBandFrA4::RLBand14BeforePrint(TRptBand &)
{
    E->lValorTotal->Text = ReaisComSinal(NFe().Total->ICMSTot->vNF);
}

void TfrmPdvDANFCeBandFrA4::RLBand7BeforePrint(TRptBand &)
{
    // FNumPag was set by the payment sub-detail's record event just before.
    const TpagCollectionItem &p = *NFe().pag->Items(FNumPag);
    E->lFormaPagamento->Text = DescricaoFormaPagamento(p.tPag, p.xPag);
    E->lValorPago->Text = Reais(p.vPag);
}

void TfrmPdvDANFCeBandFrA4::RLBand8BeforePrint(TRptBand &band)
{
    // The document's change comes first. A zero change falls back to the component's vTroco, and
    // the line shows only when the result is positive.
    Currency troco = NFe().pag->vTroco;
    if (troco == Currency())
        troco = FPdvNFeDANFCeBandA4.vTroco;
    const bool mostra = troco > Currency();
    E->tTroco->Visible = mostra;
    E->lTroco->Visible = mostra;
    E->lTroco->Text = Reais(troco);
    // Without change the band is only the line that closes the box.
    MolduraAltura(band, Px(mostra ? 20 : 1));
}

void TfrmPdvDANFCeBandFrA4::RLBand9BeforePrint(TRptBand &band)
{
    // The box ended with the payments' bottom line.
    FNaMoldura = false;
    const TPdvNFeDANFCeBandA4 &c = FPdvNFeDANFCeBandA4;
    // Hidden with trbNenhum. With trbSeparadamente only the lead text prints here and the amounts
    // go to RLBand15. Otherwise the whole sentence prints, which is empty when no tax is positive.
    band.Visible = c.ImprimeTributos != trbNenhum;
    E->lTributos->Text = c.ImprimeTributos == trbSeparadamente ? QStringLiteral("Você pagou aproximadamente : ")
                                                               : SentencaTributos(c.vTribFed, c.vTribEst, c.vTribMun);
}

void TfrmPdvDANFCeBandFrA4::RLBand15BeforePrint(TRptBand &band)
{
    const TPdvNFeDANFCeBandA4 &c = FPdvNFeDANFCeBandA4;
    band.Visible = c.ImprimeTributos == trbSeparadamente;
    const TICMSTot &t = *NFe().Total->ICMSTot;
    E->lTribFed->Text = Reais(c.vTribFed);
    E->lTribEst->Text = Reais(c.vTribEst);
    E->lTribMun->Text = Reais(c.vTribMun);
    E->tTributosPor->Text = RotuloTributosPor(c.vTribFed, c.vTribEst, c.vTribMun);
    // The amount paid for the goods. For example, products 100, discount 10, other 0, freight 5
    // and taxes 20 give 100 - 10 + 0 + 5 - 20 = 75.
    E->lTributosPor->Text = Reais(t.vProd - t.vDesc + t.vOutro + t.vFrete - (c.vTribFed + c.vTribEst + c.vTribMun));
}

void TfrmPdvDANFCeBandFrA4::RLBand16BeforePrint(TRptBand &)
{
    const TPdvNFeDANFCeBandA4 &c = FPdvNFeDANFCeBandA4;
    const Currency vTotTrib = NFe().Total->ICMSTot->vTotTrib;
    QString texto;
    // The total-tax part prints only with a positive vTotTrib, and the source part only when
    // FonteTributos is not blank; with neither, the band prints an empty line.
    if (vTotTrib > Currency())
        texto = QStringLiteral("Informação dos Tributos Totais (Lei Federal 12.741/2012 ) ") + Reais(vTotTrib);
    if (!c.FonteTributos.trimmed().isEmpty())
        texto += QStringLiteral("Fonte : ") + c.FonteTributos + QStringLiteral("  ") + c.ChaveTributos + QLatin1Char(' ');
    E->lFonteTributos->Text = texto;
}

void TfrmPdvDANFCeBandFrA4::RLBand10BeforePrint(TRptBand &band)
{
    const TNFe &nfe = NFe();
    // Shown only when the complementary information is not blank. The contributor's fields, even
    // with ImprimeInfContr on, print only together with it.
    band.Visible = !nfe.InfAdic->infCpl.trimmed().isEmpty();
    if (!band.Visible)
        return;
    QString texto;
    // Each field prints as "name: text" on its own line, with the text's ';' turned into breaks.
    if (FPdvNFeDANFCeBandA4.ImprimeInfContr)
        for (const auto &obs : *nfe.InfAdic->obsCont)
            texto += obs.xCampo + QStringLiteral(": ") + Linhas(obs.xTexto) + QLatin1Char('\r');
    texto += Linhas(nfe.InfAdic->infCpl) + QLatin1Char('\r');
    E->mContribuinte->Text = texto;
}

void TfrmPdvDANFCeBandFrA4::RLBand11BeforePrint(TRptBand &)
{
    const TNFe &nfe = NFe();
    // The title combines the test environment and any emission type other than normal; a normal,
    // production document gets the plain fiscal-area title.
    const bool homologacao = nfe.Ide->tpAmb == taHomologacao;
    const bool contingencia = nfe.Ide->tpEmis != teNormal;
    if (homologacao && contingencia)
        E->lTituloFiscal->Text = QStringLiteral("EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO -  SEM VALOR FISCAL");
    else if (homologacao)
        E->lTituloFiscal->Text = QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
    else if (contingencia)
        E->lTituloFiscal->Text = QStringLiteral("EMITIDA EM CONTINGÊNCIA");
    else
        E->lTituloFiscal->Text = QStringLiteral("ÁREA DE MENSAGEM FISCAL");
    E->lNumeroSerie->Text = QStringLiteral("Número ") + ContagemMaquina(nfe.Ide->nNF) + QStringLiteral(" Série ") +
                            CompletarEsquerda(QString::number(nfe.Ide->serie), 3, QLatin1Char('0')) +
                            QStringLiteral(" Emissão ") + DataHoraCompleta(nfe.Ide->dEmi);
    E->lConsulta->Text = QStringLiteral("Consulte pela Chave de Acesso em ") + FPdvNFeDANFCeBandA4.URLConsultaNFCe(NFe());
    // The flag passed is true only for a normal-emission document whose return status is still 0.
    MostrarChaveOuNaoEnviada(*E->lChaveAcesso, nfe.infNFe->ID, !contingencia && nfe.procNFe->cStat == 0);
    // The cancelled line shows only when the component's Cancelada is set.
    E->lCancelada->Text = FPdvNFeDANFCeBandA4.Cancelada ? QStringLiteral("NF-e CANCELADA") : QString();
    E->lCancelada->Visible = FPdvNFeDANFCeBandA4.Cancelada;
    E->rllFisco->Text = nfe.procNFe->xMsg;
    // The tax authority's message line is hidden when the message is empty.
    E->rllFisco->Visible = !nfe.procNFe->xMsg.isEmpty();
}

void TfrmPdvDANFCeBandFrA4::rlbConsumidorBeforePrint(TRptBand &)
{
    const TDest &d = *NFe().Dest;
    QString texto;
    // There are three cases: no identification at all, a foreign ID, or a CNPJ/CPF. A trimmed
    // number shorter than 12 characters, such as an 11-digit CPF, gets the CPF mask, and longer
    // ones get the CNPJ mask.
    if (d.idEstrangeiro.isEmpty() && d.CNPJCPF.isEmpty())
        texto = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
    else if (!d.idEstrangeiro.isEmpty())
        texto = QStringLiteral("CNPJ/CPF/ID Estrangeiro -") + d.idEstrangeiro + QLatin1Char(' ') + d.xNome;
    else
        texto = QStringLiteral("CNPJ/CPF/ID Estrangeiro -") +
                (d.CNPJCPF.trimmed().size() < 12 ? MascararCPF(d.CNPJCPF) : MascararCNPJ(d.CNPJCPF)) +
                QStringLiteral("\r\n ") + d.xNome;
    E->lCPF_CNPJ_ID->Text = texto;
    const TenderDest &e = *d.EnderDest;
    // The consumer's address parts are trimmed and joined with single spaces.
    E->lEnderecoConsumidor->Text =
        QStringList{e.xLgr.trimmed(), e.nro.trimmed(), e.xCpl.trimmed(), e.xBairro.trimmed(), e.xMun.trimmed()}.join(
            QLatin1Char(' '));
}

void TfrmPdvDANFCeBandFrA4::rlbRodapeBeforePrint(TRptBand &)
{
    const TNFe &nfe = NFe();
    QString protocolo = QStringLiteral("Protocolo de Autorização: ") + nfe.procNFe->nProt + QLatin1Char(' ');
    // The receipt date and time are appended only when set; a zero value leaves just the protocol
    // number.
    if (nfe.procNFe->dhRecbto != 0)
        protocolo += DataHoraPadrao(nfe.procNFe->dhRecbto);
    E->lProtocolo->Text = protocolo;
    const QString &sistema = FPdvNFeDANFCeBandA4.Sistema;
    // A blank Sistema falls back to the design text.
    E->lSistema->Text = sistema.trimmed().isEmpty() ? kSistemaDesenho : sistema;
}

// ---------------------------------------------------------------- the component

TPdvNFeDANFCeBandA4::TPdvNFeDANFCeBandA4() = default;
TPdvNFeDANFCeBandA4::~TPdvNFeDANFCeBandA4() = default;

void TPdvNFeDANFCeBandA4::SelecionarNFe(TNFe *ANFe)
{
    // This receipt's refusal carries a soft hyphen in "atribuído", so the printed word shows none.
    if (!ANFe && !PdvNFe())
        throw Exception(QStringLiteral("Componente PdvNFe não atribuí\u00ADdo"));
    FpNFe = EscolherNFe(ANFe);
}

void TPdvNFeDANFCeBandA4::ImprimirDANFE(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(false, fiNenhum);
}

void TPdvNFeDANFCeBandA4::ImprimirDANFEResumido(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(true, fiNenhum);
}

void TPdvNFeDANFCeBandA4::ImprimirDANFEPDF(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(false, fiPDF);
}

void TPdvNFeDANFCeBandA4::ImprimirDANFEPDF(QIODevice &AStream, TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(false, fiPDF, &AStream);
}

void TPdvNFeDANFCeBandA4::ImprimirDANFEResumidoPDF(TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(true, fiPDF);
}

void TPdvNFeDANFCeBandA4::ImprimirDANFEResumidoPDF(QIODevice &AStream, TNFe *ANFe)
{
    SelecionarNFe(ANFe);
    Imprimir(true, fiPDF, &AStream);
}

void TPdvNFeDANFCeBandA4::Imprimir(bool resumido, TPdvNFeDANFCeBandA4Filtro filtro, QIODevice *stream)
{
    // Cleared before each print, so it reports only this print's preview.
    ImpressoNaVisualizacao = false;
    // The form lives for this print only, whatever happens below.
    const auto form = std::make_unique<TfrmPdvDANFCeBandFrA4>(*this);
    TRptReport &report = form->rlReportA4();
    // A form scaled to the screen when created and then from the screen to NovaEscala ends at NovaEscala
    // over the 96 pixels per inch it was drawn at; ours is never scaled to the screen.
    if (AlterarEscalaPadrao)
        form->Escalar(NovaEscala, 96);
    form->FFiltro = filtro;
    form->FResumido = resumido;

    TRptPrinter &impressora = RptPrinter();
    // The copy count changes only when the component asks for at least one copy and the printer is
    // set to another count.
    if (NumCopias() > 0 && impressora.Copies != NumCopias())
        impressora.Copies = NumCopias();
    if (!Impressora.isEmpty())
        impressora.PrinterName = Impressora;

    // The print dialog appears only together with the preview.
    report.ShowPrintDialog = MostraPreview;
    report.ShowProgress = false;

    if (filtro == fiNenhum) {
        // Without a filter the page goes to the printer, or to the preview, which reports whether
        // it was printed from there.
        if (MostraPreview)
            ImpressoNaVisualizacao = report.Preview();
        else
            report.Print();
        return;
    }
    // The pages are prepared once and then written to the stream or the file.
    const QList<TRptPage> paginas = report.Prepare();
    // Without NomeDocumento the name is the digits of the access key ID, then "-cancelado" when
    // Cancelada is set, then "-nfe.xml". An ID whose digits are 123 gives "123-nfe.xml", and the
    // file becomes "123-nfe.pdf".
    report.DocumentName = !NomeDocumento().isEmpty()
                              ? NomeDocumento()
                              : ManterDigitos(FpNFe->infNFe->ID) + (Cancelada ? QStringLiteral("-cancelado") : QString()) +
                                    QStringLiteral("-nfe.xml");
    TDFeFiltroPDF filtroPDF;
    // For a stream the filter settings come from the component and the pages go to the stream;
    // FArquivoPDF is left as it was.
    if (stream) {
        TDFeReportBand::AjustarFiltroStream(filtroPDF, *this);
        report.PrintToPdf(stream, paginas);
        return;
    }
    // The file goes under PathPDF, named after the document with its extension changed to .pdf.
    const QString arquivo = PathPDF() + TrocarExtensao(report.DocumentName, QStringLiteral(".pdf"));
    filtroPDF.MostrarProgresso = MostraStatus;
    filtroPDF.NomeArquivo = arquivo;
    report.PrintToPdf(filtroPDF.NomeArquivo, paginas);
    // Kept so the caller can find the file just written.
    FArquivoPDF = arquivo;
}
