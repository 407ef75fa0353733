#pragma once

// The screen side of text-mode printing: the modal preview of a document's pages, the progress window shown
// while a job is sent, and the pages drawn as PDF. The pages are drawn the way the printer lays them out: a
// monospaced face, 10 characters per inch, expanded characters twice as wide, 12 and 17 cpi narrower.

#include "platform/RDprint.h"

#include <QDialog>

class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;

// Draws one page with its top left corner at the painter's origin, at `pontosPorPolegada` device pixels per
// inch; with the tractor strips on (Remalina) the page is wider by half an inch each side.
void RDprintPintarPagina(QPainter &painter, const TRDprint &doc, int pagina, double pontosPorPolegada);
// The page's size in inches, strips included.
QSizeF RDprintTamanhoPagina(const TRDprint &doc);
// Every page of the document into a PDF file, one PDF page per page. Raises EPdvException when the file
// cannot be written.
void RDprintSalvarPdf(const TRDprint &doc, const QString &arquivo);
// Opens the modal preview of the document; it returns once the preview is closed.
void RDprintPreview(TRDprint &doc);
// Sends the document to the printer, with the progress window when the document asks for it.
void RDprintEnviarComProgresso(const TRDprint &doc);

class TRDprintPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TRDprintPreview(TRDprint &doc, QWidget *parent = nullptr);

    const TRDprint &Documento() const { return m_doc; }
    int Pagina() const { return m_pagina; }
    void IrParaPagina(int pagina);
    // Sends the document to the printer and notes it on the document (ImpressaoVisualizada); raises the send's
    // error (the button shows it in a message box).
    void Imprimir();
    void SalvarPdf(const QString &arquivo);

    QPushButton *btnAnterior = nullptr;
    QPushButton *btnProxima = nullptr;
    QPushButton *btnImprimir = nullptr;
    QPushButton *btnSalvarPdf = nullptr;
    QPushButton *btnFechar = nullptr;
    QLabel *lblPagina = nullptr;

private:
    // A print sent from here whose whole document the print service took and never confirmed: it may print.
    void NotarSemConfirmacao();
    // Notes what was printed on the document and tells whoever asked (AoImprimirNaVisualizacao).
    void Notar(TRDImpressaoVisualizada Impressao);

    TRDprint &m_doc;
    int m_pagina = 1;
    QWidget *m_folha = nullptr;
};
