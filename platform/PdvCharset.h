#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Character-set helpers of the label and fiscal-document code: 8-bit code pages, plain ASCII, line breaks
// and hexadecimal forms of byte strings.

// Windows-1252 bytes reduced to plain ASCII: accented letters become their unaccented look-alikes (a fixed
// table), then every byte other than BS, LF, CR and 32 to 126 becomes a blank.
QByteArray TextoAsciiSimples(const QByteArray &ansi);
// The same for a text, taken first as the system's 8-bit bytes (what that page cannot hold reads as '?').
QString TextoAsciiSimples(const QString &texto);

// The system's 8-bit code page: Windows-1252 on every platform.
int AnsiDoSistema();

// Re-encodes 8-bit text from one code page to another (437, 850, 852, 860, 1250, 1252 and whatever else the
// C library's iconv knows as "CP<n>"); a character the target page cannot hold, or a byte the source page
// does not define, becomes '?'. Equal pages give the bytes unchanged. Raises EConvertError for a page that
// iconv does not know.
QByteArray RecodificarPaginaCodigo(const QByteArray &bytes, int paginaOrigem, int paginaDestino);

// Line breaks made uniform: a text that is blank after trimming comes back unchanged; otherwise every CR LF
// and every remaining lone CR become LF, and then every LF becomes `quebra`.
QString NormalizarQuebrasLinha(const QString &texto, const QString &quebra = QStringLiteral("\n"));
QByteArray NormalizarQuebrasLinha(const QByteArray &texto, const QByteArray &quebra = QByteArrayLiteral("\n"));

// Every byte below 32 or above 127 written as "\x" and two upper-case hexadecimal digits; others unchanged.
QByteArray EscaparBytesHexa(const QByteArray &bytes);
// Two upper-case hexadecimal digits per byte.
QString BytesParaHexa(const QByteArray &bytes);
// The bytes read as one unsigned big-endian number (at most the last 8 bytes count).
uint64_t BytesBigEndianParaInteiro(const QByteArray &bytes);
// Two hexadecimal digits (either case) per byte, a last odd digit ignored. False, with `bytes` emptied,
// when a digit pair is not hexadecimal.
bool TentarHexaParaBytes(const QString &hexa, QByteArray &bytes);
