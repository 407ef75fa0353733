#pragma once

#include <QByteArray>
#include <QString>

// The system's 8-bit code page is Windows-1252 on every platform, so the settings file, the daily log
// and the 8-bit texts stay byte-compatible with the Windows agent.
namespace CodePage {

// Characters that Windows-1252 cannot hold become '?'.
QByteArray ToCp1252(const QString &text);
QString FromCp1252(const QByteArray &bytes);

// True when the bytes are well-formed UTF-8 (an empty text is).
bool IsValidUtf8(const QByteArray &bytes);

// UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252: the safe reading of text of unknown encoding.
QString DecodeUtf8OrCp1252(const QByteArray &bytes);

} // namespace CodePage
