#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// What became of each command the agent took on and of each named job (a test button, a kitchen order, the menu's
// test print): one record each, kept here and nowhere else, from the moment it is kept (answered 200) or begins, to
// its end. The job routines tell it how far they got, in the units their job has: label rows sent whole, NFC-e
// copies printed, the report document it filled and its print, a document the print service took whole and never
// confirmed, a kitchen order's acknowledgement under way. From the records, and only from them, come the lines that
// name what the agent leaves undone when it closes (as the stop begins, as a job the stop cut ends, and when the
// process is ended by force) and the answer a request still waiting gets: 503 for a job the stop cut or left
// undone, its usual answer for one that did its work.
//
// Thread-safe: the window's thread reports to it, the thread that takes a stop signal and the one that ends the
// process by force read it. Its lock is held only to read and change records, never across a line's writing or any
// wait: lines are taken under it (each record named once, by whoever comes first) and written after it, through the
// writer the owner gives. Each method says which thread calls it and whether it may wait: "no wait" is the lock's
// moment alone; "may wait for the writer" is a method that can name a record, whose line is written on the caller's
// thread for as long as the writer takes (the daily log's turn).
class TRegistroTrabalhos
{
public:
    using TId = quint64; // 0: no record

    // Writes lines that name what the agent leaves undone; Forcado: the process is being ended by force (the writer
    // must not wait long for anything then). From any thread.
    using TGravar = std::function<void(const QStringList &Linhas, bool Forcado)>;
    // The same, for a writer that may be held before it writes (its turn in the log): once it has its turn, right
    // before it writes, it asks Ainda whether the lines are still its own. False when the forced end took them over
    // while it was held (the forced end writes them): it writes nothing of them then, or they would be there twice.
    // A writer held within its write (a disk that stopped answering) cannot be told: the forced end writes its lines
    // too, for they may never get out otherwise.
    using TGravarNaVez = std::function<void(const QStringList &Linhas, bool Forcado, const std::function<bool()> &Ainda)>;

    enum class TUnidade : uint8_t
    {
        Nenhuma,
        Linhas, // label rows sent whole to the port
        Copias, // NFC-e copies printed
    };

    // A writer of the first kind takes its lines as it is called.
    explicit TRegistroTrabalhos(TGravar Gravar);
    explicit TRegistroTrabalhos(TGravarNaVez Gravar);
    // Without a writer: its lines go nowhere.
    explicit TRegistroTrabalhos(std::nullptr_t) : TRegistroTrabalhos(TGravarNaVez()) {}
    TRegistroTrabalhos(const TRegistroTrabalhos &) = delete;
    TRegistroTrabalhos &operator=(const TRegistroTrabalhos &) = delete;

    // ---- opened, begun, answered

    // Counts a "Recebendo comando..." entry stamped Quando: its place among this agent's own entries stamped the same
    // second (1 for the first, which its line leaves unmarked), so that a command's line can say which of them it was.
    // Another agent writing to the same log keeps a count of its own. Window's thread; no wait.
    int ContarRecebimento(const QDateTime &Quando);
    // A command taken on: Nome as the lines name it ("Comando Recibo40"), Recebido and Ordem its "Recebendo
    // comando..." entry's stamp and place (ContarRecebimento), Pedido the request waiting for its answer (0: none,
    // or answered when it was kept). Aguardando: kept, to run in its turn; else it begins now. 0, and nothing
    // opened, once the stop has begun: a command kept then would never run, so it is refused instead. Window's
    // thread; no wait.
    TId AbrirComando(const QString &Nome, const QDateTime &Recebido, int Ordem, quint64 Pedido, bool Aguardando);
    // The same for a named job ("Trabalho do botão ...", "Trabalho da comanda ..."), which no request waits for.
    // Once the stop has begun it is named at once, as one the stop leaves undone, and 0 is returned: it is not run.
    // Window's thread; may wait for the writer (then only).
    TId AbrirTrabalho(const QString &Nome, bool Aguardando);
    // Waiting to under way. False when the stop named it first (as it began): it is not run then. Window's thread;
    // no wait.
    bool Iniciar(TId Id);
    // Its request got its answer (when its handler returned): 503 when the stop cut it, else the handler's own.
    // Window's thread; no wait.
    void PedidoRespondido(TId Id);

    // ---- how far it got: all on the window's thread (the job's own routine, or the print's calls into the print
    // service as they go); none waits but DocumentoPreenchido

