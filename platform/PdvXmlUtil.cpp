#include "platform/PdvXmlUtil.h"

#include "platform/CodePage.h"

namespace PdvXmlUtil {

namespace {

struct Entidade
{
    const char16_t *nome;
    char16_t caractere;
};

// In the order the replacements are made; "&amp;" is handled before these.
constexpr Entidade kEntidades[] = {
    {u"&lt;", u'<'},      {u"&gt;", u'>'},      {u"&quot;", u'"'},    {u"&#39;", u'\''},
    {u"&aacute;", u'á'},  {u"&Aacute;", u'Á'},  {u"&acirc;", u'â'},   {u"&Acirc;", u'Â'},
    {u"&atilde;", u'ã'},  {u"&Atilde;", u'Ã'},  {u"&agrave;", u'à'},  {u"&Agrave;", u'À'},
    {u"&eacute;", u'é'},  {u"&Eacute;", u'É'},  {u"&ecirc;", u'ê'},   {u"&Ecirc;", u'Ê'},
    {u"&iacute;", u'í'},  {u"&Iacute;", u'Í'},  {u"&oacute;", u'ó'},  {u"&Oacute;", u'Ó'},
    {u"&otilde;", u'õ'},  {u"&Otilde;", u'Õ'},  {u"&ocirc;", u'ô'},   {u"&Ocirc;", u'Ô'},
    {u"&uacute;", u'ú'},  {u"&Uacute;", u'Ú'},  {u"&uuml;", u'ü'},    {u"&Uuml;", u'Ü'},
    {u"&ccedil;", u'ç'},  {u"&Ccedil;", u'Ç'},  {u"&apos;", u'\''},
};

// After "&amp;" has become "&", the remaining replacements cannot create one another's matches (each
// yields a single character that is neither "&", ";" nor an ASCII letter) and their matches cannot
// overlap (each runs from an "&" to the first ";"), so one left-to-right pass gives the same text as
// replacing each entity everywhere in turn.
//
// The first step is made in the same pass, without a text in between: each "&" of the text stands for one
// "&" of that text (an "&amp;" for the "&" it becomes), and what follows it there, up to the next "&", is
// what follows it here. No entity name holds a second "&", so comparing a name with the text here gives
// the same answer as comparing it with the text in between.
QString SubstituirEntidades(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    const QChar *d = texto.constData();
    const qsizetype n = texto.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype amp = texto.indexOf(u'&', i);
        if (amp < 0) {
            out.append(d + i, n - i);
            break;
        }
        out.append(d + i, amp - i);
        // The characters this "&" takes: 5 for an "&amp;", which the first step makes a plain "&".
        const qsizetype depois = QStringView(d + amp, n - amp).startsWith(u"&amp;") ? amp + 5 : amp + 1;
        bool trocou = false;
        for (const Entidade &e : kEntidades) {
            const QStringView resto = QStringView(e.nome).mid(1);
            if (QStringView(d + depois, n - depois).startsWith(resto)) {
                out.append(QChar(e.caractere));
                i = depois + resto.size();
                trocou = true;
                break;
            }
        }
        if (!trocou) {
            out.append(u'&');
            i = depois;
        }
    }
    return out;
}

} // namespace

bool XmlDeclaraUtf8(const QString &xml)
{
    const QString inicio = xml.left(50).toLower();
    const qsizetype enc = inicio.indexOf(QLatin1String("encoding"));
    return enc >= 0 && inicio.indexOf(QLatin1String("utf-8"), enc + 8) >= 0;
}

QString GarantirXmlUtf8(const QString &xml)
{
    if (XmlDeclaraUtf8(xml))
        return xml;
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + QString::fromLatin1(xml.toUtf8());
}

namespace {

// UTF-8 bytes decoded (in the code page when they are no UTF-8), without their first "<?" ... "?>" block.
QString Utf8SemDeclaracao(const QByteArray &bytes)
{
    return SemDeclaracao(CodePage::IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : CodePage::FromCp1252(bytes));
}

} // namespace

QString SemDeclaracao(QString texto)
{
    const qsizetype ini = texto.indexOf(QLatin1String("<?"));
    if (ini >= 0) {
        const qsizetype fim = texto.indexOf(QLatin1String("?>"), ini + 2);
        if (fim >= 0)
            texto.remove(ini, fim + 2 - ini);
    }
    return texto;
}

