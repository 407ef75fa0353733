#pragma once

#include <QString>

// The session's default printer is the CUPS default destination of the user (lpoptions), which every
// program printing through CUPS, Qt's print dialogs included, starts from.

// Name of the default destination; empty when there is none.
QString ImpressoraPadraoAtual();
// Makes the named destination the default one. Raises EPdvException when CUPS does not know it or the
// choice cannot be saved.
void DefinirImpressoraPadrao(const QString &nome);
