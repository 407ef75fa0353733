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

// Modulus-11 digit over the first `n` digits: weights 2, 3, ... from the right, back to 2 after `pesoMaximo`.
int DigitoModulo11(const QVector<int> &digitos, int n, int pesoMaximo)
{
    int soma = 0;
    int peso = 2;
    for (int i = n - 1; i >= 0; --i) {
        soma += digitos.at(i) * peso;
        peso = peso == pesoMaximo ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

// The shared rule of both numbers: `tamanho` digits, not all the same, the last two the check digits.
QString Validar(const QString &texto, const QString &nome, int tamanho, int pesoMaximo)
{
    if (texto.trimmed().isEmpty())
        return nome + QStringLiteral(" não informado");
    QVector<int> d;
    if (!DigitosDoDocumento(texto, d) || d.size() != tamanho)
        return QStringLiteral("%1 deve ter %2 dígitos. (Apenas números)").arg(nome).arg(tamanho);
    if (UmSoDigito(d))
        return nome + QStringLiteral(" inválido.");
    if (DigitoModulo11(d, tamanho - 2, pesoMaximo) != d.at(tamanho - 2)
        || DigitoModulo11(d, tamanho - 1, pesoMaximo) != d.at(tamanho - 1))
        return nome + QStringLiteral(" inválido. Dígito verificador não confere.");
    return QString();
}

} // namespace

QString MensagemValidacaoCNPJ(const QString &cnpj)
{
    return Validar(cnpj, QStringLiteral("CNPJ"), 14, 9);
}

QString MensagemValidacaoCPF(const QString &cpf)
{
    // The CPF's weights never wrap: 2 to 11 over its ten digits.
    return Validar(cpf, QStringLiteral("CPF"), 11, 11);
}
