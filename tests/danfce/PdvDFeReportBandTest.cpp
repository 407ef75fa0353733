/*
 * Checks the static helpers of TDFeReportBand against its configuration object. These are the
 * print and margin setup, the PDF file target and its folders, loading a logo from a file or from
 * bitmap bytes held in text, shrinking a memo's font to fit, padding separated text to a pixel
 * width, and the logo fit and position. Most tests run a table of cases through a fresh object
 * each time, so no case depends on the one before it.
 */
#include "danfce/PdvDFeReportBand.h"

#include "DanfceTeste.h"
#include "danfce/PdvDFeReport.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The printer starts with a fixed name, 5 copies and duplex on. Each case's final name and copy
// count show whether the configuration replaced them. With 0 copies, the name and the 5 copies
// survive. In the preview case, the dialog stays off even though setup is on.
TEST(DFeReportBand, AjustarReport)
{
    // The PDF queue has no duplex: the duplex setting is left as it is.
    const struct
    {
        int copias;
        bool setup, preview, status;
        const char *impressora;
        // The fields from here on are the expected results; the ones above are inputs.
        bool dialogo;
        const char *nomeFinal;
        int copiasFinal;
    } casos[] = {
        {0, true, false, false, "Outra", true, "VelnoriPDF", 5}, // no copies: printer untouched
        {2, true, true, true, "Outra", false, "Outra", 2},       // preview: no print dialog
        {1, false, false, true, "", false, "VelnoriPDF", 1},     // no printer named: the current one
    };
    for (const auto &c : casos) {
        TPdvDFeReport cfg;
        cfg.setNumCopias(c.copias);
        cfg.MostraSetup = c.setup;
        cfg.MostraPreview = c.preview;
        cfg.MostraStatus = c.status;
        cfg.Impressora = S(c.impressora);
        TRptReport report;
        TRptPrinter impressora;
        impressora.PrinterName = S("VelnoriPDF");
        impressora.Copies = 5;
        impressora.Duplex = true;
        // One call writes into both the report and the printer.
        TDFeReportBand::AjustarReport(report, cfg, impressora);
        EXPECT_EQ(report.ShowProgress, c.status);
        EXPECT_EQ(report.ShowPrintDialog, c.dialogo);
        EXPECT_EQ(impressora.PrinterName, S(c.nomeFinal));
        EXPECT_EQ(impressora.Copies, c.copiasFinal);
        EXPECT_TRUE(impressora.Duplex);
    }

    // Only the top margin is set here. The other three expected values are the configuration's
    // defaults, which shows that AjustarMargem copies all four margins.
    TPdvDFeReport cfg;
    cfg.MargemSuperior = 1.5;
    TRptReport report;
    TDFeReportBand::AjustarMargem(report, cfg);
    EXPECT_DOUBLE_EQ(report.MarginTop, 1.5);
    EXPECT_DOUBLE_EQ(report.MarginBottom, 8.0);
    EXPECT_DOUBLE_EQ(report.MarginLeft, 6.0);
    EXPECT_DOUBLE_EQ(report.MarginRight, 5.1);
}

TEST(DFeReportBand, AjustarFiltroPDF)
{
    QTemporaryDir dir;
    TPdvDFeReport cfg;
    cfg.MostraStatus = false;
    TDFeFiltroPDF filtro;

    // The surrounding blanks are trimmed, and a bare file name is placed in the executable's
    // folder.
    TDFeReportBand::AjustarFiltroPDF(filtro, cfg, S("  nota.pdf "));
    EXPECT_EQ(filtro.NomeArquivo, PastaDoExecutavel() + S("nota.pdf"));
    EXPECT_FALSE(filtro.MostrarProgresso);

    // Neither a nor b exists yet. The check below shows that AjustarFiltroPDF creates the whole
    // chain of folders.
    const QString aninhado = dir.path() + S("/a/b/nota.pdf");
    TDFeReportBand::AjustarFiltroPDF(filtro, cfg, aninhado);
    EXPECT_EQ(filtro.NomeArquivo, aninhado);
    EXPECT_TRUE(QDir(dir.path() + S("/a/b")).exists());

    try {
        // A name made only of blanks counts as no name and must throw rather than produce a path.
        TDFeReportBand::AjustarFiltroPDF(filtro, cfg, S("   "));
        ADD_FAILURE() << "empty name accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), S("Erro ao gerar PDF. Arquivo não informado"));
    }

    // A folder below a plain file cannot be made.
    QFile arquivo(dir.path() + S("/arquivo"));
    // A plain file named "arquivo" makes "arquivo/sub" impossible to create, which forces the
    // folder-error path.
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    const QString pasta = dir.path() + S("/arquivo/sub/");
    try {
        TDFeReportBand::AjustarFiltroPDF(filtro, cfg, pasta + S("nota.pdf"));
        ADD_FAILURE() << "folder under a file accepted";
    } catch (const Exception &e) {
        // The message carries the folder exactly as derived, with its trailing separator.
        EXPECT_EQ(e.Message(), S("Erro ao gerar PDF. Diretório: ") + pasta + S(" não pode ser criado"));
    }

    // The same filter is reused. Only the progress flag is checked, and it now follows
    // MostraStatus.
    cfg.MostraStatus = true;
    TDFeReportBand::AjustarFiltroStream(filtro, cfg);
    EXPECT_TRUE(filtro.MostrarProgresso);
}