    // The job's units, all of them (as its rehearsal laid them out) and those done so far.
    void Unidades(TId Id, TUnidade Unidade, int Total, int Feitas = 0);
    // The job begins its next unit (a copy goes to its printer).
    void IniciarUnidade(TId Id);
    // The unit under way, 1 for the first (the last one begun), and all of them: the "via <n> de <N>" of a copy's
    // lines. 0 and 0 without a record.
    std::pair<int, int> UnidadeEmCurso(TId Id) const;
    // One more unit done: a row sent whole, a copy printed. A document the print service held unconfirmed is no
    // longer in doubt then.
    void UnidadeFeita(TId Id);
    // The job's first Feitas units are done (a label job's rows the printer took, as it learns of them): never fewer
    // than it counted before.
    void UnidadesFeitas(TId Id, int Feitas);
    // One more unit given up after the print service took its whole document and never confirmed it (it may have
    // printed); the job went on with the next.
    void UnidadeIncerta(TId Id);
    // A document of the job begins to go to the print service: should the process be ended by force before the print's
    // calls are over, it may still have gone whole (DocumentoEncerrado ends that doubt).
    void DocumentoEnviando(TId Id);
    // The print service took a whole document of the job and has not confirmed it yet: from now on it may print,
    // whatever else happens. Undone by the unit or document it belonged to being done.
    void DocumentoEntregue(TId Id);
    // The print service answered a whole document of the job (accepted or refused it): no longer unconfirmed; it
    // counts as done once the job counts it (a row, a copy), and as nothing if the print fails on that answer.
    void DocumentoRespondido(TId Id);
    // The print's calls into the print service are over: a document that was going out went whole (DocumentoEntregue)
    // or never will.
    void DocumentoEncerrado(TId Id);
    // Why a failed attempt of the job must not be followed by another (its work would run again from the start):
    // "parte do trabalho pode já ter sido impressa e ele não é repetido, para não sair duas vezes" and what it sent
    // (Progresso); empty when nothing of it reached a printer or may have (units done, a document held unconfirmed, a
    // print from its preview).
    QString NaoRepetir(TId Id) const;
    // What the job sent, for the line that ends it: "; 2 de 10 linhas enviadas à impressora", "; 1 de 3 cópias
    // impressas", with " e 1 sem confirmação" for those the print service took and never confirmed; empty without
    // units.
    QString Progresso(TId Id) const;
    // A document of the job printed from its preview, or (SemConfirmacao) sent from there whole to a print service
    // that never confirmed it: a job whose work is that print (text mode) has done it, or may have.
    void ImpressoNaVisualizacao(TId Id, bool SemConfirmacao = false);
    // Whether a document of the job was printed from its preview, as ImpressoNaVisualizacao last told it, and
    // (SemConfirmacao) whether that print is one the print service never confirmed. False without a record.
    bool ImpressaoVisualizada(TId Id, bool *SemConfirmacao = nullptr) const;
    // The report document it filled (of type Tipo: "Recibo", "Carne"...) waits for its print; the record of that
    // document is returned: the job's own, or, for a second document of the same job or one filled outside any
    // command or named job (Id 0), a record of its own. Filled once the stop has begun, it is named at once: it may
    // wait for the writer then.
    TId DocumentoPreenchido(TId Id, const QString &Tipo);
    // That document is being printed (or shown in its preview). False when the stop named it first (as it began):
    // it is not printed then.
    bool ImprimindoDocumento(TId Id);
    // A kitchen order printed by the job; its acknowledgement to the webhook is under way. Id 0: printed outside any
    // named job: the acknowledgement gets a record of its own. The record of the acknowledgement is returned.
    TId Confirmando(TId Id, const QString &NotionId);

    // ---- its end: all on the window's thread (an acknowledgement's end comes back to it as an event). Cortar and
    // Cortado never wait; the others name the records the stop cut and may wait for the writer

    // The stop cut the job short: it leaves undone what it had not done (SemConfirmacao: after the print service
    // took a whole document of it, unconfirmed). False, and nothing marked, before the stop has begun or for a
    // record that has ended. Named as it ends (Terminar), or by the forced end.
    bool Cortar(TId Id, bool SemConfirmacao = false);
    bool Cortado(TId Id) const;
    // Its job's routine returned (done, failed or cut). A job the stop cut is named now, once. The record of a job
    // that filled a report document, or printed a kitchen order whose acknowledgement is under way, stays open for
    // that (see Concluir); one kept again to wait its turn stays waiting.
    void Terminar(TId Id);
    // The last step of the record is over: its report document's print (or preview), its kitchen order's
    // acknowledgement. Named now if the stop cut it.
    void Concluir(TId Id);
    // Kept again, to run in its turn (under way to waiting). False once the stop has begun: it would never run, so it
    // is named now, as left undone, and its request is to be refused.
    bool Aguardar(TId Id);
    // The stop cut a kitchen order's acknowledgement: "Comanda <Notion_Id> impressa, mas a confirmação da impressão
    // ao webhook foi interrompida com o fechamento do agente: ...", once, and the record ends.
    void ConfirmacaoInterrompida(TId Id);

