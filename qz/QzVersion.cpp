#include "qz/QzVersion.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <functional>
#include <string_view>

#ifndef VELNORI_VERSION
#define VELNORI_VERSION "0.0.0.0"
#endif

// The block itself, in a section of its own and marked used so that neither compiler nor linker drops it.
extern "C" {
__attribute__((used, section(".velnori_version"))) const char VelnoriFileVersionBlock[] =
    "<<VelnoriFileVersion=" VELNORI_VERSION ">>";
}

namespace {

// Parses "a.b.c.d>>" (one to four numbers up to 65535; missing ones are 0). False for anything else, so
// that the marker text inside this reader's own code is never taken for a block.
bool ParseVersion(std::string_view text, uint32_t parts[4])
{
    int count = 0;
    size_t i = 0;
    while (count < 4) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        uint32_t value = 0;
        int digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + uint32_t(text[i] - '0');
            if (++digits > 5 || value > 0xFFFF)
                return false;
            ++i;
        }
        parts[count++] = value;
        if (i < text.size() && text[i] == '.') {
            ++i;
            continue;
        }
        break;
    }
    if (text.substr(i, 2) != ">>")
        return false;
    for (int k = count; k < 4; ++k)
        parts[k] = 0;
    return true;
}

} // namespace

void GetFileVersion(const QString &FileName, uint32_t &MS, uint32_t &LS)
{
    MS = 0;
    LS = 0;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return;
    uchar *data = file.map(0, file.size());
    if (!data)
        return;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size_t(file.size()));
    const std::string_view marker(VersionBlockMarker);
    const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
    auto it = bytes.begin();
    while (true) {
        it = std::search(it, bytes.end(), searcher);
        if (it == bytes.end())
            break;
        const size_t at = size_t(it - bytes.begin()) + marker.size();
        uint32_t parts[4];
        if (ParseVersion(bytes.substr(at, 32), parts)) {
            MS = parts[0] << 16 | parts[1];
            LS = parts[2] << 16 | parts[3];
            break;
        }
        ++it;
    }
    file.unmap(data);
}

void GetAppVersion(uint32_t &MS, uint32_t &LS)
{
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (path.isEmpty())
        path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    GetFileVersion(path, MS, LS);
}

QString VersionToStr(uint32_t MS, uint32_t LS)
{
    return QStringLiteral("%1.%2.%3.%4").arg(MS >> 16).arg(MS & 0xFFFF).arg(LS >> 16).arg(LS & 0xFFFF);
}
