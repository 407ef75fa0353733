#pragma once

#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class TClientDataSet;
class TRptDataSetPipeline;
class TRptReport;

// One filled report document waiting for its print, with everything its pages read from.
//
// Ownership: the pending print owns its tables and their pipelines. Its report is shared with the window,
// which shows the last filled document of each template (the report outlives the print there, its texts
// kept, its lists gone). Only this print's own report ever points at its pipelines, so on destruction
// they are unbound from that report alone and then freed, tables last. Nothing else is unbound: a print
// whose preview is still open keeps every list it was filled with, whatever is filled meanwhile.
class TImpressaoPendente
{
public:
    TImpressaoPendente(const QString &Tipo, std::shared_ptr<TRptReport> Relatorio);
    ~TImpressaoPendente();
    TImpressaoPendente(const TImpressaoPendente &) = delete;
    TImpressaoPendente &operator=(const TImpressaoPendente &) = delete;

    // The document type ("OSComprovante", "Carne", "Recibo"...).
    const QString Tipo;
    // What became of it: its record in the agent's register of jobs (0: none).
    quint64 Registro = 0;
    TRptReport &Relatorio() const { return *m_relatorio; }
    const std::shared_ptr<TRptReport> &RelatorioCompartilhado() const { return m_relatorio; }

    // A new empty table and its pipeline, both owned by this print until it is freed.
    TRptDataSetPipeline &NovaLista(TClientDataSet *&Tabela);

private:
    std::shared_ptr<TRptReport> m_relatorio;
    struct TLista;
    std::vector<std::unique_ptr<TLista>> m_listas;
};

// The documents filled and not yet printed, in the order their fills began. Every filled document prints
// once: a fill never replaces one that waits, and one that is printing (its preview open) keeps its data.
// Ownership: the queue owns each pending print from the end of its fill until its print has returned.
class TFilaImpressao
{
public:
    using TImprimir = std::function<void(TImpressaoPendente &)>;
    using TLog = std::function<void(const QString &)>;
    using TPreencher = std::function<std::unique_ptr<TImpressaoPendente>()>;

    void Adicionar(std::unique_ptr<TImpressaoPendente> Impressao);
    // Runs a fill with its place in the queue kept from its start: a fill lets the message loop run, and a
    // command read meanwhile (its fill nested in this one) prints after it. A fill that raises (or gives
    // nothing) leaves no place behind; its error goes on to the caller.
    void Preencher(const TPreencher &Preenchimento);
    // Documents filled or being filled and not yet taken for printing.
    int Pendentes() const { return int(m_fila.size()); }
    bool Imprimindo() const { return m_imprimindo; }
    bool Preenchendo() const { return m_preenchendo > 0; }

    // Prints the waiting documents oldest first, each with Imprimir, and frees each once its print (or its
    // preview) has returned. Documents filled meanwhile (while a preview is open) are printed by the same
    // call, after the one on screen; a call made while one prints returns at once and leaves them to it.
    // Nothing is printed while a fill runs (the call returns and leaves the queue as it is), so that no
    // document goes ahead of one whose fill began first. A failed print is logged
    // ("Erro ao imprimir <type>: <message>") and the others still print; the first failure is raised again
    // once the queue is empty. One given up for the stop (EEncerramento) is no failure: Imprimir tells its record
    // (the line that names it comes from there), and the queue goes on.
    void ImprimirTodas(const TImprimir &Imprimir, const TLog &Log);

private:
    // An empty entry is the place of a fill still running.
    std::list<std::unique_ptr<TImpressaoPendente>> m_fila;
    bool m_imprimindo = false;
    int m_preenchendo = 0;
};
