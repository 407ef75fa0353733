/*
 * Turns raw registration numbers, phone numbers, postal codes and access keys into the notations
 * printed on receipts. Most masks are strings of "*" placeholders that PreencherMascara fills from
 * the right with the value's characters, so a short value gets leading zeros and an overlong one
 * loses its leftmost characters. CPF, CNPJ and CEP are instead cut by position after being padded
 * to a fixed digit count. MascararTelefone and MascararInscricaoEstadual first normalise the
 * input, then pick a mask by digit count or by state and pass both to PreencherMascara.
 */
#include "danfce/PdvFormatadores.h"

#include "platform/PdvUtil.h"

#include <algorithm>

namespace {

// The only character PreencherMascara replaces; every other mask character is copied as it stands.
const QChar kCuringa = QLatin1Char('*');

QString Asteriscos(int quantidade)
{
    // A negative count gives an empty string instead of a negative QString size.
    return QString(std::max(quantidade, 0), kCuringa);
}

// The digits filled with "0" on the left to `tamanho` (a longer text keeps its first `tamanho` digits).
QString DigitosCompletos(const QString &texto, int tamanho)
{
    return CompletarEsquerda(ManterDigitos(texto), tamanho, QLatin1Char('0'));
}

// Picks the mask from the digit count after leading zeros are stripped and any default area code
// is added. Example: "0800 123 4567" becomes "8001234567" (10 digits, started with zero, "00" at
// positions 1 and 2). It gets the 11-placeholder mask, and the unfilled leftmost "*" becomes "0",
// giving "0800-123-4567".
QString MascaraTelefone(const QString &digitos, bool comecavaComZero)
{
    switch (digitos.size()) {
    case 9:
        return QStringLiteral("*****-****");
    case 10:
        if (comecavaComZero && digitos.mid(1, 2) == QLatin1String("00"))
            return QStringLiteral("****-***-****");
        return QStringLiteral("(**)****-****");
    case 11:
        return QStringLiteral("(**)*****-****");
    case 12:
        return QStringLiteral("+**(**)****-****");
    default:
        // Up to eight digits get the local form. Thirteen or more get the country-code mobile
        // form, and a longer number loses its leftmost digits in PreencherMascara.
        return digitos.size() < 9 ? QStringLiteral("****-****") : QStringLiteral("+**(**)*****-****");
    }
}

} // namespace

QString PreencherMascara(const QString &valor, const QString &mascara)
{
    const QString texto = valor.trimmed();
    // Every position is written by the loop below, so the initial null characters never survive.
    QString resultado(mascara.size(), QChar());
    // Index of the next value character to place, walking leftwards; it goes negative once the
    // value is used up.
    qsizetype proximo = texto.size() - 1;
    for (qsizetype i = mascara.size() - 1; i >= 0; --i) {
        if (mascara.at(i) != kCuringa) {
            resultado[i] = mascara.at(i);
        } else if (proximo >= 0) {
            resultado[i] = texto.at(proximo--);
        } else {
            resultado[i] = QLatin1Char('0');
        }
    }
    return resultado;
}

QString MascararTelefone(const QString &telefone, const QString &dddPadrao)
{
    QString digitos = ManterDigitos(telefone);
    // Recorded before stripping, because the stripped digits alone cannot tell a 0800-style number
    // from a ten-digit number with area code.
    const bool comecavaComZero = digitos.startsWith(QLatin1Char('0'));
    digitos = TirarZerosEsquerda(digitos);
    // A number made only of zeros yields an empty string rather than a mask full of zeros.
    if (digitos.isEmpty() || digitos == QLatin1String("0"))
        return QString();
    // Only the first two characters of the default area code are used. Example: "2345-6789" with
    // "11" becomes "1123456789", which prints as "(11)2345-6789".
    if (digitos.size() <= 9 && !dddPadrao.isEmpty())
        digitos = dddPadrao.left(2) + digitos;
    if (digitos.size() > 12) {
        // A country code in front: the zeros that may follow it (a trunk prefix) are dropped.
        QString resto = digitos.mid(2);
        while (resto.startsWith(QLatin1Char('0')))
            resto.remove(0, 1);
        digitos = digitos.left(2) + resto;
    }
    return PreencherMascara(digitos, MascaraTelefone(digitos, comecavaComZero));
}

