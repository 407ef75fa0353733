#pragma once

// The steps every receipt layout repeats on the report engine: carrying the receipt settings into a
// report, preparing a PDF output, loading and placing the logo, shrinking a memo's font until its text
// fits, and spacing a "|"-separated text to a width. No state: class-level operations on the engine's
// objects.
//
// Hooks: three things these steps set are not held by platform/ReportEngine yet: the report's progress
// and print-dialog flags (TDFeOpcoesReport), the shared printer's copies and duplex (TDFeImpressora)
// and the PDF save filter (TDFeFiltroPDF). They are kept here, small and plainly named, so that the
// receipt drivers hand them on to the engine when they print; each goes when the engine offers its own.

#include "platform/ReportEngine.h"

#include <QString>

class TPdvDFeReport;
class TExpandeLogoMarcaConfig;

// The run flags of a report that the engine does not hold yet.
struct TDFeOpcoesReport
{
    bool MostrarProgresso = true; // progress while printing or writing PDF
    bool MostrarDialogo = false;  // a print dialog before printing
};

// The printer every report prints through: it keeps the printer chosen last, its copies and duplex.
class TDFeImpressora
{
public:
    QString Nome; // empty: the default printer
    int Copias = 1;
    bool SuportaDuplex = false;
    bool Duplex = false;

    // The one instance of the program.
    static TDFeImpressora &Compartilhada();
};

// The PDF output of one print: the file written (empty when writing to a stream) and the progress flag.
struct TDFeFiltroPDF
{
    bool MostrarProgresso = true;
    QString NomeArquivo;
};

// Geometry of the receipt settings is in report pixels (96 per inch); the engine works in millimetres.
double DFePixelsParaMm(double pixels);
double DFeMmParaPixels(double mm);

class TDFeReportBand
{
public:
    // Progress flag from MostraStatus; print dialog only with MostraSetup and without MostraPreview. With
    // NumCopias above 0 the printer is switched to Impressora (when given and different, the report
    // following it), duplex is switched off and the copies are set; with 0 none of the three is touched.
    static void AjustarReport(TRptReport &FReport, const TPdvDFeReport &AConfig, TDFeOpcoesReport &AOpcoes,
                              TDFeImpressora &AImpressora = TDFeImpressora::Compartilhada());
    // The four margins, in millimetres.
    static void AjustarMargem(TRptReport &FReport, const TPdvDFeReport &AConfig);
    // The file to write: trimmed; a bare name goes beside the program; a folder is created with its
    // parents. Raises Exception "Erro ao gerar PDF. Arquivo não informado" for an empty name and
    // "Erro ao gerar PDF. Diretório: <folder> não pode ser criado" when the folder cannot be made.
    static void AjustarFiltroPDF(TDFeFiltroPDF &PDFFilter, const TPdvDFeReport &AConfig, const QString &AFile);
    static void AjustarFiltroStream(TDFeFiltroPDF &PDFFilter, const TPdvDFeReport &AConfig);
    // Loads the logo from the file named ALogo, or else from the picture bytes (BMP) carried in the text
    // (each character one Windows-1252 byte). False, with an empty picture, for a blank text or when
    // neither works; never raises.
    static bool CarregarLogo(TRptElement &ALogoImage, const QString &ALogo);
    // Lowers the memo's font a point at a time until its whole text fits its width or the size reaches
    // the minimum (at least 1). The font never grows.
    static void DiminuirFonteSeNecessario(TRptElement &ARLMemo, int TamanhoMinimo);
    // The widest spacing of a "|"-separated text (each "|" widened into blanks, the remainder to the last
    // separators) that stays narrower than AWidth pixels in AFonte; at least the text's own length.
    static QString EspacejarTextoGrafico(const QString &AText, int AWidth, const TRptFont &AFonte);
    // Scaling and stretching from the settings (into AEscala, which the engine does not hold yet); when any
    // of the four sizes is above 0, the picture's box takes all four (pixels).
    static void AjustarLogo(TRptElement &ALogoImage, const TExpandeLogoMarcaConfig &APropExpandeLogoMarca,
                            bool &AProporcional, bool &AEsticar);
};