QImage Amostra()
{
    // Colours whose bytes include the five that Windows-1252 leaves undefined.
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(QColor(0x81, 0x8D, 0x9D));
    // One corner pixel differs from the fill, so a flipped or shifted decode fails the pixel
    // checks.
    img.setPixelColor(0, 0, QColor(0x8F, 0x90, 0x20));
    return img;
}

// CarregarLogo takes either a file path or bitmap bytes carried inside the string, and returns
// whether a picture was loaded.
TEST(DFeReportBand, CarregarLogo)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(S("logo.png"));
    ASSERT_TRUE(Amostra().save(png));
    const QString lixo = dir.filePath(S("lixo.bmp"));
    {
        QFile f(lixo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    // The BMP is encoded in memory. It is then passed through FromCp1252 so that its bytes travel
    // as text.
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Amostra().save(&b, "BMP"));
    }

    const struct
    {
        const char *caso;
        QString logo;
        bool carregado;
    } casos[] = {
        {"blank", S("   "), false},
        {"missing file", dir.filePath(S("nao-existe.bmp")), false},
        {"file that is no picture", lixo, false},
        {"PNG file", png, true},
        {"BMP bytes in the text", CodePage::FromCp1252(bmp), true},
        {"text that is no bitmap", S("BM isto não é imagem"), false},
    };
    for (const auto &c : casos) {
        TRptElement imagem;
        imagem.Picture = QImage(2, 2, QImage::Format_RGB32); // a previous logo is always cleared
        EXPECT_EQ(TDFeReportBand::CarregarLogo(imagem, c.logo), c.carregado) << c.caso;
        if (c.carregado) {
            // The size and two opposite corners confirm an exact decode, including for bytes that
            // went through the text conversion.
            EXPECT_EQ(imagem.Picture.size(), QSize(4, 3)) << c.caso;
            EXPECT_EQ(imagem.Picture.pixelColor(0, 0), QColor(0x8F, 0x90, 0x20)) << c.caso;
            EXPECT_EQ(imagem.Picture.pixelColor(3, 2), QColor(0x81, 0x8D, 0x9D)) << c.caso;
        } else {
            EXPECT_TRUE(imagem.Picture.isNull()) << c.caso;
        }
    }
}

TEST(DFeReportBand, DiminuirFonteSeNecessario)
{
    TRptElement memo;
    memo.Kind = ekMemo;
    memo.Font.Size = 12;
    memo.SetLines({S("CONSULTE PELA CHAVE DE ACESSO EM"), S("http://www.sefaz.example/nfce/consulta")});
    const QString texto = memo.Lines().join(QString());
    // Measures the joined lines at a given size with the memo's own font, which is the same
    // measure the shrinking is checked against.
    auto largura = [&](double tamanho) {
        TRptFont f = memo.Font;
        f.Size = tamanho;
        return RptTextWidth(f, texto);
    };

    memo.Width = largura(12) + 1; // fits: keeps its size
    TDFeReportBand::DiminuirFonteSeNecessario(memo, 5);
    EXPECT_EQ(memo.Font.Size, 12);

    // The width fits the 8-point text but not the 9-point text. Stepping down from 12 one point at
    // a time must therefore stop at exactly 8.
    memo.Width = largura(8) + 0.01; // shrinks until it fits, one point at a time
    TDFeReportBand::DiminuirFonteSeNecessario(memo, 5);
    EXPECT_EQ(memo.Font.Size, 8);

    memo.Font.Size = 12;
    // The width still only fits size 8. The minimum of 10 wins, and the text is left too wide.
    TDFeReportBand::DiminuirFonteSeNecessario(memo, 10); // stops at the minimum without fitting
    EXPECT_EQ(memo.Font.Size, 10);

    memo.Font.Size = 12;
    memo.Width = 0.5;
    TDFeReportBand::DiminuirFonteSeNecessario(memo, 0); // a minimum below 1 still stops at 1
    EXPECT_EQ(memo.Font.Size, 1);

    memo.Font.Size = 3;
    TDFeReportBand::DiminuirFonteSeNecessario(memo, 5); // never grows
    EXPECT_EQ(memo.Font.Size, 3);
}

