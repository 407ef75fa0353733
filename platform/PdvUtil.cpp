#include "platform/PdvUtil.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/PdvException.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// ---- Text ----

QString CompletarEsquerda(const QString &texto, int tamanho, QChar caractere)
{
    if (tamanho <= 0)
        return QString();
    // Text that is too long is cut, keeping its leftmost characters, so the result always has
    // exactly tamanho characters.
    if (texto.size() >= tamanho)
        return texto.left(tamanho);
    return QString(tamanho - texto.size(), caractere) + texto;
}

QString CompletarDireita(const QString &texto, int tamanho, QChar caractere)
{
    if (tamanho <= 0)
        return QString();
    if (texto.size() >= tamanho)
        return texto.left(tamanho);
    return texto + QString(tamanho - texto.size(), caractere);
}

QString InteiroComZeros(int64_t valor, int tamanho)
{
    if (valor < 0) {
        // The magnitude of INT64_MIN does not fit in int64_t: take it as unsigned.
        const uint64_t magnitude = uint64_t(0) - uint64_t(valor);
        // The sign takes one of the tamanho places: -42 with width 5 gives "-" + "0042". A
        // magnitude too long is cut to its leftmost digits.
        return QLatin1Char('-') + CompletarEsquerda(QString::number(magnitude), tamanho - 1, QLatin1Char('0'));
    }
    // InteiroComZeros(123456, 3) gives "123", because CompletarEsquerda keeps the left part.
    return CompletarEsquerda(QString::number(valor), tamanho, QLatin1Char('0'));
}

QString ManterDigitos(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    for (QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}

// Only ASCII letters and digits are kept; accented letters are dropped.
QString ManterLetrasDigitos(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            out.append(c);
    }
    return out;
}

