#pragma once

// Registration numbers, phone numbers, postal codes and access keys in the notations printed on the
// receipts. Pure text functions: the same texts whatever the machine's locale.

#include <QString>

// Fills the "*" of `mascara` with the trimmed value, both walked from their right ends; other mask
// characters are copied. Once the value is used up a "*" takes "0"; value characters beyond the number
// of "*" are dropped from the value's left ("123" in "**.***" gives "00.123").
QString PreencherMascara(const QString &valor, const QString &mascara);

// The phone's digits in the mask for their count ("(11)2345-6789", "0800-123-4567", "+55(11)92345-6789");
// empty when there are no digits other than zeros. A default area code is put in front of a number of
// nine digits or fewer.
QString MascararTelefone(const QString &telefone, const QString &dddPadrao = QString());

// 000.000.000-00 and 00.000.000/0000-00 from the digits, filled with "0" on the left (a longer text keeps
// its first digits).
QString MascararCPF(const QString &texto);
QString MascararCNPJ(const QString &texto);
// CNPJ form for exactly 14 digits, CPF form for any other count, empty without digits.
QString MascararDocumento(const QString &texto);

// The state registration's mask for the state (upper or lower case), chosen by the length of `ie` as
// passed (punctuation included).
QString MascaraInscricaoEstadual(const QString &ie, const QString &uf);
// The registration's letters and digits in its state's mask; "ISENTO" (blanks and letter case aside) is
// given back as passed.
QString MascararInscricaoEstadual(const QString &ie, const QString &uf);

// 00000-000: fewer than five digits are filled on the left to five, five digits on the right to eight,
// any other count on the left to eight (a longer text keeps its first eight).
QString MascararCEP(const QString &texto);
QString MascararCEPNumero(int cep);

// The key's digits in groups of four separated by one blank (a 44-digit key gives 54 characters).
QString AgruparChaveAcesso(const QString &chave);
