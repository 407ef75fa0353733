#pragma once

#include <QString>

// Whole decimal numbers as the platform's integer conversion reads them: blanks before the number, an
// optional sign, at least one digit and nothing after, within the range of a 32-bit integer.
// StrToInt raises EConvertError ("'x' is not a valid integer value") for anything else.
int StrToInt(const QString &texto);
bool TryStrToInt(const QString &texto, int &valor);
int StrToIntDef(const QString &texto, int padrao);