bool TemSoDigitos(const QString &texto)
{
    // Empty text has no digits, so it fails.
    if (texto.isEmpty())
        return false;
    for (QChar c : texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString TirarZerosEsquerda(const QString &texto)
{
    qsizetype i = 0;
    // The last character is never removed, so "000" gives "0" rather than empty.
    while (i < texto.size() - 1 && texto.at(i) == QLatin1Char('0'))
        ++i;
    return texto.mid(i);
}

int PosicaoUltimaOcorrencia(const QString &sub, const QString &texto)
{
    // Positions are 1-based with 0 for "not found": lastIndexOf's -1 plus 1 gives 0.
    if (sub.isEmpty())
        return 0;
    return int(texto.lastIndexOf(sub)) + 1;
}

QString TextoEspacos(int quantidade)
{
    return quantidade > 0 ? QString(quantidade, QLatin1Char(' ')) : QString();
}

bool TextoVazio(const QString &texto)
{
    return texto.isEmpty();
}

bool TextoPreenchido(const QString &texto)
{
    return !texto.isEmpty();
}

QString AparaBrancosControle(const QString &texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    // Every code unit up to 0x20 counts as blank, so control characters are trimmed along with
    // spaces.
    while (inicio < fim && texto.at(inicio).unicode() <= 0x20)
        ++inicio;
    while (fim > inicio && texto.at(fim - 1).unicode() <= 0x20)
        --fim;
    return texto.mid(inicio, fim - inicio);
}

QString TextoNativo(const QString &texto)
{
    return texto;
}

QString DistribuirNosSeparadores(const QString &texto, int colunas, const QString &separador, QChar preencher,
                                 bool aparar)
{
    if (colunas <= 0)
        return QString();
    // The text is cut to colunas before trimming and splitting, so separators beyond that width
    // are lost.
    QString linha = texto.left(colunas);
    if (aparar)
        linha = linha.trimmed();
    if (separador.isEmpty())
        return CompletarDireita(linha, colunas, preencher);
    // The separators themselves are replaced by runs of the fill character.
    const QStringList partes = linha.split(separador);
    const int separadores = int(partes.size()) - 1;
    if (separadores == 0)
        return CompletarDireita(linha, colunas, preencher);

    int conteudo = 0;
    for (const QString &p : partes)
        conteudo += int(p.size());
    // Since linha fits in colunas, the gaps take all the space the parts leave, and the output is
    // exactly colunas wide. "A|B|C" in 10 columns: content 3, faltam 7, base 3, resto 1, giving
    // "A" + 3 fill + "B" + 4 fill + "C".
    const int faltam = std::max(colunas - conteudo, separadores);
    const int base = faltam / separadores;
    const int resto = faltam % separadores;
    QString out = partes.first();
    for (int j = 0; j < separadores; ++j) {
        // The remainder goes to the last separators, one character each.
        const int largura = base + (j >= separadores - resto ? 1 : 0);
        out += QString(largura, preencher);
        out += partes.at(j + 1);
    }
    return out;
}

// ---- Numbers ----

namespace {

// prefixo is the literal text before the first format character and sufixo the text after the
// last; minInteiros counts "0"s before the point; min/maxDecimais count places after it; any ","
// turns on grouping.
struct SecaoMascara
{
    QString prefixo;
    QString sufixo;
    int minInteiros = 0;
    int minDecimais = 0;
    int maxDecimais = 0;
    bool milhar = false;
    bool temNumero = false;
};

bool EhCaractereFormato(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

// Splits on ";" outside quotes. The quotes stay in the section text so AnalisarSecao can strip
// them. There is always at least one section, so an empty mask gives one empty string.
QStringList DividirSecoes(const QString &mascara)
{
    QStringList secoes;
    QString atual;
    QChar aspa;
    for (QChar c : mascara) {
        if (!aspa.isNull()) {
            if (c == aspa)
                aspa = QChar();
            atual.append(c);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            aspa = c;
            atual.append(c);
        } else if (c == QLatin1Char(';')) {
            secoes.append(atual);
            atual.clear();
        } else {
            atual.append(c);
        }
    }
    secoes.append(atual);
    return secoes;
}

SecaoMascara AnalisarSecao(const QString &secao)
{
    SecaoMascara s;
    QChar aspa;
    bool depoisDoPonto = false;
    int posicaoDecimal = 0;
    for (QChar c : secao) {
        if (!aspa.isNull()) {
            if (c == aspa)
                aspa = QChar();
            else
                (s.temNumero ? s.sufixo : s.prefixo).append(c);
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            aspa = c;
            continue;
        }
        if (EhCaractereFormato(c)) {
            // Literal text met between format characters belongs to no side: drop it.
            if (s.temNumero && !s.sufixo.isEmpty())
                s.sufixo.clear();
            s.temNumero = true;
            if (c == QLatin1Char(',')) {
                s.milhar = true;
            } else if (c == QLatin1Char('.')) {
                depoisDoPonto = true;
            } else if (depoisDoPonto) {
                ++posicaoDecimal;
                s.maxDecimais = posicaoDecimal;
                if (c == QLatin1Char('0'))
                    s.minDecimais = posicaoDecimal;
            } else if (c == QLatin1Char('0')) {
                ++s.minInteiros;
            }
            continue;
        }
        (s.temNumero ? s.sufixo : s.prefixo).append(c);
    }
    return s;
}

// The decimal digits of |valor| rounded half away from zero to `decimais` places, from its
// 15-significant-digit form (so values read from decimal text round as written).
void DigitosDecimais(double valor, int decimais, QString &inteiros, QString &fracao)
{
    char buf[64];
    // "%.14e" gives 15 significant digits. 9.995, stored a little below itself, still prints as
    // 9.99500000000000, so it rounds up as written.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(valor));
    // buf: d.dddddddddddddde[+-]xx
    QString mantissa;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            mantissa.append(QLatin1Char(*p));
    // ponto is how many mantissa digits lie before the decimal point: exponent -1 gives 0, so all
    // digits are fractional.
    const int expoente = *p == 'e' ? std::atoi(p + 1) : 0;
    const int ponto = expoente + 1;
    const int n = int(mantissa.size());
    // Three cases: all digits fractional (with zeros added in front), all integral (with zeros
    // added behind), or the point falls inside the mantissa.
    if (ponto <= 0) {
        inteiros = QString();
        fracao = QString(-ponto, QLatin1Char('0')) + mantissa;
    } else if (ponto >= n) {
        inteiros = mantissa + QString(ponto - n, QLatin1Char('0'));
        fracao = QString();
    } else {
        inteiros = mantissa.left(ponto);
        fracao = mantissa.mid(ponto);
    }

    if (fracao.size() > decimais) {
        // Half away from zero on the text digits. 0.125 to 2 places: fracao "125…" has "5" at
        // index 2, is cut to "12" and carried to "13".
        const bool sobe = fracao.at(decimais) >= QLatin1Char('5');
        fracao.truncate(decimais);
        if (sobe) {
            QString todos = inteiros + fracao;
            int i = int(todos.size()) - 1;
            // The carry runs through the integer digits too. For 9.995 at 2 places, "999" becomes
            // "000", gets a leading "1", and splits into "10" and "00".
            while (i >= 0 && todos.at(i) == QLatin1Char('9')) {
                todos[i] = QLatin1Char('0');
                --i;
            }
            if (i >= 0)
                todos[i] = QChar(todos.at(i).unicode() + 1);
            else
                todos.prepend(QLatin1Char('1'));
            inteiros = todos.left(todos.size() - decimais);
            fracao = todos.right(decimais);
        }
    }
    // The fraction is padded to exactly decimais places, so values with few digits still get them.
    fracao = fracao.leftJustified(decimais, QLatin1Char('0'));
    qsizetype z = 0;
    // Leading zeros are stripped, so a value that rounds to zero has no integer digits.
    // EhZeroArredondado relies on this, and FormatarSecao adds back only minInteiros zeros.
    while (z < inteiros.size() && inteiros.at(z) == QLatin1Char('0'))
        ++z;
    inteiros = inteiros.mid(z);
}

bool EhZeroArredondado(double valor, const SecaoMascara &s)
{
    QString inteiros, fracao;
    // The positive section's places decide, so -0.004 with "0.00" counts as zero and uses the zero
    // section without a minus sign.
    DigitosDecimais(valor, s.maxDecimais, inteiros, fracao);
    if (!inteiros.isEmpty())
        return false;
    for (QChar c : fracao)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

QString FormatarSecao(const SecaoMascara &s, double valor, bool sinal, QChar decimal, QChar milhar)
{
    if (!s.temNumero)
        return s.prefixo + s.sufixo;
    QString inteiros, fracao;
    DigitosDecimais(valor, s.maxDecimais, inteiros, fracao);
    // Trailing zeros are dropped only down to minDecimais, which drops the places marked "#".
    while (fracao.size() > s.minDecimais && fracao.endsWith(QLatin1Char('0')))
        fracao.chop(1);
    if (inteiros.size() < s.minInteiros)
        inteiros = QString(s.minInteiros - inteiros.size(), QLatin1Char('0')) + inteiros;
    if (s.milhar && !milhar.isNull()) {
        // Separators go in every three digits from the right, never in front: "1234567" gets one
        // at 4 and then at 1, giving "1.234.567".
        for (qsizetype i = inteiros.size() - 3; i > 0; i -= 3)
            inteiros.insert(i, milhar);
    }
    QString out = s.prefixo;
    // The minus sign is only added when the caller asks. A dedicated negative section gets the
    // magnitude, since DigitosDecimais takes the absolute value.
    if (sinal)
        out += QLatin1Char('-');
    out += inteiros;
    if (!fracao.isEmpty())
        out += decimal + fracao;
    out += s.sufixo;
    return out;
}

} // namespace

QString FormatarNumeroMascara(const QString &mascara, double valor, QChar separadorDecimal, QChar separadorMilhar)
{
    // NaN and infinities bypass the mask and use QString::number's spelling.
    if (!std::isfinite(valor))
        return QString::number(valor);
    const QStringList secoes = DividirSecoes(mascara);
    const SecaoMascara positiva = AnalisarSecao(secoes.at(0));
    // The zero test comes before the sign test, so a negative that rounds to zero is printed as
    // zero.
    if (EhZeroArredondado(valor, positiva)) {
        // The third section counts only when it is present and not empty; otherwise the positive
        // section prints the zero.
        if (secoes.size() >= 3 && !secoes.at(2).isEmpty())
            return FormatarSecao(AnalisarSecao(secoes.at(2)), 0, false, separadorDecimal, separadorMilhar);
        return FormatarSecao(positiva, 0, false, separadorDecimal, separadorMilhar);
    }
    if (valor < 0) {
        if (secoes.size() >= 2 && !secoes.at(1).isEmpty())
            return FormatarSecao(AnalisarSecao(secoes.at(1)), valor, false, separadorDecimal, separadorMilhar);
        return FormatarSecao(positiva, valor, true, separadorDecimal, separadorMilhar);
    }
    return FormatarSecao(positiva, valor, false, separadorDecimal, separadorMilhar);
}

QString NumeroFormatoBrasil(const QString &mascara, double valor)
{
    // The default ",0.00" with comma decimals and dot grouping turns 1234.5 into "1.234,50".
    return FormatarNumeroMascara(mascara.isEmpty() ? QStringLiteral(",0.00") : mascara, valor, QLatin1Char(','),
                                 QLatin1Char('.'));
}

QString NumeroFormatoBrasil(double valor)
{
    return NumeroFormatoBrasil(QString(), valor);
}

QString MascaraDecimais(int casas, bool separadorMilhar)
{
    if (casas <= 0)
        return QStringLiteral("0");
    // MascaraDecimais(2, true) gives ",0.00"; zero or fewer places gives "0", with no decimal
    // part.
    return (separadorMilhar ? QStringLiteral(",0.") : QStringLiteral("0.")) + QString(casas, QLatin1Char('0'));
}

QString FloatComSeparador(double valor, const QString &mascara, QChar separadorDecimal)
{
    // A null grouping character makes the mask's "," group nothing.
    return FormatarNumeroMascara(mascara, valor, separadorDecimal, QChar());
}

namespace {

// Sign, digits, at most one decimal mark given as `marca`, digits; at least one digit.
bool LerDecimal(const QString &texto, QChar marca, double &valor)
{
    QByteArray ascii;
    bool digito = false;
    bool ponto = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        // A sign is accepted only as the very first character.
        if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
            ascii.append(char(c.unicode()));
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ascii.append(char(c.unicode()));
            digito = true;
        } else if (c == marca && !ponto) {
            ascii.append('.');
            ponto = true;
        } else {
            return false;
        }
    }
    // A lone sign or mark, such as "-" or ".", has no digit and fails.
    if (!digito)
        return false;
    // Not strtod: it reads the decimal mark of the process's C locale, which the application sets from the
    // machine's (a comma under pt_BR), so "1.5" would read 1.
    bool ok = false;
    valor = ascii.toDouble(&ok);
    // Values that overflow to infinity are rejected rather than returned.
    return ok && std::isfinite(valor);
}

} // namespace

double TextoParaFloatPadrao(const QString &texto, double padrao)
{
    QString t = texto.trimmed();
    // With both "," and "." present the grouping is ambiguous, so "1.234,5" gives padrao; a lone
    // "," is taken as the decimal mark.
    if (t.contains(QLatin1Char(',')) && t.contains(QLatin1Char('.')))
        return padrao;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double valor = 0;
    return LerDecimal(t, QLatin1Char('.'), valor) ? valor : padrao;
}

double TextoParaFloatFlexivel(const QString &texto)
{
    QString t = texto.trimmed();
    const qsizetype ultimaVirgula = t.lastIndexOf(QLatin1Char(','));
    const qsizetype ultimoPonto = t.lastIndexOf(QLatin1Char('.'));
    if (ultimaVirgula >= 0 && ultimoPonto >= 0) {
        // Whichever mark comes last is the decimal one and the other is removed: "1.234,56" and
        // "1,234.56" both read as 1234.56.
        const QChar milhar = ultimaVirgula > ultimoPonto ? QLatin1Char('.') : QLatin1Char(',');
        t.remove(milhar);
    }
    // With only one kind of mark it becomes the decimal mark, so "1.234" reads 1.234 and "1,234,5"
    // fails as two marks, raising EConvertError.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double valor = 0;
    if (!LerDecimal(t, QLatin1Char('.'), valor))
        throw EConvertError(QStringLiteral("\"%1\" não é um número válido").arg(texto));
    return valor;
}

int TextoParaInteiroPadrao(const QString &texto, int padrao)
{
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i) == QLatin1Char(' '))
        ++i;
    bool negativo = false;
    if (i < texto.size() && (texto.at(i) == QLatin1Char('-') || texto.at(i) == QLatin1Char('+'))) {
        negativo = texto.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= texto.size())
        return padrao;
    int64_t valor = 0;
    for (; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return padrao;
        valor = valor * 10 + (c.unicode() - '0');
        // Up to 2147483648 is allowed so that "-2147483648" can be negated; the check below then
        // rejects it when positive.
        if (valor > int64_t(INT32_MAX) + 1)
            return padrao;
    }
    if (negativo)
        valor = -valor;
    return valor < INT32_MIN || valor > INT32_MAX ? padrao : int(valor);
}

