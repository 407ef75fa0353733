#pragma once

#include <QString>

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
