/*
 * TryStrToInt does the parsing with a 64-bit accumulator. StrToInt turns its failure into
 * EConvertError, and StrToIntDef returns the fallback instead. Only spaces count as leading
 * blanks; tabs fail.
 */
#include "platform/PdvInteiro.h"

#include "platform/PdvException.h"

#include <cstdint>
#include <limits>

bool TryStrToInt(const QString &texto, int &valor)
{
    qsizetype i = 0;
    const qsizetype n = texto.size();
    while (i < n && texto[i] == u' ')
        ++i;
    bool negativo = false;
    if (i < n && (texto[i] == u'-' || texto[i] == u'+'))
        negativo = texto[i++] == u'-';
    const qsizetype inicio = i;
    // Negative numbers may reach one more than positive ones. For "-2147483648", v ends at
    // 2147483648, which equals the limit, so it is accepted and negated to INT_MIN; "2147483648"
    // fails.
    const int64_t limite = negativo ? -int64_t(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    int64_t v = 0;
    for (; i < n && texto[i] >= u'0' && texto[i] <= u'9'; ++i) {
        v = v * 10 + (texto[i].unicode() - u'0');
        if (v > limite)
            return false;
    }
    // No digits ("", "  ", "-") or anything after them (trailing blanks included) rejects the
    // text.
    if (i == inicio || i != n)
        return false;
    valor = int(negativo ? -v : v);
    return true;
}

int StrToInt(const QString &texto)
{
    int valor = 0;
    if (!TryStrToInt(texto, valor))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(texto));
    return valor;
}

int StrToIntDef(const QString &texto, int padrao)
{
    int valor = 0;
    return TryStrToInt(texto, valor) ? valor : padrao;
}
