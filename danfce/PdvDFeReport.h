#pragma once

// The settings every printed fiscal document needs, whatever its layout: printer, copies, preview,
// where PDF files go and under which name, logo, footer texts, margins and how quantities and unit
// prices are written. It prints nothing itself.
//
// Ownership: the report owns its two grouped settings (CasasDecimais, ExpandeLogoMarcaConfig); they
// are created with it, live as long as it and are never replaced. Folders are written with "/" as the
// separator (this is a Linux program); a folder always ends with one.

#include "nfe/dfeConversao.h"

#include <QString>
#include <memory>

// TDetFormato (tdetInteger, tdetMascara) is among the enumerations of nfe/dfeConversao.h.

// Decimal places and masks of the quantities and unit prices on item lines.
class TCasasDecimais
{
public:
    QString Name = QStringLiteral("CasasDecimais");
    // tdetInteger: masks built from the counts; tdetMascara: MaskqCom / MaskvUnCom as they stand.
    TDetFormato Formato = tdetInteger;
    QString MaskqCom = QStringLiteral(",0.00");
    QString MaskvUnCom = QStringLiteral(",0.00");

    int qCom() const { return FqCom; }
    // Clamped to 0..4.
    void setqCom(int value);
    int vUnCom() const { return FvUnCom; }
    // Clamped to 0..10.
    void setvUnCom(int value);

private:
    int FqCom = 2;
    int FvUnCom = 2;
};

// Where the logo goes and how it is scaled when the layout lets it take its own size. Sizes in report
// pixels (96 per inch); all four 0 keep the layout's own frame.
class TExpandeLogoMarcaConfig
{
public:
    QString Name = QStringLiteral("ExpandeLogoMarcaConfig");
    int Altura = 0;
    int Esquerda = 0;
    int Topo = 0;
    int Largura = 0;
    bool Dimensionar = false; // keep the picture's proportions
    bool Esticar = true;      // stretch the picture to its frame
};

class TPdvDFeReport
{
public:
    TPdvDFeReport();
    virtual ~TPdvDFeReport();
    TPdvDFeReport(const TPdvDFeReport &) = delete;
    TPdvDFeReport &operator=(const TPdvDFeReport &) = delete;

    // The run-time class name, as the refusals of unsupported print operations name it. Every concrete
    // receipt component overrides it with its own name.
    virtual QString ClassName() const { return QStringLiteral("TPdvDFeReport"); }

    QString Impressora; // empty: the report engine's current printer
    bool MostraPreview = true;
    // Set by each print: it went through the preview and a print was sent from there (false for one that did not
    // open it, or that it closed without printing).
    bool ImpressoNaVisualizacao = false;
    bool MostraSetup = false;
    bool MostraStatus = true;
    // Pass the PDF folder through MontarPastaPDF when it is read.
    bool UsaSeparadorPathPDF = false;
    // A file name, or the picture's bytes carried in the text.
    QString Logo;
    QString Sistema = QStringLiteral("Velnori Printer - velnori.com.br");
    QString Usuario;
    QString Site;
    QString Email;
    // Millimetres, stored as written.
    double MargemInferior = 8.0;
    double MargemSuperior = 8.0;
    double MargemEsquerda = 6.0;
    double MargemDireita = 5.1;
    bool ExpandeLogoMarca = false;
    bool AlterarEscalaPadrao = false;
    int NovaEscala = 96;

    int NumCopias() const { return FNumCopias; }
    // A negative count is ignored; 0 is kept.
    void setNumCopias(int value);

    // The stored folder, or "pdf/" beside the program when none was written; with UsaSeparadorPathPDF,
    // passed through MontarPastaPDF. Always ends with "/".
    QString PathPDF() const;
    // Trimmed; a text with a file extension gives its folder as the folder and its file name as
    // NomeDocumento. An empty folder leaves the stored one (the default does not come back).
    void setPathPDF(const QString &value);

    const QString &NomeDocumento() const { return FNomeDocumento; }
    // Trimmed; a folder part goes to the PDF folder, a name without extension gains ".pdf", an empty name
    // leaves the stored one.
    void setNomeDocumento(const QString &value);

    // The full name of the last PDF file a receipt component wrote.
    const QString &ArquivoPDF() const { return FArquivoPDF; }

    TCasasDecimais &CasasDecimais() const { return *FCasasDecimais; }
    TExpandeLogoMarcaConfig &ExpandeLogoMarcaConfig() const { return *FExpandeLogoMarcaConfig; }

    // The folder hook of PathPDF (UsaSeparadorPathPDF); the base gives the folder unchanged.
    virtual QString MontarPastaPDF(const QString &APath) const;
    // A whole quantity without forcing prints plain ("3"); otherwise by CasasDecimais, in Brazilian
    // notation whatever the machine's locale.
    virtual QString FormatarQuantidade(double dValor, bool dForcarDecimais = true) const;
    // Always with its decimals, by CasasDecimais.
    virtual QString FormatarValorUnitario(double dValor) const;

protected:
    // Continuous form (a page of unlimited height); made public by the NFC-e receipt settings.
    bool FormularioContinuo = false;
    // Written by the receipt components after writing a PDF file.
    QString FArquivoPDF;

private:
    int FNumCopias = 1;
    QString FPathPDF;
    QString FNomeDocumento;
    const std::unique_ptr<TCasasDecimais> FCasasDecimais;
    const std::unique_ptr<TExpandeLogoMarcaConfig> FExpandeLogoMarcaConfig;
};
