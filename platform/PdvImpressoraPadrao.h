#pragma once

#include <QString>
#include <QStringList>

// The session's default printer is the CUPS default destination of the user (lpoptions), which every
// program printing through CUPS, Qt's print dialogs included, starts from.
//
// Each of these asks the scheduler over a connection of its own, within a few seconds and while the window keeps
// answering (PerguntarAoServicoImpressao), never through Qt's printer lookups or libcups's default connection,
// which wait a minute for each read of a scheduler that stalls. Each raises EPdvException with the print
// service's message ("O serviço de impressão (CUPS) em ... não responde: ...") when the scheduler does not answer.

// The destinations, named as Qt's QPrinterInfo names them ("fila", or "fila/instância" for an instance) and in
// CUPS's order, and the default one among them (empty when there is none).
struct TImpressorasCups
{
    QStringList Nomes;
    QString Padrao;
};
TImpressorasCups ImpressorasCups();

// Makes the named destination ("fila" or "fila/instância") the default one. Raises EPdvException when CUPS does
// not know it or the choice cannot be saved.
void DefinirImpressoraPadrao(const QString &nome);
