/*
 * Converts and inspects 8-bit byte strings. Windows-1252 text is folded to printable ASCII through
 * a fixed look-alike table, and one code page is re-encoded into another by passing through
 * UTF-32LE with two iconv conversions. Line breaks are made uniform, and bytes are turned to and
 * from hexadecimal. Conversor owns one iconv descriptor for its whole life and cannot be copied.
 * The free functions keep no state.
 */
#include "platform/PdvCharset.h"

#include "platform/CodePage.h"
#include "platform/PdvException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Look-alikes of the accented letters of Windows-1252 (bytes 0x80 to 0xFF); 0 where the byte is not one.
constexpr char kSemAcento[128] = {
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'S', 0, 0, 0, 'Z', 0,
    // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 's', 0, 0, 0, 'z', 'Y',
    // 0xA0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xB0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xC0 ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ
    'A', 'A', 'A', 'A', 'A', 'A', 0, 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',
    // 0xD0 ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß
    0, 'N', 'O', 'O', 'O', 'O', 'O', 0, 'O', 'U', 'U', 'U', 'U', 'Y', 0, 0,
    // 0xE0 àáâãäåæçèéêëìíîï
    'a', 'a', 'a', 'a', 'a', 'a', 0, 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
    // 0xF0 ðñòóôõö÷øùúûüýþÿ
    0, 'n', 'o', 'o', 'o', 'o', 'o', 0, 'o', 'u', 'u', 'u', 'u', 'y', 0, 'y',
};

class Conversor
{
public:
    // iconv_open takes the target encoding first and the source second, so `para` is passed before
    // `de`.
    Conversor(const QByteArray &de, const QByteArray &para) : m_cd(iconv_open(para.constData(), de.constData()))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw EConvertError(QStringLiteral("Conversão de %1 para %2 não suportada")
                                    .arg(QString::fromLatin1(de), QString::fromLatin1(para)));
    }
    ~Conversor() { iconv_close(m_cd); }
    Conversor(const Conversor &) = delete;
    Conversor &operator=(const Conversor &) = delete;

    // Converts all of `entrada`; input that cannot be converted is skipped `passo` bytes at a time and
    // `substituto` written in its place.
    QByteArray Converter(const QByteArray &entrada, int passo, const QByteArray &substituto)
    {
        QByteArray saida;
        // Room for 4 output bytes per input byte plus 16. A 10-byte 8-bit input gets 56 bytes, and
        // its UTF-32 form needs 40; any shortfall is met by the E2BIG doubling.
        saida.resize(entrada.size() * 4 + 16);
        char *in = const_cast<char *>(entrada.constData());
        size_t inLeft = size_t(entrada.size());
        size_t usado = 0;
        while (inLeft > 0) {
            char *out = saida.data() + usado;
            size_t outLeft = size_t(saida.size()) - usado;
            const size_t r = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            // The written amount is kept as an offset, not a pointer, because resizing `saida` may
            // move its data.
            usado = size_t(saida.size()) - outLeft;
            // A result other than -1 means iconv consumed all the input.
            if (r != size_t(-1))
                break;
            if (errno == E2BIG) {
                saida.resize(saida.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: a character this conversion cannot carry.
            const size_t pular = std::min(inLeft, size_t(passo));
            in += pular;
            // The skip is `passo` bytes, capped at what is left, so a truncated last unit (EINVAL)
            // still ends the loop.
            inLeft -= pular;
            // Doubles the buffer until the substitute fits after what is already written.
            while (usado + size_t(substituto.size()) > size_t(saida.size()))
                saida.resize(saida.size() * 2);
            memcpy(saida.data() + usado, substituto.constData(), size_t(substituto.size()));
            usado += size_t(substituto.size());
        }
        saida.resize(qsizetype(usado));
        return saida;
    }

private:
    iconv_t m_cd;
};

QByteArray NomePagina(int pagina)
{
    // 850 gives "CP850".
    return QByteArrayLiteral("CP") + QByteArray::number(pagina);
}

} // namespace

