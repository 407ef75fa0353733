#pragma once

#include "platform/PdvException.h"

// A routine whose group is not built yet fails loudly rather than pretending to print.
[[noreturn]] inline void RotinaIndisponivel(const char *name)
{
    throw Exception(QStringLiteral("Rotina não disponível nesta versão: ") + QString::fromUtf8(name));
}
