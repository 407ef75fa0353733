/*
 * Draws TRDprint documents on screen and into PDF, and runs their modal preview window.
 * PintarPapel lays down the paper: the white sheet, the green bars and the tractor strips.
 * RDprintPintarPagina then writes each placement at its line and at its X in 1/120 inch,
 * stretching a monospaced face so every character takes its pitch's exact width. The preview's
 * TFolha widget keeps references to the document and to the dialog's page number, so changing
 * pages only updates that number and repaints. A print from the preview goes through
 * RDprintEnviarComProgresso and records its outcome on the document's ImpressaoVisualizada.
 */
#include "platform/RDprintPreview.h"

#include "platform/PdvException.h"
#include "platform/ServicoImpressao.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr double kRemalina = 0.5; // inches of tractor strip at each side

// Any setting other than Oito means 6 lines per inch.
double LinhasPorPolegada(const TRDprint &doc) { return doc.TamanhoQteLPP == Oito ? 8.0 : 6.0; }

// The page as paper: white, green bars on striped paper, the tractor strips with their holes.
void PintarPapel(QPainter &p, const TRDprint &doc, double ppi)
{
    const QSizeF tam = RDprintTamanhoPagina(doc);
    p.fillRect(QRectF(0, 0, tam.width() * ppi, tam.height() * ppi), Qt::white);
    const double esquerda = doc.OpcoesPreview.Remalina ? kRemalina * ppi : 0;
    const double largura = doc.TamanhoQteColunas / 10.0 * ppi;
    const double linha = ppi / LinhasPorPolegada(doc);
    if (doc.OpcoesPreview.PaginaZebrada)
        for (int l = 3; l < doc.TamanhoQteLinhas; l += 6)
            p.fillRect(QRectF(esquerda, l * linha, largura, std::min(3, doc.TamanhoQteLinhas - l) * linha),
                       QColor(0xDD, 0xF0, 0xDD));
    if (doc.OpcoesPreview.Remalina) {
        p.save();
        // A pen of width 0 is Qt's cosmetic pen, one device pixel wide at any zoom.
        p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 0));
        p.drawLine(QPointF(esquerda, 0), QPointF(esquerda, tam.height() * ppi));
        p.drawLine(QPointF(esquerda + largura, 0), QPointF(esquerda + largura, tam.height() * ppi));
        p.setBrush(QColor(0xEE, 0xEE, 0xEE));
        const double r = 0.08 * ppi;
        // Holes come every half inch from a quarter inch down, centred in each strip: with 80
        // columns they sit at x = 0.25 and x = 0.75 + 8 = 8.75 inches.
        for (double y = 0.25; y < tam.height(); y += 0.5)
            for (double x : {kRemalina / 2, kRemalina * 1.5 + doc.TamanhoQteColunas / 10.0})
                p.drawEllipse(QPointF(x * ppi, y * ppi), r, r);
        p.restore();
    }
}

} // namespace

QSizeF RDprintTamanhoPagina(const TRDprint &doc)
{
    const double strips = doc.OpcoesPreview.Remalina ? 2 * kRemalina : 0;
    // With 80 columns and 66 lines at 6 per inch the page is 8 by 11 inches, or 9 by 11 with the
    // strips.
    return QSizeF(doc.TamanhoQteColunas / 10.0 + strips, doc.TamanhoQteLinhas / LinhasPorPolegada(doc));
}