QByteArray TextoAsciiSimples(const QByteArray &ansi)
{
    QByteArray out;
    out.reserve(ansi.size());
    for (char ch : ansi) {
        const unsigned char b = static_cast<unsigned char>(ch);
        char c = ch;
        // Byte 0xE9 looks up index 0x69 and becomes 'e'. A byte whose entry is 0 keeps its value
        // here and is blanked just below, since it is above 126.
        if (b >= 0x80 && kSemAcento[b - 0x80] != 0)
            c = kSemAcento[b - 0x80];
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(u == 8 || u == 10 || u == 13 || (u >= 32 && u <= 126)))
            c = ' ';
        out.append(c);
    }
    return out;
}

QString TextoAsciiSimples(const QString &texto)
{
    return QString::fromLatin1(TextoAsciiSimples(CodePage::ToCp1252(texto)));
}

int AnsiDoSistema()
{
    return 1252;
}

QByteArray RecodificarPaginaCodigo(const QByteArray &bytes, int paginaOrigem, int paginaDestino)
{
    // Both conversions are opened first, so an unknown page fails before anything is converted.
    Conversor paraUnicode(NomePagina(paginaOrigem), QByteArrayLiteral("UTF-32LE"));
    Conversor dePaginaUnicode(QByteArrayLiteral("UTF-32LE"), NomePagina(paginaDestino));
    // The pages were opened before this test, so an unknown page throws even when both pages are
    // equal or the input is empty.
    if (paginaOrigem == paginaDestino || bytes.isEmpty())
        return bytes;
    // The source substitute is '?' written as one UTF-32LE unit of 4 bytes, so the intermediate
    // text stays 4-byte aligned. Each bad source byte is skipped alone.
    const QByteArray unicode = paraUnicode.Converter(bytes, 1, QByteArray("?\0\0\0", 4));
    // Here one bad code point is 4 bytes, and it becomes a single '?'.
    return dePaginaUnicode.Converter(unicode, 4, QByteArrayLiteral("?"));
}

QString NormalizarQuebrasLinha(const QString &texto, const QString &quebra)
{
    // A text of only blanks and breaks, "\r\n" for one, is returned as it is.
    if (texto.trimmed().isEmpty())
        return texto;
    QString out = texto;
    // CR LF is replaced before a lone CR, so "a\r\nb" gives "a\nb" rather than two breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (quebra != QStringLiteral("\n"))
        out.replace(QLatin1Char('\n'), quebra);
    return out;
}

QByteArray NormalizarQuebrasLinha(const QByteArray &texto, const QByteArray &quebra)
{
    if (texto.trimmed().isEmpty())
        return texto;
    QByteArray out = texto;
    out.replace("\r\n", "\n");
    out.replace('\r', '\n');
    if (quebra != "\n")
        out.replace("\n", quebra);
    return out;
}

QByteArray EscaparBytesHexa(const QByteArray &bytes)
{
    static const char kHexa[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        // Byte 127 stays as it is. 0x0A gives "\x0A" and 0xE9 gives "\xE9".
        if (b < 32 || b > 127) {
            out.append("\\x");
            out.append(kHexa[b >> 4]);
            out.append(kHexa[b & 0x0F]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

QString BytesParaHexa(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

uint64_t BytesBigEndianParaInteiro(const QByteArray &bytes)
{
    uint64_t valor = 0;
    for (char ch : bytes)
        valor = (valor << 8) | static_cast<unsigned char>(ch);
    return valor;
}

bool TentarHexaParaBytes(const QString &hexa, QByteArray &bytes)
{
    // Cleared first, so a false return leaves `bytes` empty.
    bytes.clear();
    auto digito = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(hexa.size() / 2);
    // Stops while a pair remains, so "ABC" gives the single byte 0xAB.
    for (qsizetype i = 0; i + 1 < hexa.size(); i += 2) {
        const int alto = digito(hexa.at(i));
        const int baixo = digito(hexa.at(i + 1));
        if (alto < 0 || baixo < 0)
            return false;
        out.append(char((alto << 4) | baixo));
    }
    // `bytes` is assigned only after every pair is parsed.
    bytes = out;
    return true;
}
