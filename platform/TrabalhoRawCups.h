#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Sends `Dados` as one raw job (CUPS_FORMAT_RAW: the bytes reach the printer unfiltered) titled `Titulo`, its
// document named `Documento`, to the queue `Fila` of the print service, or to the user's default destination when
// `Fila` is empty: how the text-mode documents and the label ports print through CUPS.
//
// The scheduler is asked first (ExigirServicoImpressao), and every call waits as TVigiaServicoImpressao says: the
// agent answers meanwhile, a scheduler that falls silent costs seconds, and the stop gives the call up at once. A
// job created whose document did not go whole, or was refused, is cancelled (under the watch: on a connection of
// its own, within its bounds, also while the agent closes); one whose whole document the scheduler took without
// answering may print, and is left as it is.
//
// Raises EEncerramento, as it is, when the stop gave a call up. Any other failure raises EPdvException: the print
// service's message when the scheduler does not answer; "There is no default printer currently selected" when
// `Fila` is empty and there is none; Recusa(queue, CUPS's message) when CUPS refused the job (a job refused once
// created is cancelled), or the print service's message in its place when the scheduler no longer answers.
void EnviarTrabalhoRawCups(const QString &Fila, const QByteArray &Titulo, const QByteArray &Documento,
                           const QByteArray &Dados,
                           const std::function<QString(const QString &Fila, const QString &Erro)> &Recusa);