double DecimaisImplicitosParaFloat(const QString &texto, int decimais)
{
    const QString t = texto.trimmed();
    const bool negativo = t.startsWith(QLatin1Char('-'));
    const QString digitos = (negativo || t.startsWith(QLatin1Char('+'))) ? t.mid(1) : t;
    // A sign with nothing after it, or any non-digit, gives 0 instead of raising.
    if (!TemSoDigitos(digitos))
        return 0;
    QString comPonto = digitos;
    if (decimais > 0) {
        // Zeros are added in front so there is at least one integer digit: "5" with 2 places
        // becomes "005" and then "0.05"; "12345" becomes "123.45".
        comPonto = CompletarEsquerda(digitos, std::max<int>(int(digitos.size()), decimais + 1), QLatin1Char('0'));
        comPonto.insert(comPonto.size() - decimais, QLatin1Char('.'));
    }
    // Independent of the C locale's decimal mark, unlike strtod.
    const double valor = comPonto.toLatin1().toDouble();
    return negativo ? -valor : valor;
}

// ---- Dates ----

QString DataComoTexto(TDateTime data, const QString &mascara)
{
    // A zero TDateTime counts as no date and gives empty text.
    if (data == 0)
        return QString();
    const QDateTime dt = PdvDateTime::ToQDateTime(data);
    if (!dt.isValid())
        return QString();
    const QDate d = dt.date();
    const QTime t = dt.time();
    auto dois = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };

    QString out;
    bool depoisDeHora = false;
    const QString m = mascara;
    for (qsizetype i = 0; i < m.size();) {
        auto em = [&](const char *token) {
            const QString tk = QLatin1String(token);
            return m.mid(i, tk.size()).compare(tk, Qt::CaseInsensitive) == 0;
        };
        // Longer tokens are tried first, so "yyyy" is not read as two "yy". Token matching ignores
        // case, and unmatched characters are copied as they are.
        if (em("yyyy")) {
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (em("yy")) {
            out += dois(d.year() % 100);
            i += 2;
        } else if (em("mm")) {
            // "mm" means minutes only right after an "hh". The flag is not cleared by the tokens
            // or text in between, so "hh:mm" gives minutes and "dd/mm" gives the month.
            out += depoisDeHora ? dois(t.minute()) : dois(d.month());
            depoisDeHora = false;
            i += 2;
        } else if (em("dd")) {
            out += dois(d.day());
            i += 2;
        } else if (em("hh")) {
            out += dois(t.hour());
            depoisDeHora = true;
            i += 2;
        } else if (em("nn")) {
            out += dois(t.minute());
            depoisDeHora = false;
            i += 2;
        } else if (em("ss")) {
            out += dois(t.second());
            i += 2;
        } else if (em("zzz")) {
            out += QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
            i += 3;
        } else {
            out += m.at(i);
            ++i;
        }
    }
    return out;
}

