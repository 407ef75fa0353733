/*
 * Text helpers for the qz code: digit checks and padding, token and line splitting, accent
 * removal, and writing a money amount out in Portuguese words. Several helpers only delegate to
 * platform routines. NextToken and NextLine consume their input in place, so a caller loops on the
 * same string until it is used up. AmountInWords splits the formatted amount into groups and
 * builds the words from the most significant group down, through GroupInWords, HundredsInWords and
 * TensInWords and their word tables.
 */
#include "qz/QzTypes.h"

#include "platform/PdvException.h"
#include "platform/PdvUtil.h"
#include "qz/QzFmt.h"

#include <QLocale>
#include <cmath>

bool IsDigits(const QString &text)
{
    return TemSoDigitos(text);
}

QString OnlyDigits(const QString &text)
{
    return ManterDigitos(text);
}

QString PadRight(const QString &text, int n, QChar fill)
{
    return CompletarDireita(text, n, fill);
}

QString PadLeft(const QString &text, int n, QChar fill)
{
    return CompletarEsquerda(text, n, fill);
}

QString IntToStrZero(int64_t value, int width)
{
    return PadLeft(QString::number(value), width, QLatin1Char('0'));
}

QString StrZero(const QString &text, int width)
{
    return PadLeft(text, width, QLatin1Char('0'));
}

QString Spaces(int n)
{
    return TextoEspacos(n);
}

// A count of zero or less gives an empty text.
QString Replicate(QChar c, int n)
{
    return n > 0 ? QString(n, c) : QString();
}

// Returns false only when the text is already empty. Otherwise the token is everything before the
// first delimiter, and the text loses the token and that delimiter. With ";" as delimiter, "a;b"
// gives "a" and then "b", and the next call returns false. So "a;" never yields a trailing empty
// token.
bool NextToken(QString &text, QString &token, const QString &delimiters)
{
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only characters up to code 255 can act as delimiters.
        if (c.unicode() <= 255 && delimiters.contains(c))
            break;
    }
    token = text.left(i);
    // When no delimiter is found, i equals the size and the whole text is consumed.
    text.remove(0, i < text.size() ? i + 1 : i);
    return true;
}

bool NextToken(QString &text, QString &token, QChar delimiter)
{
    return NextToken(text, token, QString(delimiter));
}

namespace {

// Blanks and control characters, as the trimming of lines counts them.
bool IsBlankOrControl(QChar c)
{
    // Every code up to 32, so spaces, tabs, CR, LF and the other control codes.
    return c.unicode() <= 32;
}

QString TrimBlanksAndControls(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlankOrControl(text.at(b)))
        ++b;
    while (e > b && IsBlankOrControl(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

} // namespace

// Example with n = 5: "abc def ghi" breaks at the blank found at or before index 4, giving "abc",
// then "def", then "ghi". The LF left after a consumed CR is trimmed away on the next call.
QString NextLine(QString &text, int n)
{
    text = TrimBlanksAndControls(text);
    QString line;
    const qsizetype cr = text.indexOf(QLatin1Char('\r')); // -1 when none
    if (n < 1) {
        // A width of nothing would never consume the text; hand it over whole.
        line = text;
        text.clear();
    } else if (text.size() <= n && cr < 0) {
        line = text;
        text.clear();
    } else if (cr >= 0 && cr + 1 <= n) {
        line = text.left(cr);
        text.remove(0, cr + 1);
    } else {
        const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), n - 1); // at or before position n
        if (blank >= 0) {
            line = text.left(blank);
            text.remove(0, blank + 1);
        } else {
            line = text.left(n);
            text.remove(0, n);
        }
    }
    return line;
}

QString RemoveAccents(const QString &text)
{
    // Indexed by code point - 192; a null entry keeps the character.
    static const char kMap[] = "AAAAAA\0CEEEEIIII\0NOOOOO\0\0UUUUY\0\0aaaaaa\0ceeeeiiii\0nooooo\0\0uuuuy\0y";
    // The table covers exactly the 64 codes 192 to 255, plus its terminator.
    static_assert(sizeof(kMap) == 64 + 1);
    QString result = text;
    for (QChar &c : result) {
        const ushort u = c.unicode();
        if (u >= 192 && u <= 255 && kMap[u - 192] != '\0')
            c = QLatin1Char(kMap[u - 192]);
        else if (u == 376)
            c = QLatin1Char('Y');
    }
    return result;
}

