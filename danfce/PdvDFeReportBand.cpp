/*
 * Implements the static helpers that carry receipt settings onto the report engine's report,
 * printer, PDF output and logo element, plus the date-time texts and the access-key line shared by
 * the layouts. They keep no state between calls; each changes the engine objects it is given by
 * reference. AjustarFiltroPDF makes the output file's folder before a print, and
 * EspacejarTextoGrafico and DiminuirFonteSeNecessario measure text with the engine's font metrics
 * to fit a given width.
 */
#include "danfce/PdvDFeReportBand.h"

#include "danfce/PdvDFeReport.h"
#include "danfce/PdvFormatadores.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QFileInfo>
#include <cmath>

namespace {

double LarguraPixels(const TRptFont &fonte, const QString &texto)
{
    // RptTextWidth measures in millimetres; it is converted to pixels so that callers can compare
    // the result with a width in pixels.
    return RptMmToPx(RptTextWidth(fonte, texto));
}

} // namespace

void MostrarChaveOuNaoEnviada(TRptElement &linha, const QString &chaveAcesso, bool naoEnviada)
{
    if (naoEnviada) {
        linha.Text = QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ");
        linha.Font.Color = QColor(Qt::red);
    } else {
        // Non-digit characters are dropped before grouping, so a key written with blanks or
        // punctuation groups the same way.
        linha.Text = AgruparChaveAcesso(ManterDigitos(chaveAcesso));
        linha.Font.Color = QColor(Qt::black);
    }
}

