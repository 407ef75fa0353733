#pragma once

#include <QString>
#include <cstdint>

// The four-part file version of an executable. The build embeds the project version in a marked block of
// the executable; these helpers read it back from the file itself, like a version resource.

// Sets both numbers to 0, then, when the file carries the version block, MS to major << 16 | minor and
// LS to patch << 16 | tweak.
void GetFileVersion(const QString &FileName, uint32_t &MS, uint32_t &LS);

// GetFileVersion of the running executable.
void GetAppVersion(uint32_t &MS, uint32_t &LS);

// "major.minor.patch.tweak", each without leading zeros.
QString VersionToStr(uint32_t MS, uint32_t LS);

// The marker that opens the version block; the block is the marker, the version text "a.b.c.d" and ">>".
inline constexpr char VersionBlockMarker[] = "<<VelnoriFileVersion=";