// ---- Files and clock ----

QByteArray LerBytesDoStream(QIODevice &stream, int64_t tamanho)
{
    QByteArray out;
    if (tamanho <= 0)
        return out;
    out.reserve(qsizetype(tamanho));
    // read() may return fewer bytes than asked, so the loop repeats. The first empty read ends it,
    // so the result can be shorter than tamanho.
    while (out.size() < tamanho) {
        const QByteArray parte = stream.read(tamanho - out.size());
        if (parte.isEmpty())
            break;
        out.append(parte);
    }
    return out;
}

QString PastaDoExecutavel()
{
    QString pasta;
    // applicationDirPath needs a QCoreApplication. Without one, the /proc/self/exe link is
    // resolved to find the executable's folder.
    if (QCoreApplication::instance())
        pasta = QCoreApplication::applicationDirPath();
    else
        pasta = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return ComBarraFinal(pasta);
}

QString TrocarExtensao(const QString &arquivo, const QString &extensao)
{
    const qsizetype barra = std::max(arquivo.lastIndexOf(QLatin1Char('/')), arquivo.lastIndexOf(QLatin1Char('\\')));
    const qsizetype ponto = arquivo.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last "/" or "\\", and extensao carries its own dot: "dir.v1/arq"
    // with ".txt" gives "dir.v1/arq.txt", and "a.txt" with ".log" gives "a.log".
    return (ponto > barra ? arquivo.left(ponto) : arquivo) + extensao;
}