QString DataHoraCompleta(TDateTime valor)
{
    const QDateTime dt = PdvDateTime::ToQDateTime(valor);
    // An unconvertible value prints as empty rather than as an invalid date.
    if (!dt.isValid())
        return QString();
    // The C locale: plain digits and no machine setting in the way.
    return QLocale::c().toString(dt, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString DataHoraPadrao(TDateTime valor)
{
    const QDateTime dt = PdvDateTime::ToQDateTime(valor);
    // 0 is tested directly because it may still convert to a valid date-time.
    if (valor == 0 || !dt.isValid())
        return QString();
    // Only exactly 00:00 counts as midnight; 00:00:01 keeps the full text.
    if (dt.time() == QTime(0, 0))
        return QLocale::c().toString(dt.date(), QStringLiteral("dd/MM/yyyy"));
    return DataHoraCompleta(valor);
}

void TDFeReportBand::AjustarReport(TRptReport &FReport, const TPdvDFeReport &AConfig, TRptPrinter &AImpressora)
{
    FReport.ShowProgress = AConfig.MostraStatus;
    // The dialog appears only when printing goes straight out, never together with the preview.
    FReport.ShowPrintDialog = AConfig.MostraSetup && !AConfig.MostraPreview;
    if (AConfig.NumCopias() <= 0)
        return;
    if (!AConfig.Impressora.isEmpty() && AConfig.Impressora != AImpressora.PrinterName)
        AImpressora.PrinterName = AConfig.Impressora;
    if (AImpressora.SupportsDuplex())
        AImpressora.Duplex = false;
    if (AImpressora.Copies != AConfig.NumCopias())
        AImpressora.Copies = AConfig.NumCopias();
}

void TDFeReportBand::AjustarMargem(TRptReport &FReport, const TPdvDFeReport &AConfig)
{
    FReport.MarginTop = AConfig.MargemSuperior;
    FReport.MarginBottom = AConfig.MargemInferior;
    FReport.MarginLeft = AConfig.MargemEsquerda;
    FReport.MarginRight = AConfig.MargemDireita;
}

void TDFeReportBand::AjustarFiltroPDF(TDFeFiltroPDF &PDFFilter, const TPdvDFeReport &AConfig, const QString &AFile)
{
    QString arquivo = AFile.trimmed();
    if (arquivo.isEmpty())
        throw Exception(QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
    // A name with no "/" is placed in the program's folder; otherwise everything up to the last
    // "/" is created with its parents.
    const qsizetype barra = arquivo.lastIndexOf(QLatin1Char('/'));
    if (barra < 0) {
        arquivo = PastaDoExecutavel() + arquivo;
    } else {
        const QString pasta = arquivo.left(barra + 1);
        // mkpath also succeeds when the folder already exists, so an existing folder raises
        // nothing.
        if (!QDir().mkpath(pasta))
            throw Exception(QStringLiteral("Erro ao gerar PDF. Diretório: ") + pasta + QStringLiteral(" não pode ser criado"));
    }
    PDFFilter.MostrarProgresso = AConfig.MostraStatus;
    PDFFilter.NomeArquivo = arquivo;
}

void TDFeReportBand::AjustarFiltroStream(TDFeFiltroPDF &PDFFilter, const TPdvDFeReport &AConfig)
{
    PDFFilter.MostrarProgresso = AConfig.MostraStatus;
}

bool TDFeReportBand::CarregarLogo(TRptElement &ALogoImage, const QString &ALogo)
{
    ALogoImage.Picture = QImage();
    // Cleared first, so every false result leaves the element without a picture.
    if (ALogo.trimmed().isEmpty())
        return false;
    const QFileInfo arquivo(ALogo);
    if (arquivo.isFile()) {
        QImage imagem;
        if (imagem.load(ALogo)) {
            ALogoImage.Picture = imagem;
            return true;
        }
    }
    // Not a readable file: the text carries the bitmap's bytes.
    const QImage imagem = QImage::fromData(CodePage::ToCp1252(ALogo), "BMP");
    if (imagem.isNull())
        return false;
    ALogoImage.Picture = imagem;
    return true;
}

void TDFeReportBand::DiminuirFonteSeNecessario(TRptElement &ARLMemo, int TamanhoMinimo)
{
    // A minimum below 1 is raised to 1, so the loop stops before the font reaches size 0.
    const int minimo = std::max(TamanhoMinimo, 1);
    // A negative size is a cell height; it shrinks the same way and keeps its sign.
    const double sinal = ARLMemo.Font.Size < 0 ? -1.0 : 1.0;
    TRptFont fonte = ARLMemo.Font;
    // The lines are joined with nothing between them and measured as one line against the memo's
    // width.
    const QString texto = ARLMemo.Lines().join(QString());
    const double largura = ARLMemo.Width;
    // Each step lowers the size by one point but not below the minimum: size 10 with minimum 8
    // tries 9, then 8, then stops even if the text is still too wide.
    while (std::abs(fonte.Size) > minimo && RptTextWidth(fonte, texto) > largura)
        fonte.Size = sinal * std::max(std::abs(fonte.Size) - 1.0, double(minimo));
    ARLMemo.Font.Size = fonte.Size;
}

QString TDFeReportBand::EspacejarTextoGrafico(const QString &AText, int AWidth, const TRptFont &AFonte)
{
    auto distribuir = [&AText](qsizetype colunas) {
        return DistribuirNosSeparadores(AText, int(colunas), QStringLiteral("|"), QLatin1Char(' '), true);
    };
    // Each added character makes the line wider; the limit only guards against a font that draws
    // blanks with no width at all.
    const qsizetype limite = AText.size() + std::max(AWidth, 0) + 1;
    qsizetype n = AText.size();
    while (n < limite) {
        ++n;
        if (LarguraPixels(AFonte, distribuir(n)) >= AWidth)
            break;
    }
    return distribuir(n - 1);
}

void TDFeReportBand::AjustarLogo(TRptElement &ALogoImage, const TExpandeLogoMarcaConfig &APropExpandeLogoMarca)
{
    const TExpandeLogoMarcaConfig &c = APropExpandeLogoMarca;
    // Dimensionar takes precedence over Esticar; with both false the picture is drawn at its own
    // size.
    ALogoImage.PictureFit = c.Dimensionar ? pfScale : c.Esticar ? pfStretch : pfNormal;
    // A single size above 0 applies all four, so any of them left at 0 is written as 0 too.
    if (c.Altura > 0 || c.Esquerda > 0 || c.Topo > 0 || c.Largura > 0) {
        ALogoImage.Top = RptPx(c.Topo);
        ALogoImage.Left = RptPx(c.Esquerda);
        ALogoImage.Height = RptPx(c.Altura);
        ALogoImage.Width = RptPx(c.Largura);
    }
}