namespace {

// Index 0 is empty in each table, so a zero digit adds no word.
const char16_t *const kUnits[] = {u"",       u"UM",     u"DOIS",      u"TRÊS",      u"QUATRO",   u"CINCO",   u"SEIS",
                                  u"SETE",   u"OITO",   u"NOVE",      u"DEZ",       u"ONZE",     u"DOZE",    u"TREZE",
                                  u"CATORZE", u"QUINZE", u"DEZESSEIS", u"DEZESSETE", u"DEZOITO", u"DEZENOVE"};
const char16_t *const kTens[] = {u"",          u"DEZ",      u"VINTE",   u"TRINTA",  u"QUARENTA",
                                 u"CINQUENTA", u"SESSENTA", u"SETENTA", u"OITENTA", u"NOVENTA"};
const char16_t *const kHundreds[] = {u"",           u"CENTO",      u"DUZENTOS",   u"TREZENTOS", u"QUATROCENTOS",
                                     u"QUINHENTOS", u"SEISCENTOS", u"SETECENTOS", u"OITOCENTOS", u"NOVECENTOS"};

QString W(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// Trims the text and throws EConvertError for anything that does not parse, including empty text.
int ToInteger(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

} // namespace

// Values outside 1 to 99 give an empty text. Example: 47 gives kTens[4] + " E " + kUnits[7].
QString TensInWords(const QString &, int value)
{
    if (value <= 0 || value > 99)
        return {};
    if (value < 20)
        return W(kUnits[value]);
    QString result = W(kTens[value / 10]);
    const int unit = value % 10;
    if (unit != 0)
        result += QStringLiteral(" E ") + W(kUnits[unit]);
    return result;
}

// Exactly 100 would give "CENTO" here, and values below 100 would start with " E ". GroupInWords
// routes both cases elsewhere.
QString HundredsInWords(const QString &digits, int value)
{
    if (value <= 0 || value > 999)
        return {};
    QString result = W(kHundreds[value / 100]);
    const int rest = value % 100;
    if (rest != 0)
        result += QStringLiteral(" E ") + TensInWords(digits.right(2), rest);
    return result;
}

// A zero group gives an empty text.
QString GroupInWords(const QString &group)
{
    const int v = ToInteger(group);
    if (v < 100)
        return TensInWords(group, v);
    if (v == 100)
        return QStringLiteral("CEM");
    return HundredsInWords(group, v);
}

QString AmountInWords(double amount, const QString &singular, const QString &plural)
{
    if (amount == 0)
        return (QStringLiteral("ZERO ") + plural).toUpper();
    const auto outOfRange = [amount] {
        return EConvertError(QStringLiteral("Valor fora da faixa para escrever por extenso: %1").arg(amount));
    };
    // Non-finite amounts, and amounts from a trillion up, throw.
    if (!std::isfinite(amount) || amount >= 1e12)
        throw outOfRange();

    // The groups come from the formatted text, so the integer part below is the one that is written out
    // (0.999 is "UM REAL", not "UM" without a currency name).
    const QLocale locale;
    const QString formatted = FormatNumber(QStringLiteral("#,##0.00"), 0, amount);
    QString separators = QStringLiteral(".,") + locale.groupSeparator() + locale.decimalPoint();
    QStringList groups;
    QString current;
    for (QChar c : formatted) {
        if (separators.contains(c)) {
            groups.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last group is read as the cents, and the groups before it as the integer part. Example:
    // 1234567.89 gives "1","234","567","89", so k is 4.
    groups.append(current);

    // Written as it is printed: an amount that shows as 0,00 is zero (not an empty text), one that shows
    // as a trillion has no words here, and a negative one has none either.
    const qsizetype k = groups.size();
    bool zero = true;
    for (const QString &group : groups)
        zero = zero && ToInteger(group) == 0;
    if (zero)
        return (QStringLiteral("ZERO ") + plural).toUpper();
    // Negative amounts throw only after the zero check.
    if (amount < 0 || k > 5)
        throw outOfRange();
    qsizetype i = 0;
    QString text;
    // Tracing 1234567.89: the millions branch writes "UM MILHÃO". The thousands branch adds ",
    // DUZENTOS E TRINTA E QUATRO MIL". The last integer group adds " E QUINHENTOS E SESSENTA E
    // SETE".
    if (k > 4) {
        text = GroupInWords(groups[i]) + (ToInteger(groups[i]) == 1 ? W(u" BILHÃO") : W(u" BILHÕES"));
        ++i;
    }
    if (k > 3) {
        const int v = ToInteger(groups[i]);
        if (v != 0) {
            if (!text.isEmpty())
                text += QStringLiteral(", ");
            text += GroupInWords(groups[i]) + (v == 1 ? W(u" MILHÃO") : W(u" MILHÕES"));
        }
        ++i;
    }
    if (k > 2) {
        if (ToInteger(groups[i]) != 0) {
            if (!text.isEmpty())
                text += QStringLiteral(", ");
            text += GroupInWords(groups[i]) + QStringLiteral(" MIL");
        }
        ++i;
    }
    if (ToInteger(groups[i]) > 0) {
        if (!text.isEmpty())
            text += QStringLiteral(" E ");
        text += GroupInWords(groups[i]);
    }

    // Rebuilds the integer part from the groups, 1234567 in the example. One takes the singular.
    // An exact 1, 10 or 100 million or 1 billion takes " DE " and the plural. Any other nonzero
    // value takes the plural alone.
    int64_t d = 0;
    for (qsizetype g = 0; g + 1 < k; ++g)
        d = d * 1000 + ToInteger(groups[g]);
    if (d == 1)
        text += QLatin1Char(' ') + singular;
    else if (d == 1000000 || d == 10000000 || d == 100000000 || d == 1000000000)
        text += QStringLiteral(" DE ") + plural;
    else if (d != 0)
        text += QLatin1Char(' ') + plural;

    const QString &centsText = groups[k - 1];
    const int cents = ToInteger(centsText);
    if (cents != 0) {
        if (d > 0)
            text += QStringLiteral(", ");
        text += GroupInWords(centsText) + (cents == 1 ? QStringLiteral(" CENTAVO") : QStringLiteral(" CENTAVOS"));
        // With no integer part the cents are followed by " DE " and the singular. Example: 0.50
        // gives "CINQUENTA CENTAVOS DE " plus the singular.
        if (d == 0)
            text += QStringLiteral(" DE ") + singular;
    }
    return text.toUpper();
}
