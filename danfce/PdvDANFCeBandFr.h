#pragma once

// The 80 mm NFC-e roll receipt: the report form (the sale receipt rlVenda and the cancelled receipt
// rlCancelamento) and the component that prints through it.
//
// Ownership: the component creates one form per print and frees it when the print, preview or PDF is
// done, also when it fails; the form owns its two reports (with their bands and elements) and reads the
// document being printed straight from the component's FpNFe, which the component does not own. Nothing
// of the form outlives the print. The form builds its bands and elements in code and keeps a pointer to
// every element a band's before-print rule works on, so no rule looks an element up by name while printing.
// The items and payments are read from the document by the sub-details' record events (one record per
// item or payment), without a table in between.

#include "danfce/PdvNFeDANFEClass.h"
#include "platform/ReportEngine.h"

#include <QString>
#include <cstdint>
#include <memory>

class QIODevice;
class TNFe;
class TPdvNFeDANFCeBand;

enum TPdvNFeDANFCeFiltro : uint8_t { fiNenhum, fiPDF };

class TPdvNFeDANFCeBandFr
{
public:
    explicit TPdvNFeDANFCeBandFr(TPdvNFeDANFCeBand &AOwner);
    ~TPdvNFeDANFCeBandFr();
    TPdvNFeDANFCeBandFr(const TPdvNFeDANFCeBandFr &) = delete;
    TPdvNFeDANFCeBandFr &operator=(const TPdvNFeDANFCeBandFr &) = delete;

    TRptReport &rlVenda() const { return *FrlVenda; }
    TRptReport &rlCancelamento() const { return *FrlCancelamento; }

    // Summary receipt: no legend, no item lines, no gap after the items (set by the driver).
    bool fResumido = false;
    TPdvNFeDANFCeFiltro fFiltro = fiNenhum;

private:
    struct TVenda;
    struct TCancelamento;

    void ConstruirVenda();
    void ConstruirCancelamento();

    // Sizes of the design, in screen pixels at 96 per inch, as the engine's millimetres at the form's scale.
    double Px(double pixels) const { return RptPx(pixels) * fEscala; }
    TRptFont Fonte(double pixels, bool negrito = false, bool italico = false) const; // Arial
    TRptFont FonteItem() const;                                                      // FonteLinhaItem

    TNFe &NFe() const;
    // Width of the bands of a report (the sale receipt unless named) and of the sub-details' bands (2 mm in
    // from each side), millimetres. Each report takes its paper and margins from the driver.
    double LarguraBanda() const { return LarguraBanda(*FrlVenda); }
    static double LarguraBanda(const TRptReport &r);
    double LarguraSubDetalhe() const { return LarguraBanda() - 4; }

    // rlVenda: the set-up, then one rule per band, in print order.
    void rlVendaBeforePrint();
    void AjustarLarguras();
    void AjustarLogo();
    void AjustarQRCode();
    void PreencherConsumidor();
    void rlbMsgContingenciaBeforePrint(TRptBand &band);
    void rlbLegendaBeforePrint(TRptBand &band);
    void rlbDetItemBeforePrint(TRptBand &band);
    void rlbDescItemBeforePrint(TRptBand &band);
    void rlbFreteItemBeforePrint(TRptBand &band);
    void rlbOutroItemBeforePrint(TRptBand &band);
    void rlbGapBeforePrint(TRptBand &band);
    void rlbTotalBeforePrint(TRptBand &band);
    void rlbTotalDescontoBeforePrint(TRptBand &band);
    void rlbTotalFreteBeforePrint(TRptBand &band);
    void rlbTotalAcrescimoBeforePrint(TRptBand &band);
    void rlbTotalAPagarBeforePrint(TRptBand &band);
    void rlbPagamentoBeforePrint(TRptBand &band);
    void rlbTrocoBeforePrint(TRptBand &band);
    // Shared by rlbChaveDeAcesso, rlbConsumidor and rlbMensagemFiscal.
    void rlbChaveDeAcessoBeforePrint(TRptBand &band);
    void rlbQRLateralBeforePrint(TRptBand &band);
    void rlbRodapeBeforePrint(TRptBand &band);
    void lSistemaBeforePrint(TRptElement &e);

    // rlCancelamento.
    void rlCancelamentoBeforePrint();
    void rlbMensagemContribuinteCancBeforePrint(TRptBand &band);
    void rlbConsumidorCancBeforePrint(TRptBand &band);
    void rlbMensagemFiscalCancBeforePrint(TRptBand &band);

    // The item line with its description fitted: "[DesProd]" replaced by the description cut or filled
    // to the fewest characters (at least 10) that make the line reach the memo's width less 40 pixels.
    QString LinhaComDescricaoAjustada(const QString &linha, const QString &descricao, const TRptElement &memo) const;

    TPdvNFeDANFCeBand &fPdvNFeDANFCeBand;
    // AlterarEscalaPadrao: NovaEscala / 96; otherwise 1.
    const double fEscala;
    int fNumItem = 0;
    int fNumPagto = 0;
    std::unique_ptr<TRptReport> FrlVenda;
    std::unique_ptr<TRptReport> FrlCancelamento;
    std::unique_ptr<TVenda> V;
    std::unique_ptr<TCancelamento> C;
};

// The 80 mm roll receipt component: picks the document, carries its settings into the report and sends
// the receipt to the printer, the preview, a PDF file or a PDF stream.
class TPdvNFeDANFCeBand : public TPdvNFeDANFCEClass
{
public:
    TPdvNFeDANFCeBand();
    ~TPdvNFeDANFCeBand() override;

    QString ClassName() const override { return QStringLiteral("TPdvNFeDANFCeBand"); }

    // Pixels of the logo area.
    int TamanhoLogoHeight = 50;
    int TamanhoLogoWidth = 77;
    // The font of the item, discount and other-charges lines.
    TRptFont &FonteLinhaItem() const { return *FFonteLinhaItem; }

    void ImprimirDANFE(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumido(TNFe *ANFe = nullptr) override;
    // The cancelled receipt; unlike the base operation it leaves Cancelada as the caller set it.
    void ImprimirDANFECancelado(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEPDF(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEPDF(QIODevice &AStream, TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumidoPDF(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumidoPDF(QIODevice &AStream, TNFe *ANFe = nullptr) override;
    void ImprimirEVENTO(TNFe *ANFe = nullptr) override;
    void ImprimirEVENTOPDF(TNFe *ANFe = nullptr) override;
    void ImprimirEVENTOPDF(QIODevice &AStream, TNFe *ANFe = nullptr) override;
    using TPdvNFeDANFCEClass::ImprimirINUTILIZACAO;
    using TPdvNFeDANFCEClass::ImprimirINUTILIZACAOPDF;

protected:
    // The document being printed; it stays set after the print.
    TNFe *FpNFe = nullptr;

private:
    friend class TPdvNFeDANFCeBandFr;

    // Stores the document to print (EscolherNFe).
    void SelecionarNFe(TNFe *ANFe);
    void Imprimir(bool cancelado, bool resumido, TPdvNFeDANFCeFiltro filtro, QIODevice *stream = nullptr);

    const std::unique_ptr<TRptFont> FFonteLinhaItem;
};