QString MascararCPF(const QString &texto)
{
    const QString d = DigitosCompletos(texto, 11);
    // Example: "123" is padded to "00000000123" and printed as "000.000.001-23".
    return d.mid(0, 3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
}

QString MascararCNPJ(const QString &texto)
{
    const QString d = DigitosCompletos(texto, 14);
    return d.mid(0, 2) + u'.' + d.mid(2, 3) + u'.' + d.mid(5, 3) + u'/' + d.mid(8, 4) + u'-' + d.mid(12, 2);
}

QString MascararDocumento(const QString &texto)
{
    const QString digitos = ManterDigitos(texto);
    if (digitos.isEmpty())
        return QString();
    // Any count other than 14, including 11, goes to the CPF form.
    return digitos.size() == 14 ? MascararCNPJ(digitos) : MascararCPF(digitos);
}

QString MascaraInscricaoEstadual(const QString &ie, const QString &uf)
{
    const QString estado = uf.toUpper();
    const qsizetype tamanho = ie.size();
    // States whose mask depends on the registration's length or first letter.
    if (estado == QLatin1String("PE"))
        return tamanho > 9 ? QStringLiteral("**.*.***.*******-*") : QStringLiteral("*******-**");
    if (estado == QLatin1String("RN"))
        return tamanho > 9 ? QStringLiteral("**.*.***.***-*") : QStringLiteral("**.***.***-*");
    if (estado == QLatin1String("RO"))
        return tamanho > 13 ? QStringLiteral("*************-*") : QStringLiteral("***.*****-*");
    if (estado == QLatin1String("SP"))
        return tamanho >= 2 && ie.startsWith(QLatin1Char('P')) ? QStringLiteral("*-********.*/***")
                                                                : QStringLiteral("***.***.***.***");
    if (estado == QLatin1String("TO"))
        return tamanho == 11 ? QStringLiteral("**.**.******-*") : QStringLiteral("**.***.***-*");

    // Each entry lists the states that share one mask, separated by single blanks.
    static const struct
    {
        const char *siglas;
        const char *mascara;
    } fixas[] = {
        {"AC", "**.***.***/***-**"},    {"AL AP ES MA PI", "*********"}, {"AM GO MS SE", "**.***.***-*"},
        {"BA", "*******-**"},           {"CE PB RR", "********-*"},      {"DF", "***********-**"},
        {"MG", "***.***.***/****"},     {"MT", "**********-*"},          {"PA", "**-******-*"},
        {"PR", "***.*****-**"},         {"RJ", "**.***.**-*"},           {"RS", "***/*******"},
        {"SC", "***.***.***"},
    };
    // Only a two-letter code is looked up; anything else falls through to the plain mask.
    if (estado.size() == 2) {
        for (const auto &f : fixas)
            if (QString::fromLatin1(f.siglas).split(QLatin1Char(' ')).contains(estado))
                return QString::fromLatin1(f.mascara);
    }
    // One "*" per character of ie as passed. Example: "12.34" gives "*****", and the filtered
    // "1234" fills it as "01234".
    return Asteriscos(int(tamanho));
}

QString MascararInscricaoEstadual(const QString &ie, const QString &uf)
{
    // Compared after trimming and uppercasing, so " isento " is also returned unchanged.
    if (ie.trimmed().toUpper() == QLatin1String("ISENTO"))
        return ie;
    // The mask is chosen from the raw text (punctuation counts toward its length), but it is
    // filled only with letters and digits.
    return PreencherMascara(ManterLetrasDigitos(ie), MascaraInscricaoEstadual(ie, uf));
}

QString MascararCEP(const QString &texto)
{
    QString d = ManterDigitos(texto);
    // Example: "1234" becomes "01234", then "01234000", printed as "01234-000".
    if (d.size() < 5)
        d = CompletarEsquerda(d, 5, QLatin1Char('0'));
    if (d.size() == 5)
        d = CompletarDireita(d, 8, QLatin1Char('0'));
    else
        d = CompletarEsquerda(d, 8, QLatin1Char('0'));
    return d.left(5) + u'-' + d.mid(5, 3);
}

QString MascararCEPNumero(int cep)
{
    // The int has already lost any leading zero. Example: 1310100 has seven digits, is padded on
    // the left to "01310100" and prints as "01310-100".
    return MascararCEP(QString::number(cep));
}

QString AgruparChaveAcesso(const QString &chave)
{
    const QString digitos = ManterDigitos(chave);
    QString resultado;
    // Room for the digits plus at least one blank per four digits.
    resultado.reserve(digitos.size() + digitos.size() / 4);
    for (qsizetype i = 0; i < digitos.size(); i += 4) {
        if (i > 0)
            resultado.append(QLatin1Char(' '));
        // mid clamps at the end, so the last group may have fewer than four digits.
        resultado.append(QStringView(digitos).mid(i, 4));
    }
    return resultado;
}
