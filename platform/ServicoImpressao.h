#pragma once

#include "platform/PdvException.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>

// Whether the CUPS scheduler this process prints through (cupsServer(): CUPS_SERVER, client.conf or the local
// socket) answers. To libcups and Qt a scheduler that does not answer looks like a machine without printers,
// so a print that failed asks here before it blames a printer.

struct TServicoImpressao
{
    QString Endereco; // the scheduler's socket path, or host:port
    QString Falha;    // why it did not answer; empty when it answered
    bool Responde() const { return Falha.isEmpty(); }
    // "O serviço de impressão (CUPS) em <Endereco> não responde: <Falha>"
    QString Mensagem() const;
    // "O serviço de impressão (CUPS) em <Endereco> não leu o documento inteiro: <Falha>": a job's document was handed
    // whole to the connection, and the scheduler stopped reading it before its end (the rest waits in this machine's
    // queues), or the scheduler hung up in the middle of it (the connection reset, or gone under a write). It has
    // not got the document; the job is cancelled.
    QString MensagemDocumentoNaoLido() const;
    // Raises EPdvException with Mensagem() when it did not answer.
    void Exigir() const;
};

// Connects to the scheduler and asks it one question (its default destination). The connection and the answer
// each have a bound of a few seconds, far below libcups's own minute per read, so a host that takes no
// connection or a listener that never answers does not hold the caller; on the application's main thread the
// question is asked aside while the window keeps answering (EsperarAtendendo).
TServicoImpressao ConsultarServicoImpressao();

// Asked before a print asks Qt or libcups anything: to them a scheduler that takes the connection and never
// answers is one to wait up to a minute for at every read, on the printing thread, with nothing answered
// meanwhile. Raises EPdvException with the print service's message when the scheduler does not answer; one that
// answers costs one short question.
void ExigirServicoImpressao();

// For as long as it lives, the calls the application's main thread makes into the print service (ours, and Qt's
// for a print: the printer list, the queue's PPD and options, the job) wait while the window keeps answering (user
// input held until it ends, so no click starts another such call; a close of the window begins the stop at once),
// and give up after the few seconds of silence the
// scheduler's question is given, or at once when the agent begins to close: a scheduler that answered and then
// fell silent costs a print seconds, not minutes. It works through the guard in front of libcups
// (GuardaLibcups.h) and does not ask the scheduler first (ExigirServicoImpressao does). Off the main thread, or
// within another one, it changes nothing.
class TVigiaServicoImpressao
{
public:
    TVigiaServicoImpressao();
    ~TVigiaServicoImpressao();
    TVigiaServicoImpressao(const TVigiaServicoImpressao &) = delete;
    TVigiaServicoImpressao &operator=(const TVigiaServicoImpressao &) = delete;

    // Why a call gave up: the print service's message ("... não responde: <reason>"), or that the agent is
    // closing; empty while none did.
    QString Falha() const;
    // The call that gave up was the wait for the scheduler's answer to a job's document it had read whole (what the
    // system tells of the connection: nothing of it left unread on this machine), or the scheduler closed the
    // connection in order after such a document instead of answering: the scheduler holds the document, and the
    // job may print. A document handed whole to the connection and not read whole is not: its job is cancelled.
    bool SemConfirmacao() const;
    // Raises EPdvException with Falha() when a call gave up: EEncerramento when it gave up for the stop (carrying
    // SemConfirmacao()), EImpressaoSemConfirmacao when the scheduler's silence came after a whole document. Qt
    // takes a call that gave up for a printer without
    // options or a job not sent: asked after each group of calls, before what they found is used or a failure is
    // blamed on anything else.
    void Conferir() const;

private:
    bool m_ativa = false;
};

// A print given up, for the scheduler's silence or its hanging up, after the scheduler read its whole document and
// before it answered: it may have printed, and sent again it may print twice. The message says so ("... recebeu o documento
// inteiro, mas não confirmou a impressão ..."). Given up for the stop instead, the same is an EEncerramento that
// carries SemConfirmacao.
class EImpressaoSemConfirmacao : public EPdvException
{
public:
    using EPdvException::EPdvException;
};

// "serviço de impressão (CUPS) em <Endereco> recebeu o documento inteiro, mas não confirmou a impressão" (without
// " em <Endereco>" when none is given): the one wording of a document the scheduler holds unconfirmed.
QString TextoSemConfirmacao(const QString &Endereco = {});

// How far a print's document went, as the printing thread tells it (TAvisoDocumentos).
enum class TEtapaDocumento : uint8_t
{
    Enviando, // it begins to go to the scheduler: should the process end before the print's calls are over, it may
              // still have gone whole
    Entregue, // the scheduler read it whole (or answered it) and its answer is awaited: from then on it may print,
              // whatever else happens (the scheduler falls silent, the stop gives the wait up, the process ends).
              // Handed whole to a connection that still holds part of it, it is still Enviando
    Respondido, // the scheduler answered it (took it or refused it: the print says which)
    Encerrado, // the print's calls into the print service are over (answered, failed or given up)
};

// For as long as it lives, Aviso is told, on the printing thread, of every print's document as it goes (watched
// calls only, see TVigiaServicoImpressao). Each one registered is told; its end waits for a call under way, so Aviso
// is never told once it is gone.
class TAvisoDocumentos
{
public:
    explicit TAvisoDocumentos(std::function<void(TEtapaDocumento)> Aviso);
    ~TAvisoDocumentos();
    TAvisoDocumentos(const TAvisoDocumentos &) = delete;
    TAvisoDocumentos &operator=(const TAvisoDocumentos &) = delete;

private:
    unsigned long long m_id;
};

// The reason to give for a print that failed with `motivo`: the scheduler's message when it does not answer,
// otherwise `motivo` itself. Asks the scheduler once; meant for paths where a print has already failed, so a
// print that goes through costs nothing more.
QString MotivoFalhaImpressao(const QString &motivo);

typedef struct _http_s http_t; // libcups's connection

// Asks the scheduler what `Pedido` asks over `http`, a connection of its own with the bounds of the question
// above (a few seconds to connect, a few of silence at each read, whatever `Pedido` asks and however many
// requests it takes), aside while the window keeps answering; so a scheduler that stalls at any point costs
// seconds, not libcups's minute per read on the window's thread. `Pedido` runs on another thread: it touches
// only `http` and what the caller leaves alone until this returns, and reads libcups's last error there. Not run
// when the scheduler took no connection. The print service as found: `Falha` says why it did not answer, at the
// connection or at the last request of `Pedido`.
TServicoImpressao PerguntarAoServicoImpressao(const std::function<void(http_t *)> &Pedido);
