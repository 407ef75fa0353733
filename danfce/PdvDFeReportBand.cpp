#include "danfce/PdvDFeReportBand.h"

#include "danfce/PdvDFeReport.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

constexpr double kPixelsPorPolegada = 96.0;
constexpr double kMmPorPolegada = 25.4;

double LarguraPixels(const TRptFont &fonte, const QString &texto)
{
    return DFeMmParaPixels(RptTextWidth(fonte, texto));
}

} // namespace

double DFePixelsParaMm(double pixels)
{
    return pixels * kMmPorPolegada / kPixelsPorPolegada;
}

double DFeMmParaPixels(double mm)
{
    return mm * kPixelsPorPolegada / kMmPorPolegada;
}

TDFeImpressora &TDFeImpressora::Compartilhada()
{
    static TDFeImpressora impressora;
    return impressora;
}

void TDFeReportBand::AjustarReport(TRptReport &FReport, const TPdvDFeReport &AConfig, TDFeOpcoesReport &AOpcoes,
                                   TDFeImpressora &AImpressora)
{
    AOpcoes.MostrarProgresso = AConfig.MostraStatus;
    AOpcoes.MostrarDialogo = AConfig.MostraSetup && !AConfig.MostraPreview;
    if (AConfig.NumCopias() <= 0)
        return;
    if (!AConfig.Impressora.isEmpty() && AConfig.Impressora != AImpressora.Nome)
        AImpressora.Nome = AConfig.Impressora;
    FReport.PrinterName = AImpressora.Nome;
    if (AImpressora.SuportaDuplex)
        AImpressora.Duplex = false;
    if (AImpressora.Copias != AConfig.NumCopias())
        AImpressora.Copias = AConfig.NumCopias();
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
    const qsizetype barra = arquivo.lastIndexOf(QLatin1Char('/'));
    if (barra < 0) {
        arquivo = PastaDoExecutavel() + arquivo;
    } else {
        const QString pasta = arquivo.left(barra + 1);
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
    const int minimo = std::max(TamanhoMinimo, 1);
    // A negative size is a cell height; it shrinks the same way and keeps its sign.
    const double sinal = ARLMemo.Font.Size < 0 ? -1.0 : 1.0;
    TRptFont fonte = ARLMemo.Font;
    const QString texto = ARLMemo.Lines().join(QString());
    const double largura = ARLMemo.Width;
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

void TDFeReportBand::AjustarLogo(TRptElement &ALogoImage, const TExpandeLogoMarcaConfig &APropExpandeLogoMarca,
                                 bool &AProporcional, bool &AEsticar)
{
    const TExpandeLogoMarcaConfig &c = APropExpandeLogoMarca;
    AProporcional = c.Dimensionar;
    AEsticar = c.Esticar;
    if (c.Altura > 0 || c.Esquerda > 0 || c.Topo > 0 || c.Largura > 0) {
        ALogoImage.Top = DFePixelsParaMm(c.Topo);
        ALogoImage.Left = DFePixelsParaMm(c.Esquerda);
        ALogoImage.Height = DFePixelsParaMm(c.Altura);
        ALogoImage.Width = DFePixelsParaMm(c.Largura);
    }
}
