#pragma once

// The steps every receipt layout repeats on the report engine: carrying the receipt settings into a
// report, preparing a PDF output, loading and placing the logo, shrinking a memo's font until its text
// fits, and spacing a "|"-separated text to a width. No state: class-level operations on the engine's
// objects.
//
// The engine writes PDF with TRptReport::PrintToPdf to a file or a device and has no separate save
// filter object: TDFeFiltroPDF holds what the filter settings of a print are (the file chosen and the
// progress flag) for the receipt drivers to pass on.

#include "platform/PdvDateTime.h"
#include "platform/ReportEngine.h"

#include <QString>

class TPdvDFeReport;
class TExpandeLogoMarcaConfig;

// The PDF output of one print: the file to write (empty when writing to a stream) and the progress flag.
struct TDFeFiltroPDF
{
    bool MostrarProgresso = true;
    QString NomeArquivo;
};

// The receipts' date-time text, "dd/mm/yyyy hh:mm:ss" on a 24-hour clock whatever the machine's language (a
// fiscal document's dates are written the Brazilian way, and an English or bare C machine would otherwise print
// "4/27/17 1:25:44 PM" or "27 Apr 2017"); a date-time exactly at midnight shows the date alone; 0 (not set) gives
// an empty text.
QString DataHoraPadrao(TDateTime valor);
// The same text always with its time, midnight too, for a field laid out as date and time.
QString DataHoraCompleta(TDateTime valor);

// The access-key line of both receipts: the key in groups of four, or, for a document never sent to the tax
// authority, "NFC-E NÃO ENVIADA PARA SEFAZ" in red. Each layout decides what "never sent" means for it.
void MostrarChaveOuNaoEnviada(TRptElement &linha, const QString &chaveAcesso, bool naoEnviada);

// The receipts' stacked text: docked at the top of its band or panel below the one before it, as wide as its
// owner, breaking into lines (a word wider than the line is cut at its edge, never run off the paper) and
// growing with them; a hidden one leaves no gap.
template <class TDono>
TRptElement *MemoEmpilhado(TDono &dono, const QString &nome, const TRptFont &fonte, TRptAlign alinhamento = raCenter)
{
    TRptElement *e = dono.Add(ekMemo, nome);
    e->Font = fonte;
    e->Alignment = alinhamento;
    e->Dock = dkTop;
    e->WordWrap = true;
    e->BreakLongWords = true;
    e->Stretch = true;
    e->Height = RptLineHeight(fonte);
    return e;
}

class TDFeReportBand
{
public:
    // Progress flag from MostraStatus; print dialog only with MostraSetup and without MostraPreview. With
    // NumCopias above 0 the shared printer is switched to Impressora (when given and different), its
    // duplex switched off (when it has duplex) and its copies set; with 0 none of the three is touched.
    static void AjustarReport(TRptReport &FReport, const TPdvDFeReport &AConfig, TRptPrinter &AImpressora = RptPrinter());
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
    // The picture keeps its proportions (Dimensionar), else is stretched to its box (Esticar), else drawn
    // at its own size; when any of the four sizes is above 0, the box takes all four (pixels).
    static void AjustarLogo(TRptElement &ALogoImage, const TExpandeLogoMarcaConfig &APropExpandeLogoMarca);
};
