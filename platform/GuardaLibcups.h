#pragma once

// The program's own httpConnect2, httpWait, cupsSendRequest, cupsWriteRequestData, cupsCancelJob2, httpUpdate and
// httpWrite2 stand in front of libcups's. The connections libcups makes for a print (its default connection, and
// those it makes aside for one call, as for a queue's PPD) are reached by no caller, and each of their reads waits up
// to libcups's minute for a scheduler that fell silent: on the application's main thread, with the window frozen.
// Through the first two, the calling thread's watch (TVigiaLibcups) bounds each connect and turns each wait into
// short ones between which the window answers; the third tells it which request goes out. Once the watch gave a call
// up, no request and no part of a job's document goes out on that thread any more (the third and fourth refuse them,
// as a connection that failed): a job created then would never be known, and a document sent then would print
// unconfirmed. A job a print cancels (the fifth: libcups's cupsPrintFiles2, which Qt's print engine calls, cancels the
// job whose document failed, on the print's own connection) is handed to the watch, which cancels it on a connection
// of its own. The sixth tells the watch the moment a request's answer begins to be read (a job's document's last part
// was then handed to the connection, which may still hold much of it), when its answer's status came, and when the
// connection failed or ended instead; the third and fourth tell it of a request or a part of a document libcups found
// its connection ended under (within the call), and the seventh of a write that failed on a watched connection.
// libcups takes a document whose answer never came, its connection closed, for one sent (its last status is still
// the job's creation's), and Qt's print drops libcups's outcome anyway: the watch sees the connection's end itself.
// Once the process is being ended by force, the third and fourth hold the calling thread until its end
// (EsperarSeEncerradoAForca): nothing more reaches the scheduler after the lines that name what had not. A cancel
// still goes: it prints nothing, and a job left without its document would stay pending.
//
// What it assumes of libcups:
// - its own calls to the seven go through its PLT, so that the program's definitions, exported
//   (platform/CMakeLists.txt), take them;
// - it reads an IPP answer waiting with httpWait(http, its time-out in ms) and takes a wait that found nothing
//   for the answer's end, without asking the connection's time-out callback;
// - it waits for a request's "100 Continue" with httpWait(http, 1000), and sends the request's body when that
//   wait finds nothing;
// - every other wait of a connection with a time-out asks that callback after each time-out;
// - it sends every IPP request through cupsSendRequest, a job's document (cupsStartDocument) as the one request
//   of a print whose length is CUPS_LENGTH_VARIABLE, its data through cupsWriteRequestData, and cancels the job of
//   a document that failed through cupsCancelJob2;
// - it reads every IPP answer through httpUpdate, once the request's last part (a document's final chunk) was
//   handed to the connection;
// - it writes every part of a request, a document's final chunk included, through httpWrite2 (called, or handed to
//   ippWriteIO).
// A libcups that calls its own functions directly (linked with -Bsymbolic, or with the calls folded by LTO)
// leaves the guard out without a word; ServicoImpressao.LibcupsConnectsAndReadsThroughTheGuard fails then.
// Checked on libcups 2.4.2 (Debian 2.4.2-3+deb12u11, amd64).
//
// libcups's own functions are looked up as the program starts; a libcups without one ends the program there,
// with a message on stderr.

typedef struct _http_s http_t;

// What a thread's watch does with the connections libcups makes while it is set (VigiarLibcups).
class TVigiaLibcups
{
public:
    // A watched connection waits this long at a time: its own waits are those of this length.
    static constexpr int kIntervaloMs = 100;
    // While the other end has not read what was handed to a watched connection, its waits are cut in slices of
    // this length, the watch asked between them (AguardandoLeitura).
    static constexpr int kFatiaMs = 10;

    virtual ~TVigiaLibcups() = default;
    // The bound, in ms, of a connection libcups is about to make with its own bound `msec` (-1: none); -1 refuses
    // it (libcups sees a connection that failed).
    virtual int PrazoConexao(int msec) = 0;
    // libcups could not connect: errno `erro`.
    virtual void SemConexao(int erro) = 0;
    // libcups begins to wait on watched `http` for what comes next of an IPP answer.
    virtual void ComecarEspera(http_t *http) = 0;
    // After each interval of silence of watched `http`: true waits one more, false gives the call up (it fails).
    virtual bool EsperarMais(http_t *http) = 0;
    // libcups sends an IPP request; `Streamed`: its body follows without a length, as a job's document does.
    // `Trabalho`: the job it names (its job-id; 0 when it names none). `Criacao`: it creates a job (Create-Job),
    // whose number comes back only with its answer. False refuses it (libcups sees a connection that failed), and
    // nothing more goes out on this thread until the next watch.
    virtual bool PedidoEnviado(bool Streamed, int Trabalho, bool Criacao) = 0;
    // The request PedidoEnviado was just told of is held for the forced end (EsperarSeEncerradoAForca): it never goes.
    virtual void PedidoRetido() {}
    // libcups, done sending on watched `http` (what it had written is with the system), begins to read what the
    // scheduler answers (httpUpdate).
    virtual void LerResposta(http_t *http) { (void)http; }
    // On watched `http`, a read of the answer brought its status (httpUpdate returned one, and not an interim
    // "100 Continue").
    virtual void RespostaRecebida(http_t *http) { (void)http; }
    // On watched `http`, the connection failed or ended without an answer (httpUpdate failed), or under a request or
    // a part of a job's document (httpWrite2, cupsSendRequest or cupsWriteRequestData failed): `erro` is libcups's
    // errno of it (EPIPE for a connection the other end closed; 0 when libcups kept none).
    virtual void ConexaoPerdida(http_t *http, int erro) { (void)http; (void)erro; }
    // Whether the watch waits for the other end of `http` to read what was handed to it (a document): the
    // connection's waits then ask it again every kFatiaMs, so that the moment it was read is known at once.
    virtual bool AguardandoLeitura(http_t *http) { (void)http; return false; }
    // A print cancels job `job` of queue `fila` (cupsCancelJob2): true when it was cancelled.
    virtual bool CancelarTrabalho(const char *fila, int job, bool purge) = 0;
};

// Sets the calling thread's watch (null: libcups as it is); returns the one it replaces. The connections the last
// one was given wait as libcups waits from then on.
TVigiaLibcups *VigiarLibcups(TVigiaLibcups *vigia);

// How often libcups went through the guard: connections given to a watch, and waits of their own taken over.
struct TPassagensLibcups
{
    long Conexoes = 0;
    long Esperas = 0;
};
TPassagensLibcups PassagensLibcups();

// libcups's own function `nome`, never `propria`, the program's of the same name; null when libcups has none.
void *FuncaoDaLibcups(const char *nome, const void *propria);

// FuncaoDaLibcups, or the end of the program with a message on stderr (exit code 1) when libcups has none.
void *ExigirFuncaoDaLibcups(const char *nome, const void *propria);
