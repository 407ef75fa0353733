#pragma once

#include <QString>

// Check-digit validators of the Brazilian taxpayer numbers. Each gives an empty text when the number is
// valid and the reason otherwise. The number may be written with its usual punctuation (".", "/", "-" and
// blanks); any other character makes it invalid. A number made of one repeated digit is refused.
QString MensagemValidacaoCNPJ(const QString &cnpj);
QString MensagemValidacaoCPF(const QString &cpf);
