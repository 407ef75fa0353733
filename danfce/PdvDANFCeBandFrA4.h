#pragma once

// The NFC-e receipt on an A4 sheet: the report form (one framed page with a receipt stub for the
// recipient's signature, the emitter, item columns, totals, payments, taxes, the fiscal-message area, the
// consumer and the QR code) and the component that prints through it.
//
// Ownership: the component creates one form per print and frees it when the print, preview or PDF is
// done, also when it fails; the form owns its report (bands and elements) and reads the document being
// printed from the component's FpNFe, which the component does not own. Every element a before-print
// rule fills is looked up once, when the form is built, so a misspelt name fails there and not half-way
// through a receipt.

#include "danfce/PdvNFeDANFEClass.h"
#include "platform/ReportEngine.h"

#include <QString>
#include <cstdint>
#include <memory>

class QIODevice;
class TNFe;
class TPdvNFeDANFCeBandA4;

// Kept in a namespace of its own: the roll receipt's output kind has values of the same names.
namespace PdvDANFCeBandFrA4 {
enum TPdvNFeDANFCeBandA4Filtro : uint8_t { fiNenhum, fiPDF };
}
using PdvDANFCeBandFrA4::TPdvNFeDANFCeBandA4Filtro;

class TfrmPdvDANFCeBandFrA4
{
public:
    // Applies the component's margins to the report.
    explicit TfrmPdvDANFCeBandFrA4(TPdvNFeDANFCeBandA4 &AOwner);
    ~TfrmPdvDANFCeBandFrA4();
    TfrmPdvDANFCeBandFrA4(const TfrmPdvDANFCeBandFrA4 &) = delete;
    TfrmPdvDANFCeBandFrA4 &operator=(const TfrmPdvDANFCeBandFrA4 &) = delete;

    TRptReport &rlReportA4() const { return *FrlReportA4; }
    // Rescales the form by M / D (a form drawn at D pixels per inch shown at M): sizes, positions and fonts.
    void Escalar(int M, int D);

    TPdvNFeDANFCeBandA4Filtro FFiltro = PdvDANFCeBandFrA4::fiNenhum;
    // Set by the driver; the A4 page is the same either way.
    bool FResumido = false;

private:
    struct TElementos;

    void Construir();
    void ConstruirRecibo();
    void ConstruirEmitente();
    void ConstruirItens();
    void ConstruirTotais();
    void ConstruirPagamentos();
    void ConstruirTributosERodape();

    TNFe &NFe() const;
    // Design pixels in millimetres at the form's scale.
    double Px(double pixels) const { return RptPx(pixels * FEscala); }

    void rlReportA4BeforePrint();
    void rlbReciboHeaderBeforePrint(TRptBand &band);
    void RLBand1BeforePrint(TRptBand &band);
    void RLBand3BeforePrint(TRptBand &band);
    void RLBand4BeforePrint(TRptBand &band);
    void RLBand5BeforePrint(TRptBand &band);
    void RLBand12BeforePrint(TRptBand &band);
    void RLBand13BeforePrint(TRptBand &band);
    void RLBand17BeforePrint(TRptBand &band);
    void RLBand14BeforePrint(TRptBand &band);
    void RLBand7BeforePrint(TRptBand &band);
    void RLBand8BeforePrint(TRptBand &band);
    void RLBand9BeforePrint(TRptBand &band);
    void RLBand15BeforePrint(TRptBand &band);
    void RLBand16BeforePrint(TRptBand &band);
    void RLBand10BeforePrint(TRptBand &band);
    void RLBand11BeforePrint(TRptBand &band);
    void rlbConsumidorBeforePrint(TRptBand &band);
    void rlbRodapeBeforePrint(TRptBand &band);

    TPdvNFeDANFCeBandA4 &FPdvNFeDANFCeBandA4;
    int FNumItem = 0;
    int FNumPag = 0;
    // The item list is being printed: the column titles open each of its pages, and no other page.
    bool FListandoItens = false;
    // Between the first item and the end of the payments: a page break there closes the framed box at the
    // bottom of the page and opens it again at the top of the next.
    bool FNaMoldura = false;
    QString FRecebemoDe;
    double FEscala = 1;
    std::unique_ptr<TRptReport> FrlReportA4;
    std::unique_ptr<TElementos> E;
};

// The A4 NFC-e receipt component: picks the document and prints it as the A4 page to the printer, the
// preview, a PDF file or a PDF stream. The summary operations print the same page.
class TPdvNFeDANFCeBandA4 : public TPdvNFeDANFCEClass
{
public:
    TPdvNFeDANFCeBandA4();
    ~TPdvNFeDANFCeBandA4() override;

    QString ClassName() const override { return QStringLiteral("TPdvNFeDANFCeBandA4"); }

    void ImprimirDANFE(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumido(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEPDF(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEPDF(QIODevice &AStream, TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumidoPDF(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumidoPDF(QIODevice &AStream, TNFe *ANFe = nullptr) override;

protected:
    // The document being printed; it stays set after the print.
    TNFe *FpNFe = nullptr;

private:
    friend class TfrmPdvDANFCeBandFrA4;

    // ANFe, or the first document of the linked NF-e component; raises "Componente PdvNFe não atribuído"
    // (with a soft hyphen in "atribuído") without either.
    void SelecionarNFe(TNFe *ANFe);
    void Imprimir(bool resumido, TPdvNFeDANFCeBandA4Filtro filtro, QIODevice *stream = nullptr);
};