// The width is in pixels. One character's width is taken from "M" in a monospaced font and
// converted from millimetres.
TEST(DFeReportBand, EspacejarTextoGrafico)
{
    TRptFont mono;
    mono.Name = S("Courier New");
    mono.Size = 10;
    const double caractere = RptMmToPx(RptTextWidth(mono, S("M")));
    // Rounding up makes 10.5 characters' width room for 10 characters but not 11.
    auto larguraPara = [&](double caracteres) { return int(std::ceil(caracteres * caractere)); };

    const struct
    {
        const char *texto;
        int largura;
        const char *esperado;
    } casos[] = {
        {"A|B", larguraPara(10.5), "A        B"},          // ten characters fit
        {"A|B", int(std::floor(11 * caractere)), "A        B"}, // at eleven it is already too wide
        {"A|B|C", larguraPara(10.5), "A   B    C"},        // the remainder to the last separator
        {"AB", larguraPara(5.5), "AB   "},                // no separator: padded on the right
        {"A|B", 1, "A B"},                               // too wide from the start: its own length
        {"ABCDEF", larguraPara(3.5), "ABCDEF"},
    };
    // The expected results show the rules. The spaces are shared among the separators, with the
    // remainder going to the last gap ("A|B|C" at 10 characters gives 3 and 4 spaces). Text with
    // no separator is padded on the right. When even one space per separator is too wide, the text
    // gets exactly one. Text longer than the width is returned as it is.
    for (const auto &c : casos)
        EXPECT_EQ(TDFeReportBand::EspacejarTextoGrafico(S(c.texto), c.largura, mono), S(c.esperado))
            << c.texto << " in " << c.largura;
}

// The fit is chosen with Dimensionar first (pfScale whatever Esticar is), then Esticar
// (pfStretch), otherwise pfNormal.
TEST(DFeReportBand, AjustarLogo)
{
    const struct
    {
        bool dimensionar, esticar;
        TRptPictureFit ajuste;
    } ajustes[] = {
        {true, true, pfScale},
        {true, false, pfScale},
        {false, true, pfStretch},
        {false, false, pfNormal},
    };
    for (const auto &a : ajustes) {
        TExpandeLogoMarcaConfig cfg;
        cfg.Dimensionar = a.dimensionar;
        cfg.Esticar = a.esticar;
        TRptElement logo;
        logo.Left = 1;
        logo.Top = 2;
        logo.Width = 30;
        logo.Height = 20;
        TDFeReportBand::AjustarLogo(logo, cfg); // all four sizes 0: only the fit changes
        EXPECT_EQ(logo.PictureFit, a.ajuste);
        EXPECT_EQ(QRectF(logo.Left, logo.Top, logo.Width, logo.Height), QRectF(1, 2, 30, 20));

        // 96 comes out as 25.4, the ratio of 96 pixels per inch to millimetres. The other three
        // sizes are still 0 and are copied as 0.
        cfg.Largura = 96; // one size given: all four are taken, the zeros too
        TDFeReportBand::AjustarLogo(logo, cfg);
        EXPECT_DOUBLE_EQ(logo.Width, 25.4);
        EXPECT_DOUBLE_EQ(logo.Left, 0);
        EXPECT_DOUBLE_EQ(logo.Top, 0);
        EXPECT_DOUBLE_EQ(logo.Height, 0);
    }
}

} // namespace
