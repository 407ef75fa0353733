#pragma once

#include <QString>

#include <cstdint>
#include <cstring>

// XML text helpers used when invoice documents are loaded. Texts "held one byte per character" are
// QStrings whose characters are all below U+0100, each standing for one byte.
namespace PdvXmlUtil {

// The published namespace URI of the NF-e layout.
inline constexpr char kNameSpaceNFe[] = "http://www.portalfiscal.inf.br/nfe";

// True when the first 50 characters, lower-cased, hold "encoding" and, after it, "utf-8".
bool XmlDeclaraUtf8(const QString &xml);

// A text that declares UTF-8 is returned unchanged; any other text becomes its UTF-8 bytes (one byte per
// character) behind the declaration <?xml version="1.0" encoding="UTF-8"?>.
QString GarantirXmlUtf8(const QString &xml);

// The text without its first "<?" ... "?>" block (the declaration, where the text has one).
QString SemDeclaracao(QString texto);

// A text that declares UTF-8 is taken as UTF-8 bytes held one per character (through the system code
// page), decoded (in the code page when the bytes are no UTF-8) and loses its first "<?" ... "?>" block;
// any other text is returned unchanged.
QString XmlUtf8ParaNativo(const QString &xml);

// Bytes of an XML text, each taken as one Windows-1252 character, brought to the system's code page:
// the same text as NoCodigoDoSistema(XmlUtf8ParaNativo(CodePage::FromCp1252(bytes))), without building
// the one-character-per-byte text when the bytes are decoded as UTF-8.
QString XmlBytesParaNativo(const QByteArray &bytes);

// The text as the system's 8-bit code page holds it: a character the page lacks becomes "?".
QString NoCodigoDoSistema(const QString &texto);

// Every occurrence of `padrao` (not empty) replaced by `novo`, left to right without overlaps.
QString SubstituirTodos(const QString &texto, QStringView padrao, QStringView novo);

// True when the text holds "<signature" in any letter case (of the ASCII letters).
bool ContemAssinatura(const QString &xml);

// Position of the first `c` (below U+8000) in d[de, n), -1 when there is none. Four characters are tested
// at a time with plain integer operations: in XML text, where the next "<" is a few characters away, this
// is much cheaper than a call to the library's search for each one.
inline qsizetype ProximoCaractere(const QChar *d, qsizetype de, qsizetype n, char16_t c)
{
    const uint64_t repetido = 0x0001000100010001ULL * c;
    qsizetype p = de < 0 ? 0 : de;
    for (; p + 4 <= n; p += 4) {
        uint64_t quatro;
        std::memcpy(&quatro, d + p, sizeof quatro);
        const uint64_t x = quatro ^ repetido;
        // A lane of x that is zero (the character is there) sets its top bit; a set bit may also come
        // after a zero lane, so the four are looked at one by one.
        if ((x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL)
            break;
    }
    for (; p < n; ++p)
        if (d[p].unicode() == c)
            return p;
    return -1;
}

// The character entities of the layout become the characters they name, each everywhere and
// case-sensitively: "&amp;" first (so an escaped reference is decoded twice), then "&lt;", "&gt;",
// "&quot;", "&#39;", the 26 accented letters ("&aacute;" ... "&Ccedil;") and "&apos;".
QString ConverterEntidadesXml(const QString &texto);

// Decodes 8-bit text (UTF-8 when `ehUtf8` and the bytes are UTF-8, otherwise the system code page) and
// converts its entities as above.
QString ConverterEntidadesXml(const QByteArray &texto8Bits, bool ehUtf8);

} // namespace PdvXmlUtil
