#include "platform/CodePage.h"

#include <cstdint>
#include <cstring>

namespace CodePage {

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five positions the code page leaves undefined,
// which map to the C1 control of the same value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

QByteArray ToCp1252(const QString &text)
{
    // Most texts hold only characters that are their own byte (ASCII and U+00A0..U+00FF).
    const char16_t *u = reinterpret_cast<const char16_t *>(text.constData());
    bool simples = true;
    for (qsizetype i = 0; i < text.size(); ++i)
        simples &= !((u[i] >= 0x80 && u[i] < 0xA0) || u[i] > 0xFF);
    if (simples)
        return text.toLatin1();

    QByteArray out(text.size(), Qt::Uninitialized);
    char *o = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            o[n++] = char(c);
            continue;
        }
        char b = '?';
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] == c || (kHigh[k] == 0 && c == 0x80 + k)) {
                b = char(0x80 + k);
                break;
            }
        }
        // A surrogate pair is one character: one '?' for it.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        o[n++] = b;
    }
    out.truncate(n);
    return out;
}

QString FromCp1252(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0)
            d[i] = QChar(kHigh[b - 0x80]);
        else
            d[i] = QChar(char16_t(b));
    }
    return out;
}

bool IsValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra;
        char32_t min, cp;
        if (c < 0x80) {
            ++i;
            // Runs of ASCII (most of an invoice) eight bytes at a time.
            for (uint64_t w; i + 8 <= n; i += 8) {
                std::memcpy(&w, p + i, 8);
                if (w & 0x8080808080808080ULL)
                    break;
            }
            continue;
        }
        if ((c & 0xE0) == 0xC0) { extra = 1; min = 0x80; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; min = 0x800; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; min = 0x10000; cp = c & 0x07; }
        else return false;
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

QString DecodeUtf8OrCp1252(const QByteArray &bytes)
{
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return FromCp1252(bytes);
}

} // namespace CodePage