void RDprintPintarPagina(QPainter &p, const TRDprint &doc, int pagina, double ppi)
{
    PintarPapel(p, doc, ppi);
    // A page number outside the document still gets blank paper, which is what a document with no
    // pages shows and writes to PDF.
    if (pagina < 1 || pagina > doc.Paginas().size())
        return;
    const double esquerda = doc.OpcoesPreview.Remalina ? kRemalina * ppi : 0;
    const double alturaLinha = ppi / LinhasPorPolegada(doc);
    p.save();
    p.setPen(Qt::black);
    for (const TRDTrecho &t : doc.Paginas().at(pagina - 1).Trechos) {
        QFont fonte(QStringLiteral("DejaVu Sans Mono"));
        fonte.setStyleHint(QFont::Monospace);
        // Glyphs take 80 per cent of the line's height and never less than one pixel. Bold is the
        // only flag the face itself shows: the pitch and the expanded flags act through the width
        // below.
        fonte.setPixelSize(std::max(1, int(alturaLinha * 0.8)));
        fonte.setBold(t.Fonte & negrito);
        const QFontMetricsF fm(fonte, p.device());
        // The advance of "M" stands for every character's, since the face is monospaced.
        const double avanco = fm.horizontalAdvance(QLatin1Char('M'));
        // Each character takes exactly the printer's width for its pitch: the face is stretched to it.
        const double celula = RDLarguraCaractere(t.Fonte) * ppi / kRDUnidadesPorPolegada;
        p.setFont(fonte);
        p.save();
        // The baseline is set so that the glyphs' box, from ascent to descent, is centred in its
        // line.
        p.translate(esquerda + t.X * ppi / kRDUnidadesPorPolegada,
                    (t.Linha - 1) * alturaLinha + (alturaLinha + fm.ascent() - fm.descent()) / 2);
        // At 96 pixels per inch, 10 cpi gives a cell of 12 × 96 / 120 = 9.6 pixels and 17 cpi
        // gives 5.6. A face with no measured advance is drawn unscaled.
        p.scale(avanco > 0 ? celula / avanco : 1, 1);
        p.drawText(QPointF(0, 0), t.Texto);
        p.restore();
    }
    p.restore();
}