QString XmlUtf8ParaNativo(const QString &xml)
{
    if (!XmlDeclaraUtf8(xml))
        return xml;
    return Utf8SemDeclaracao(CodePage::ToCp1252(xml));
}

QString XmlBytesParaNativo(const QByteArray &bytes)
{
    // The declaration lies in the first 50 bytes, each one character. Text taken byte by byte from the code
    // page holds only characters of the page, and the code page gives each byte back unchanged: the bytes
    // are the ones the one-character-per-byte text would be turned back into.
    if (XmlDeclaraUtf8(CodePage::FromCp1252(bytes.left(50))))
        return NoCodigoDoSistema(Utf8SemDeclaracao(bytes));
    return CodePage::FromCp1252(bytes);
}

QString SubstituirTodos(const QString &texto, QStringView padrao, QStringView novo)
{
    // A short pattern: its first character found with the fast single-character search, the rest compared
    // in place. A long one: the library's string search, which skips ahead by the pattern's length.
    const QStringView t(texto);
    const bool curto = padrao.size() <= 8;
    auto proxima = [&](qsizetype de) {
        if (!curto)
            return t.indexOf(padrao, de);
        qsizetype p = t.indexOf(padrao.front(), de);
        while (p >= 0 && t.mid(p, padrao.size()) != padrao)
            p = t.indexOf(padrao.front(), p + 1);
        return p;
    };
    qsizetype p = proxima(0);
    if (p < 0)
        return texto;
    QString out;
    out.reserve(texto.size());
    qsizetype de = 0;
    for (; p >= 0; p = proxima(de)) {
        out.append(t.mid(de, p - de));
        out.append(novo);
        de = p + padrao.size();
    }
    out.append(t.mid(de));
    return out;
}

QString NoCodigoDoSistema(const QString &texto)
{
    // Runs of 16 characters below U+0080 (nearly all of an invoice) are passed over with one test.
    const char16_t *u = reinterpret_cast<const char16_t *>(texto.constData());
    const qsizetype n = texto.size();
    auto forDaPagina = [](char16_t c) { return (c >= 0x80 && c < 0xA0) || c > 0xFF; };
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        char16_t bits = 0;
        for (int k = 0; k < 16; ++k)
            bits |= u[i + k];
        if (bits & 0xFF80)
            for (int k = 0; k < 16; ++k)
                if (forDaPagina(u[i + k]))
                    return CodePage::FromCp1252(CodePage::ToCp1252(texto));
    }
    for (; i < n; ++i)
        if (forDaPagina(u[i]))
            return CodePage::FromCp1252(CodePage::ToCp1252(texto));
    return texto;
}

bool ContemAssinatura(const QString &xml)
{
    // ASCII letters compared without regard to case; no other character folds onto them.
    static const char kAssinatura[] = "<signature";
    const qsizetype n = qsizetype(sizeof(kAssinatura)) - 1;
    const char16_t *d = reinterpret_cast<const char16_t *>(xml.constData());
    const qsizetype ultimo = xml.size() - n;
    for (qsizetype p = ProximoCaractere(xml.constData(), 0, ultimo + 1, u'<'); p >= 0;
         p = ProximoCaractere(xml.constData(), p + 1, ultimo + 1, u'<')) {
        qsizetype i = 1;
        while (i < n) {
            char16_t c = d[p + i];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
            if (c != char16_t(kAssinatura[i]))
                break;
            ++i;
        }
        if (i == n)
            return true;
    }
    return false;
}

QString ConverterEntidadesXml(const QString &texto)
{
    if (!texto.contains(u'&'))
        return texto;
    return SubstituirEntidades(texto);
}

QString ConverterEntidadesXml(const QByteArray &texto8Bits, bool ehUtf8)
{
    if (ehUtf8 && !texto8Bits.isEmpty() && CodePage::IsValidUtf8(texto8Bits))
        return ConverterEntidadesXml(QString::fromUtf8(texto8Bits));
    return ConverterEntidadesXml(CodePage::FromCp1252(texto8Bits));
}

} // namespace PdvXmlUtil