QString ComBarraFinal(const QString &pasta)
{
    // Empty stays empty rather than becoming a root path.
    if (pasta.isEmpty() || pasta.endsWith(QLatin1Char('/')) || pasta.endsWith(QLatin1Char('\\')))
        return pasta;
#ifdef Q_OS_WIN
    return pasta + QLatin1Char('\\');
#else
    return pasta + QLatin1Char('/');
#endif
}

bool AnexarLinhaLog(const QString &arquivo, const QByteArray &linha)
{
    if (arquivo.isEmpty())
        return false;
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Every line ends in CR LF.
    const QByteArray dados = linha + QByteArrayLiteral("\r\n");
    // Success means every byte was written. The file closes when f goes out of scope.
    return f.write(dados) == dados.size();
}

bool AnexarLinhaLog(const QString &arquivo, const QString &linha)
{
    // The text is written as CP1252 bytes through CodePage.
    return AnexarLinhaLog(arquivo, CodePage::ToCp1252(linha));
}

QByteArray NomearBytesControle(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        const char *nome = nullptr;
        switch (b) {
        case 0: nome = "[NUL]"; break;
        case 1: nome = "[SOH]"; break;
        case 2: nome = "[STX]"; break;
        case 3: nome = "[ETX]"; break;
        case 5: nome = "[ENQ]"; break;
        case 6: nome = "[ACK]"; break;
        case 8: nome = "[BS]"; break;
        case 9: nome = "[TAB]"; break;
        case 10: nome = "[LF]"; break;
        case 12: nome = "[FF]"; break;
        case 13: nome = "[CR]"; break;
        case 17: nome = "[WAK]"; break;
        case 21: nome = "[NAK]"; break;
        case 27: nome = "[ESC]"; break;
        case 28: nome = "[FS]"; break;
        case 29: nome = "[GS]"; break;
        default: break;
        }
        // Named control bytes take their names. Other bytes outside 32..126 are shown as their
        // decimal value, so 7 gives "[7]" and 200 gives "[200]".
        if (nome)
            out.append(nome);
        else if (b >= 32 && b <= 126)
            out.append(ch);
        else
            out.append('[').append(QByteArray::number(b)).append(']');
    }
    return out;
}

QString DeslocamentoFusoLocal()
{
    const int segundos = QDateTime::currentDateTime().offsetFromUtc();
    const int absoluto = std::abs(segundos);
    // Hours and minutes with no colon: an offset of -10800 seconds gives "-0300".
    return QStringLiteral("%1%2%3")
        .arg(segundos < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(absoluto / 3600, 2, 10, QLatin1Char('0'))
        .arg((absoluto % 3600) / 60, 2, 10, QLatin1Char('0'));
}