    // ---- the stop

    // The agent begins to close (once or more): no command is taken on from now on, and every record still waiting
    // for its turn (a kept command or named job, a filled document not printing) is named now, for it will never
    // run. What is under way is named when it ends, if the stop cut it. Called on whichever thread begins the stop
    // (the thread that takes a stop signal, or the window's thread when the window closes or the application quits)
    // and again on the window's thread by a job the stop cut, which may come before it; may wait for the writer.
    void IniciarEncerramento();
    // The process is ended by force: everything not named yet and not done is named now, by what its record
    // knows (a print under way, a document held unconfirmed, the rows sent, an acknowledgement under way), and
    // nothing is named after it. Called on the thread that ends the process by force; waits up to 500 ms for the
    // lines named before it to be written by their own writers, then writes what is left through the writer, told
    // it is a forced end (which bounds its wait).
    void FimForcado();
    // The answer the request Pedido gets at a forced end: 200 when its job did all its work (or its handler had
    // returned with that answer), else 503. Called on the thread that ends the process by force; no wait.
    int StatusDoPedido(quint64 Pedido) const;

private:
    enum class TEstado : uint8_t
    {
        Aguardando,
        EmAndamento,
        Documento,  // its report document waits for its print
        Imprimindo, // its report document is printing
        Confirmando,
        Terminado,
    };
    struct TRegistro
    {
        QString Nome;
        QDateTime Recebido; // commands only
        int Ordem = 0;
        quint64 Pedido = 0;
        TEstado Estado = TEstado::Aguardando;
        TUnidade Unidade = TUnidade::Nenhuma;
        int Total = 0;
        int Feitas = 0;
        int Iniciadas = 0;
        int Incertas = 0;
        bool Enviando = false;
        bool SemConfirmacao = false;
        // A document the print service answered and the job has not counted yet.
        bool DocumentoRespondido = false;
        bool Impresso = false;
        // The print from its preview was never confirmed (as the preview told it, whatever its documents did later).
        bool ImpressoSemConfirmacao = false;
        bool Cortado = false;
        bool Nomeado = false;
        QString TipoDocumento;
        QString NotionId;
    };

    TId Abrir(TRegistro Registro);
    // From state De to Para (left as it is in another state); false when the stop named it first.
    bool Passar(TId Id, TEstado De, TEstado Para);
    TRegistro *Achar(TId Id);
    const TRegistro *Achar(TId Id) const;
    // The line of a record as it stands; empty when it did all its work. Forcado: at a forced end, when a document
    // still going out may yet go whole before the process ends.
    static QString LinhaDe(const TRegistro &r, bool Forcado = false);
    static QString ProgressoDe(const TRegistro &r, bool Forcado = false);
    static bool TudoFeito(const TRegistro &r);
    // The lines taken and not written yet, by number.
    using TLinhas = std::vector<quint64>;
    // Takes the record's line under the lock: marks it named, and keeps the line until it is written.
    void Nomear(TRegistro &r, TLinhas &Linhas, bool Forcado = false);
    // Writes lines taken, outside the lock, and lets them go.
    void Escrever(const TLinhas &Linhas, bool Forcado);
    void EscreverTextos(const QStringList &Textos, bool Forcado, const std::function<bool()> &Ainda = {}) const;

    TGravarNaVez m_gravar;
    mutable std::mutex m_trava;
    std::map<TId, TRegistro> m_registros;
    TId m_ultimo = 0;
    bool m_encerrando = false;
    bool m_forcado = false;
    // Lines named and not written yet: should their writer be held (a log that does not take them), the forced end
    // writes them.
    std::map<quint64, QString> m_aEscrever;
    quint64 m_ultimaLinha = 0;
    // Told as lines are written.
    std::condition_variable m_escritas;
    // The answers of the last requests whose records ended, for a forced end that asks after their handler returned.
    std::map<quint64, int> m_pedidosRespondidos;
    QDateTime m_segundo;
    int m_noSegundo = 0;
};