void RDprintSalvarPdf(const TRDprint &doc, const QString &arquivo)
{
    QPdfWriter pdf(arquivo);
    const QSizeF tam = RDprintTamanhoPagina(doc);
    // The PDF page is exactly the paper's size in inches with no margins, so the drawing's origin
    // is the paper's corner.
    pdf.setPageSize(QPageSize(tam, QPageSize::Inch, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The pages are painted at this resolution, which is passed on as the pixels per inch.
    pdf.setResolution(600);
    pdf.setTitle(doc.Titulo);
    QPainter p;
    if (!p.begin(&pdf))
        throw EPdvException(QStringLiteral("Não foi possível gravar o PDF %1").arg(arquivo));
    // At least one PDF page is written, blank when the document has none.
    const int paginas = std::max<int>(1, doc.Paginas().size());
    for (int i = 1; i <= paginas; ++i) {
        if (i > 1)
            pdf.newPage();
        RDprintPintarPagina(p, doc, i, pdf.resolution());
    }
    p.end();
}

void RDprintEnviarComProgresso(const TRDprint &doc)
{
    std::unique_ptr<QProgressDialog> progresso;
    // The progress window is built only in a widget application, and only when the document asks
    // for it; anywhere else the job is sent with no window.
    if (doc.MostrarProgresso && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // A range of 0 to 1, no cancel button and no delay make the window show at once; events
        // are then processed so it is drawn before the send blocks.
        progresso = std::make_unique<QProgressDialog>(QStringLiteral("Imprimindo..."), QString(), 0, 1);
        progresso->setWindowTitle(doc.Titulo);
        progresso->setCancelButton(nullptr);
        progresso->setMinimumDuration(0);
        progresso->setValue(0);
        QCoreApplication::processEvents();
    }
    // An error from the send leaves here unchanged, and the window is destroyed along with its
    // pointer.
    doc.EnviarParaImpressora();
    if (progresso)
        progresso->setValue(1);
}

void RDprintPreview(TRDprint &doc)
{
    // The active window, when there is one, becomes the dialog's parent.
    TRDprintPreview dlg(doc, QApplication::activeWindow());
    dlg.exec();
}

// ---------------------------------------------------------------- the preview window

namespace {

// The page as a widget, sized once to the page at the zoom. It reads the dialog's page number
// through a reference, so it must not outlive the dialog that owns that number.
class TFolha : public QWidget
{
public:
    // One pixel more each way keeps the right and bottom edges from being cut when the size is
    // rounded down.
    TFolha(const TRDprint &doc, const int &pagina, QWidget *parent) : QWidget(parent), m_doc(doc), m_pagina(pagina)
    {
        const QSizeF tam = RDprintTamanhoPagina(doc);
        setFixedSize(int(tam.width() * Ppi()) + 1, int(tam.height() * Ppi()) + 1);
    }
    // The logical DPI times the zoom, where the zoom counts as at least 1 per cent.
    double Ppi() const { return logicalDpiX() * std::max(1, m_doc.OpcoesPreview.PreviewZoom) / 100.0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        RDprintPintarPagina(p, m_doc, m_pagina, Ppi());
    }

private:
    const TRDprint &m_doc;
    const int &m_pagina;
};

} // namespace

TRDprintPreview::TRDprintPreview(TRDprint &doc, QWidget *parent) : QDialog(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("RDprintPreview"));
    setWindowTitle(doc.OpcoesPreview.CaptionPreview);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *barra = new QHBoxLayout;
    // Auto-default is off, so no button becomes the dialog's default when it takes focus.
    const auto botao = [this, barra](QPushButton *&b, const char *nome, const QString &texto) {
        b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setAutoDefault(false);
        barra->addWidget(b);
    };
    botao(btnAnterior, "btnAnterior", QStringLiteral("< Anterior"));
    lblPagina = new QLabel(this);
    barra->addWidget(lblPagina);
    botao(btnProxima, "btnProxima", QStringLiteral("Próxima >"));
    barra->addStretch(1);
    botao(btnImprimir, "btnImprimir", QStringLiteral("Imprimir"));
    botao(btnSalvarPdf, "btnSalvarPdf", QStringLiteral("Salvar PDF"));
    botao(btnFechar, "btnFechar", QStringLiteral("Fechar"));
    layout->addLayout(barra);
    auto *rolagem = new QScrollArea(this);
    rolagem->setBackgroundRole(QPalette::Dark);
    // The sheet gets m_pagina by reference: IrParaPagina changes it, and the next paint shows the
    // new page.
    m_folha = new TFolha(doc, m_pagina, rolagem);
    rolagem->setWidget(m_folha);
    layout->addWidget(rolagem, 1);

    connect(btnAnterior, &QPushButton::clicked, this, [this] { IrParaPagina(m_pagina - 1); });
    connect(btnProxima, &QPushButton::clicked, this, [this] { IrParaPagina(m_pagina + 1); });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::accept);
    // An error from a print or from a PDF save is shown in a message box and leaves the dialog
    // open; e.what() is read as UTF-8.
    connect(btnImprimir, &QPushButton::clicked, this, [this] {
        try {
            Imprimir();
        } catch (const std::exception &e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    });
    connect(btnSalvarPdf, &QPushButton::clicked, this, [this] {
        const QString arquivo = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"), QString(),
                                                             QStringLiteral("PDF (*.pdf)"));
        // An empty name means the file dialog was cancelled.
        if (arquivo.isEmpty())
            return;
        try {
            SalvarPdf(arquivo);
        } catch (const std::exception &e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    });
    // This sets the label and the buttons' states before the dialog is shown. The window is then
    // fitted to the page plus room for the bar and the scroll area, within 1200 by 900.
    IrParaPagina(1);
    resize(std::min(m_folha->width() + 60, 1200), std::min(m_folha->height() + 100, 900));
}

void TRDprintPreview::IrParaPagina(int pagina)
{
    // A document with no pages counts as one, so the label reads "Página 1 de 1" and both buttons
    // are off.
    const int total = std::max<int>(1, m_doc.Paginas().size());
    m_pagina = std::clamp(pagina, 1, total);
    lblPagina->setText(QStringLiteral("Página %1 de %2").arg(m_pagina).arg(total));
    btnAnterior->setEnabled(m_pagina > 1);
    btnProxima->setEnabled(m_pagina < total);
    m_folha->update();
}

void TRDprintPreview::Imprimir()
{
    // Only a failure the print service may still print is noted before it is raised again: an
    // EEncerramento whose SemConfirmacao() is true, or an EImpressaoSemConfirmacao. Any other
    // error leaves ImpressaoVisualizada as it was.
    try {
        RDprintEnviarComProgresso(m_doc);
    } catch (const EEncerramento &e) {
        if (e.SemConfirmacao())
            NotarSemConfirmacao();
        throw;
    } catch (const EImpressaoSemConfirmacao &) {
        NotarSemConfirmacao();
        throw;
    }
    // This is reached only when the send raised nothing.
    Notar(TRDImpressaoVisualizada::Impressa);
}

void TRDprintPreview::Notar(TRDImpressaoVisualizada Impressao)
{
    m_doc.ImpressaoVisualizada = Impressao;
    if (m_doc.AoImprimirNaVisualizacao)
        m_doc.AoImprimirNaVisualizacao(Impressao);
}

void TRDprintPreview::NotarSemConfirmacao()
{
    // A print already recorded as Impressa or SemConfirmacao is never changed to SemConfirmacao.
    if (m_doc.ImpressaoVisualizada == TRDImpressaoVisualizada::Nenhuma)
        Notar(TRDImpressaoVisualizada::SemConfirmacao);
}

void TRDprintPreview::SalvarPdf(const QString &arquivo) { RDprintSalvarPdf(m_doc, arquivo); }
