#include "platform/PdvValidador.h"

#include <QVector>

namespace {

// The digits of a number written with the usual punctuation; false when another character occurs.
bool DigitosDoDocumento(const QString &texto, QVector<int> &digitos)
{
    digitos.clear();
    for (QChar c : texto) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos.append(c.unicode() - '0');
        else if (c != QLatin1Char('.') && c != QLatin1Char('/') && c != QLatin1Char('-') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

bool UmSoDigito(const QVector<int> &digitos)
{
    for (int d : digitos)
        if (d != digitos.first())
            return false;
    return true;
}

// Modulus-11 digit over the first `n` digits with the given weights.
int DigitoModulo11(const QVector<int> &digitos, int n, const int *pesos)
{
    int soma = 0;
    for (int i = 0; i < n; ++i)
        soma += digitos.at(i) * pesos[i];
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

} // namespace

QString MensagemValidacaoCNPJ(const QString &cnpj)
{
    if (cnpj.trimmed().isEmpty())
        return QStringLiteral("CNPJ não informado");
    QVector<int> d;
    if (!DigitosDoDocumento(cnpj, d) || d.size() != 14)
        return QStringLiteral("CNPJ deve ter 14 dígitos. (Apenas números)");
    if (UmSoDigito(d))
        return QStringLiteral("CNPJ inválido.");
    static const int pesos1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int pesos2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    if (DigitoModulo11(d, 12, pesos1) != d.at(12) || DigitoModulo11(d, 13, pesos2) != d.at(13))
        return QStringLiteral("CNPJ inválido. Dígito verificador não confere.");
    return QString();
}

QString MensagemValidacaoCPF(const QString &cpf)
{
    if (cpf.trimmed().isEmpty())
        return QStringLiteral("CPF não informado");
    QVector<int> d;
    if (!DigitosDoDocumento(cpf, d) || d.size() != 11)
        return QStringLiteral("CPF deve ter 11 dígitos. (Apenas números)");
    if (UmSoDigito(d))
        return QStringLiteral("CPF inválido.");
    static const int pesos1[9] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int pesos2[10] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    if (DigitoModulo11(d, 9, pesos1) != d.at(9) || DigitoModulo11(d, 10, pesos2) != d.at(10))
        return QStringLiteral("CPF inválido. Dígito verificador não confere.");
    return QString();
}
