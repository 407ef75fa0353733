#pragma once

#include "platform/PdvDateTime.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <cstdint>

class QIODevice;

// Text, number, date, file and clock helpers shared by the fiscal-document, receipt and label code.
// Positions and lengths are in UTF-16 characters and 1-based where a position is returned, as the
// callers count them.

// ---- Text ----

// Fills `texto` with `caractere` on the left (or right) up to `tamanho` characters; a longer text is cut to
// its first `tamanho` characters.
QString CompletarEsquerda(const QString &texto, int tamanho, QChar caractere = QLatin1Char(' '));
QString CompletarDireita(const QString &texto, int tamanho, QChar caractere = QLatin1Char(' '));

// The decimal text of `valor` zero-filled on the left to `tamanho` characters (a longer number is cut to its
// first characters, as CompletarEsquerda). A negative number keeps its sign in front of the zeros.
QString InteiroComZeros(int64_t valor, int tamanho);

// Only the characters '0' to '9'.
QString ManterDigitos(const QString &texto);
// Only the ASCII letters and the digits '0' to '9'.
QString ManterLetrasDigitos(const QString &texto);
// True when the text is not empty and holds only '0' to '9'.
bool TemSoDigitos(const QString &texto);
// Drops the leading zeros but never the last character: "000" gives "0", "0012" gives "12".
QString TirarZerosEsquerda(const QString &texto);
// 1-based position of the last occurrence of `sub` in `texto`; 0 when there is none or `sub` is empty.
int PosicaoUltimaOcorrencia(const QString &sub, const QString &texto);
// `quantidade` blanks (none for zero or less).
QString TextoEspacos(int quantidade);
// TextoVazio: the text has no character at all; TextoPreenchido: the opposite.
bool TextoVazio(const QString &texto);
bool TextoPreenchido(const QString &texto);
// Without the blanks and control characters (code 32 and below) at both ends; other white space, such as
// the no-break space, stays.
QString AparaBrancosControle(const QString &texto);
// The text unchanged: message literals pass through it.
QString TextoNativo(const QString &texto);

// Fits a line to `colunas` characters by widening each separator into fill characters: the text is cut to
// `colunas` characters (and trimmed when `aparar`), then every separator becomes an equal run of fill
// characters, the last separators taking the remainder one each. Without a separator the text is padded
// on the right.
QString DistribuirNosSeparadores(const QString &texto, int colunas, const QString &separador = QStringLiteral("|"),
                                 QChar preencher = QLatin1Char(' '), bool aparar = true);

// ---- Numbers ----

// Formats `valor` by a numeric mask: '0' a digit always written, '#' a digit written when significant, '.'
// the decimal point, ',' anywhere in the number turns on digit grouping by thousands; other characters
// (and text between quotes) are written as they stand before or after the number. Up to three sections
// split by ';': positive, negative (written without an automatic minus sign) and zero. Rounding is half
// away from zero on the value's 15-significant-digit decimal form, so 2.675 with "0.00" gives 2.68.
// `separadorMilhar` null means no grouping character.
QString FormatarNumeroMascara(const QString &mascara, double valor, QChar separadorDecimal, QChar separadorMilhar);

// Brazilian notation: comma decimals, dot thousands, whatever the machine's locale. Empty mask: ",0.00".
QString NumeroFormatoBrasil(const QString &mascara, double valor);
QString NumeroFormatoBrasil(double valor);
// Mask for `casas` decimal places: "0" for zero or less, otherwise "0." and that many zeros, with a leading
// "," when `separadorMilhar` (2 gives ",0.00").
QString MascaraDecimais(int casas, bool separadorMilhar = true);
// `valor` formatted by `mascara` with the given decimal mark and no thousands separator ("#0.00", '.':
// 3.1 gives "3.10").
QString FloatComSeparador(double valor, const QString &mascara = QStringLiteral("0.00"),
                          QChar separadorDecimal = QLatin1Char('.'));
// A decimal number with "." or "," as decimal mark (one mark at most, optional sign, blanks around
// trimmed, no thousands separators); empty or unreadable text gives `padrao`.
double TextoParaFloatPadrao(const QString &texto, double padrao = 0);
// Like TextoParaFloatPadrao, but when both "." and "," occur the last of them is the decimal mark and the
// others are thousands separators ("1.234,5" and "1,234.5" give 1234.5). Raises EConvertError for a text
// that is no number.
double TextoParaFloatFlexivel(const QString &texto);
// A whole decimal number that fits in 32 bits: optional leading blanks, an optional sign, digits and nothing
// after them (a trailing blank makes it no number); any other text gives `padrao`.
int TextoParaInteiroPadrao(const QString &texto, int padrao = 0);
// A digit string (optional sign) with `decimais` implied decimal places: "12345" with 2 gives 123.45.
// Anything else gives 0.
double DecimaisImplicitosParaFloat(const QString &texto, int decimais);

// ---- Dates ----

// A date-time by a mask of these tokens (letter case ignored): YYYY, YY, MM (month; minutes right after
// an hour token), DD, HH, NN, SS, ZZZ; other characters are written as they stand. 0 (not set) gives an
// empty text.
QString DataComoTexto(TDateTime data, const QString &mascara = QStringLiteral("DD/MM/YYYY"));

// ---- Files and clock ----

// Reads up to `tamanho` bytes from the current position of `stream` (fewer at its end).
QByteArray LerBytesDoStream(QIODevice &stream, int64_t tamanho);
// The running program's folder, with a trailing separator.
QString PastaDoExecutavel();
// The file name with its extension (from its last "." after the last "/" or "\") replaced, or the
// extension added when it has none: "123-nfe.xml" and ".pdf" give "123-nfe.pdf".
QString TrocarExtensao(const QString &arquivo, const QString &extensao);
// The folder with a trailing separator added when it has none ("/" or "\" count); empty stays empty.
QString ComBarraFinal(const QString &pasta);
// Appends the line and CR LF to the file, creating the file (not its folder). The text form writes
// Windows-1252. Nothing is written for an empty file name; a write failure gives false and nothing else.
bool AnexarLinhaLog(const QString &arquivo, const QByteArray &linha);
bool AnexarLinhaLog(const QString &arquivo, const QString &linha);
// Spells the control bytes of a command string: 0, 1, 2, 3, 5, 6, 8, 9, 10, 12, 13, 17, 21, 27, 28, 29 by
// name ("[STX]", "[CR]"...), 32 to 126 unchanged, every other byte as "[" + decimal value + "]".
QByteArray NomearBytesControle(const QByteArray &bytes);
// The machine's current UTC offset, daylight saving included: a sign and four digits ("-0300").
QString DeslocamentoFusoLocal();
