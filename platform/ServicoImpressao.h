#pragma once

#include <QString>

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
// each have a bound of a few seconds, far below libcups's own half a minute, so a host that takes no
// connection or a listener that never answers does not hold the caller.
TServicoImpressao ConsultarServicoImpressao();

// The reason to give for a print that failed with `motivo`: the scheduler's message when it does not answer,
// otherwise `motivo` itself. Asks the scheduler once; meant for paths where a print has already failed, so a
// print that goes through costs nothing more.
QString MotivoFalhaImpressao(const QString &motivo);
