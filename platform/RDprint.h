#pragma once

// Text-mode printing for dot-matrix printers. A document is a list of pages; a page is a grid of lines and
// columns (columns at 10 characters per inch, lines at 6 or 8 per inch) on which texts are placed at a line
// and a column in one of the printer's fonts. The pages are then shown in a preview, drawn as PDF, or sent to
// the printer as an ESC/P byte stream through a raw CUPS job. The grid and the stream writer are plain data
// and functions; the preview and the progress window live in RDprintPreview.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include <cstdint>

// Font set of a placement: any combination of these flags; 0 is the normal font (10 cpi).
enum TTipoFonteItem : uint8_t { negrito = 1, expandido = 2, comp12 = 4, comp17 = 8 };
using TTipoFonte = uint8_t;

enum TLinhasPorPolegada : uint8_t { Seis, Oito };
enum TModeloImpressora : uint8_t { Epson };

// Horizontal positions are kept in 1/120 inch, the unit in which every pitch of the printer has a whole
// character width: 10 cpi = 12, 12 cpi = 10, 17 cpi (condensed pica, 17.14 cpi) = 7; expanded doubles it.
constexpr int kRDUnidadesPorPolegada = 120;
int RDLarguraCaractere(TTipoFonte fonte);

// One text placed on a line, starting X units (1/120 inch) from the left edge of the grid.
struct TRDTrecho
{
    int Linha = 1; // 1-based
    int X = 0;
    QString Texto;
    TTipoFonte Fonte = 0;
};

struct TRDPagina
{
    QList<TRDTrecho> Trechos; // in placement order
};

struct TRDOpcoesPreview
{
    bool Preview = true;
    bool Remalina = false;      // tractor-feed strips with their holes at both sides of the page
    bool PaginaZebrada = false; // green-bar paper: every other band of three lines shaded
    QString CaptionPreview;
    int PreviewZoom = 100; // per cent
};

// What was sent to the printer from a document's preview before it closed.
enum class TRDImpressaoVisualizada : uint8_t
{
    Nenhuma,        // nothing, or only prints that failed
    Impressa,       // a print the print service took
    SemConfirmacao, // only a print whose whole document the print service took and never answered: it may print
};

class TRDprint
{
public:
    TRDprint() = default;
    ~TRDprint() = default;
    TRDprint(const TRDprint &) = delete;
    TRDprint &operator=(const TRDprint &) = delete;

    // ---- settings (take effect at Abrir)
    TModeloImpressora ModeloImpressora = Epson;
    TLinhasPorPolegada TamanhoQteLPP = Seis;
    int TamanhoQteLinhas = 66;  // an 11-inch continuous form at 6 lines per inch
    int TamanhoQteColunas = 80; // 8 inches at 10 cpi
    // Bytes sent right after the printer's own reset (ESC @); empty sends nothing more.
    QByteArray ResetPersonalizado;
    TRDOpcoesPreview OpcoesPreview;
    bool MostrarProgresso = true;
    QString Titulo;       // the spooler's job title
    QString NomeImpressora; // empty: the user's default CUPS printer

    // ---- document
    // Starts a document on page 1. False (and nothing started) when one is open already or the page has no
    // line or no column.
    bool Abrir();
    bool Aberto() const { return m_aberto; }
    void Novapagina();
    // Ends the document: the preview opens when it is on (and prints from its button), otherwise the pages
    // are sent to the printer. Raises the send's error; the document is closed in every case.
    void Fechar();
    // After Fechar with the preview on: what was printed from it (its button shows a print's error itself).
    TRDImpressaoVisualizada ImpressaoVisualizada = TRDImpressaoVisualizada::Nenhuma;
    // Told each time ImpressaoVisualizada changes while the preview is still open (a person printed from it).
    std::function<void(TRDImpressaoVisualizada)> AoImprimirNaVisualizacao;
    // Ends the document without showing or printing anything.
    void Abortar();
    int PaginaAtual() const { return int(m_paginas.size()); }
    const QList<TRDPagina> &Paginas() const { return m_paginas; }

    // ---- placements on the current page. Text past the last column or a line outside the page is not
    // printed; control characters print as blanks (they would otherwise reach the printer as commands).
    // Text at a line and column.
    void ImpF(int linha, int coluna, const QString &texto, TTipoFonte fonte = 0);
    // Text centred on a column: it starts half its printed width before the column.
    void ImpC(int linha, int coluna, const QString &texto, TTipoFonte fonte = 0);
    // Text right-aligned within `largura` characters of its font starting at the column (a longer text is
    // placed from the column).
    void impDir(int linha, int coluna, int largura, const QString &texto, TTipoFonte fonte = 0);

    // The grid as text, one entry per line of the page, for logs and checks: each text from left to right at
    // the column its start falls in, one column per character whatever the font; a text that would overlap
    // the one before it (narrow pitches hold more characters than columns) starts one blank after it.
    QStringList TextoPagina(int pagina) const;

    // The whole document as the printer's byte stream.
    QByteArray ComandosImpressora() const;
    // Sends the stream as one raw CUPS job to NomeImpressora or the default printer. Raises EPdvException when
    // there is no printer or CUPS refuses the job.
    void EnviarParaImpressora() const;

private:
    void Colocar(int linha, int x, const QString &texto, TTipoFonte fonte);
    bool m_aberto = false;
    QList<TRDPagina> m_paginas;
};

// The ESC/P stream of pages for an Epson printer (see RDprint.cpp for the exact commands).
QByteArray GerarEscPEpson(const QList<TRDPagina> &paginas, int linhas, TLinhasPorPolegada lpp,
                          const QByteArray &resetPersonalizado);
// Sends bytes as one raw job (EnviarTrabalhoRawCups) to the queue, or to the user's default destination when the
// queue is empty. A refused job fails with "Falha ao enviar a impressão para <queue>: <CUPS's message>".
void EnviarJobRawCups(const QString &fila, const QString &titulo, const QByteArray &dados);
