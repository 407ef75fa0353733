/*
 * Implements the NF-e helpers: state-code lookups in a fixed table, the 44-digit access-key checks
 * and field readers, the date-time and UTC-offset texts, and the decoding of XML field text. The
 * key readers strip non-digits with ManterDigitos and read fields with Campo, which turns a
 * missing or non-numeric slice into 0. ChaveAcessoValida chains the check-digit, state-code,
 * year-month and issuer-document tests and stops at the first failure. DeslocamentoUTC reads the
 * process-wide FusoHorarioGlobal setting; in its state mode it asks VigoraHorarioDeVerao, whose
 * period bounds come from InicioDoVerao and FimDoVerao, which in turn rest on the Sunday and
 * Easter calculations. TextoDoCampoXml scans the text once and hands each ampersand to Referencia.
 */
#include "nfe/dfeAuxiliar.h"

#include "platform/CodePage.h"
#include "platform/PdvCharset.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"
#include "platform/PdvValidador.h"

#include <QDate>

// ---- States ----

namespace {

struct TLinhaCodigoUF
{
    int32_t codigo;
    const char16_t *uf;
};

// UFDoCodigo searches this table front to back, so the first row with a code wins. Codes 90 and 91
// share DF's text, which is why CodigoUFValido accepts them.
constexpr TLinhaCodigoUF kCodigosUF[] = {
    {12, u"AC"}, {27, u"AL"}, {16, u"AP"}, {13, u"AM"}, {29, u"BA"}, {23, u"CE"}, {53, u"DF"}, {32, u"ES"},
    {52, u"GO"}, {21, u"MA"}, {51, u"MT"}, {50, u"MS"}, {31, u"MG"}, {15, u"PA"}, {25, u"PB"}, {41, u"PR"},
    {26, u"PE"}, {22, u"PI"}, {33, u"RJ"}, {24, u"RN"}, {43, u"RS"}, {11, u"RO"}, {14, u"RR"}, {42, u"SC"},
    {35, u"SP"}, {28, u"SE"}, {17, u"TO"}, {90, u"DF"}, {91, u"DF"}};

// Digits at 1-based `posicao`, `quantidade` of them, as a whole number; 0 when missing or no number.
int Campo(const QString &digitos, int posicao, int quantidade)
{
    // mid clips a slice that runs past the end, and toInt fails on an empty or non-digit slice, so
    // both cases give 0. For example, Campo("3519", 1, 2) reads "35" and gives 35, while
    // Campo("35", 3, 2) gives 0.
    bool ok = false;
    const int valor = digitos.mid(posicao - 1, quantidade).toInt(&ok);
    return ok ? valor : 0;
}

bool EhModelo59(const QString &digitos)
{
    // Index 20 (0-based) starts positions 21-22, the model; the series, numeric-code and
    // emission-type readers switch their layout on it.
    return digitos.mid(20, 2) == QLatin1String("59");
}

} // namespace

QString UFDoCodigo(int32_t codigo)
{
    // A linear scan. An unknown code gives an empty string, and CodigoUFValido tests exactly that.
    for (const auto &linha : kCodigosUF)
        if (linha.codigo == codigo)
            return QString::fromUtf16(linha.uf);
    return QString();
}

bool CodigoUFValido(int32_t codigo)
{
    return !UFDoCodigo(codigo).isEmpty();
}

// ---- Access key ----

bool CalcularDigitoChave(const QString &chave, int &digito)
{
    // Reset first, so every early return leaves 0 in the output.
    digito = 0;
    const QString digitos = ManterDigitos(chave);
    if (digitos.size() < 43)
        return false;
    // Weights 2 to 9 repeating from the right-hand end of the first 43 digits.
    int soma = 0;
    int peso = 2;
    // Index 42 is the rightmost of the first 43 digits and takes weight 2. After weight 9 the
    // weight wraps back to 2.
    for (int i = 42; i >= 0; --i) {
        soma += (digitos.at(i).unicode() - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 give 0; any other remainder gives 11 minus it. A sum of 101 leaves 2 and
    // gives 9; a sum of 100 leaves 1 and gives 0.
    digito = resto < 2 ? 0 : 11 - resto;
    // The digit is computed even when there are more than 43 digits, but success is reported only
    // for exactly 43.
    return digitos.size() == 43;
}

bool ChaveAcessoValida(const QString &chave)
{
    const QString digitos = ManterDigitos(chave);
    if (digitos.size() != 44)
        return false;
    int digito = 0;
    // Here the call always gets exactly 43 digits. The 44th character is turned into a number
    // before the comparison.
    if (!CalcularDigitoChave(digitos.left(43), digito) || digito != digitos.at(43).unicode() - '0')
        return false;
    // Positions 1-2 are the state code and positions 3-6 are the year and month.
    if (!CodigoUFValido(Campo(digitos, 1, 2)))
        return false;
    if (!AnoMesValido(digitos.mid(2, 4)))
        return false;
    const QString documento = DocumentoEmitenteDaChave(digitos);
    // An 11-character document is checked as a CPF, anything else as a CNPJ. Which slice is taken
    // depends on the model and series.
    return documento.size() == 11 ? CPFValido(documento) : CNPJValido(documento);
}

bool AnoMesValido(const QString &texto)
{
    // Only the month is range-checked, and any two-digit year passes: "2412" passes, "2413" fails
    // on month 13.
    if (texto.size() != 4 || !TemSoDigitos(texto))
        return false;
    const int mes = texto.mid(2, 2).toInt();
    return mes >= 1 && mes <= 12;
}

bool CNPJValido(const QString &cnpj)
{
    return MensagemValidacaoCNPJ(cnpj).isEmpty();
}

bool CPFValido(const QString &cpf)
{
    return MensagemValidacaoCPF(cpf).isEmpty();
}

QString ModeloDaChave(const QString &chave)
{
    // No digits are stripped, so index 20 is right only for a plain 44-digit key.
    return chave.mid(20, 2);
}

QString DocumentoEmitenteDaChave(const QString &chave)
{
    const QString modelo = ModeloDaChave(chave);
    const int serie = SerieDaChave(chave);
    bool cpf = false;
    // Any model other than 55, 65 and 58 always takes the CNPJ slice. For example, a model-55 key
    // with series 920 gives mid(9, 11), which is positions 10-20.
    if (modelo == QLatin1String("55") || modelo == QLatin1String("65"))
        cpf = serie >= 910 && serie <= 969;
    else if (modelo == QLatin1String("58"))
        cpf = serie >= 920 && serie <= 969;
    return cpf ? chave.mid(9, 11) : chave.mid(6, 14);
}

int UFDaChave(const QString &chave)
{
    return Campo(ManterDigitos(chave), 1, 2);
}

int SerieDaChave(const QString &chave)
{
    const QString digitos = ManterDigitos(chave);
    // Model 59 keeps its series in nine digits at positions 23-31. Other models use three digits
    // at positions 23-25.
    return EhModelo59(digitos) ? Campo(digitos, 23, 9) : Campo(digitos, 23, 3);
}

int CodigoNumericoDaChave(const QString &chave)
{
    const QString digitos = ManterDigitos(chave);
    // Model 59 reads six digits at positions 38-43; other models read eight digits at positions
    // 36-43.
    return EhModelo59(digitos) ? Campo(digitos, 38, 6) : Campo(digitos, 36, 8);
}

int TipoEmissaoDaChave(const QString &chave)
{
    const QString digitos = ManterDigitos(chave);
    return EhModelo59(digitos) ? 0 : Campo(digitos, 35, 1);
}

int DigitoDaChave(const QString &chave)
{
    return Campo(ManterDigitos(chave), 44, 1);
}

// ---- Date-time and offset texts ----

QString DataHoraISO(TDateTime dataHora)
{
    // The date and the time are converted separately, and only hours, minutes and seconds are
    // written.
    const QDate d = PdvDateTime::ToQDate(dataHora);
    const QTime t = PdvDateTime::ToQTime(dataHora);
    // A zero date-time is the day count's own epoch.
    const QDate data = d.isValid() ? d : QDate(1899, 12, 30);
    return NumeroComZeros(data.year(), 4) + QLatin1Char('-') + NumeroComZeros(data.month(), 2) + QLatin1Char('-')
           + NumeroComZeros(data.day(), 2) + QLatin1Char('T') + NumeroComZeros(t.hour(), 2) + QLatin1Char(':')
           + NumeroComZeros(t.minute(), 2) + QLatin1Char(':') + NumeroComZeros(t.second(), 2);
}

QString NumeroComZeros(int64_t numero, int largura)
{
    if (largura <= 0)
        return QString();
    // Prefixing `largura` zeros and keeping the right end gives a fixed width: 42 with width 4
    // builds "000042" and keeps "0042".
    return (QString(largura, QLatin1Char('0')) + QString::number(numero)).right(largura);
}

QString DeslocamentoDoSistema()
{
    QString s = DeslocamentoFusoLocal();
    // The colon goes after the sign and the two hour digits, so a text like -0300 becomes -03:00.
    s.insert(3, QLatin1Char(':'));
    return s;
}

void TTimeZoneConf::setModoDeteccao(TTimeZoneModoDeteccao modo)
{
    if (modo == m_modo)
        return;
    m_modo = modo;
    // Leaving tzManual discards the text. Entering tzManual keeps a text that is already there and
    // fills in the machine's offset only when it is empty.
    if (m_modo != tzManual)
        m_timeZoneStr.clear();
    else if (m_timeZoneStr.isEmpty())
        m_timeZoneStr = DeslocamentoDoSistema();
}

void TTimeZoneConf::setTimeZoneStr(const QString &valor)
{
    // An unchanged value returns before any check, so a stored text is never checked again.
    if (valor == m_timeZoneStr)
        return;
    // The mode is tested before the blank case, so outside tzManual even a blank value just clears
    // the text.
    if (m_modo != tzManual) {
        m_timeZoneStr.clear();
        return;
    }
    if (valor.trimmed().isEmpty()) {
        m_timeZoneStr = DeslocamentoDoSistema();
        return;
    }
    // A blank after the digits ("-3 :00") makes no number, so it cannot slip into an offset text.
    auto numero = [&valor](int posicao) { return TextoParaInteiroPadrao(valor.mid(posicao, 2), -99); };
    // The shape checks run before the numeric ones: "-3:00" fails on length and "-03-00" fails on
    // the colon.
    if (valor.size() != 6)
        throw Exception(QStringLiteral("Tamanho de TimeZone deve ser 6. Ex: -03:00"));
    if (valor.at(0) != QLatin1Char('+') && valor.at(0) != QLatin1Char('-'))
        throw Exception(QStringLiteral("Primeiro caractere deve ser \"+,-\". Ex: -03:00"));
    if (valor.at(3) != QLatin1Char(':'))
        throw Exception(QStringLiteral("Quarto caractere deve ser \":\". Ex: -03:00"));
    // "-03:00" reads hour 3 from index 1 and minute 0 from index 4, and is stored. "+15:00" raises
    // on the hour.
    const int hora = numero(1);
    if (hora < -11 || hora > 14)
        throw Exception(QStringLiteral("Hora deve estar entre -11 a +14. Ex: -03:00"));
    const int minuto = numero(4);
    if (minuto < 0 || minuto > 59)
        throw Exception(QStringLiteral("Minuto deve estar entre 0 a 59. Ex: -03:00"));
    m_timeZoneStr = valor;
}

void TTimeZoneConf::Assign(const TTimeZoneConf &origem)
{
    m_modo = origem.m_modo;
    m_timeZoneStr = origem.m_timeZoneStr;
}

TTimeZoneConf &FusoHorarioGlobal()
{
    // A function-local static, built once on the first call and shared by every caller.
    static TTimeZoneConf global;
    return global;
}

namespace {

bool Entre(const QString &uf, std::initializer_list<const char *> ufs)
{
    // An exact, case-sensitive match against each listed code.
    for (const char *u : ufs)
        if (uf == QLatin1String(u))
            return true;
    return false;
}

} // namespace

QString DeslocamentoUTC(const QString &uf, TDateTime dataHora)
{
    const TTimeZoneConf &conf = FusoHorarioGlobal();
    // The mode is resolved in this order: the machine's offset, then the manual text, then the
    // state rules below. Only the state rules use the date.
    if (conf.ModoDeteccao() == tzSistema)
        return DeslocamentoDoSistema();
    if (conf.ModoDeteccao() == tzManual)
        return conf.TimeZoneStr();

    const QString estado = (uf.isEmpty() || uf == QLatin1String("90") || uf == QLatin1String("91"))
                               ? QStringLiteral("DF")
                               : uf;
    const bool verao = VigoraHorarioDeVerao(estado, dataHora);
    // SP on 2018-12-01 falls inside the period from 2018-11-04 to 2019-02-17, so the result is
    // "-02:00". AC is fixed at "-05:00", and any unlisted UF gets "-03:00".
    if (Entre(estado, {"AM", "RR", "RO", "MT", "MS"}))
        return verao ? QStringLiteral("-03:00") : QStringLiteral("-04:00");
    if (Entre(estado, {"AP", "PA", "MA", "PI", "TO", "GO", "CE", "RN", "PB", "PE", "AL", "SE", "BA", "MG", "ES",
                       "RJ", "SP", "PR", "SC", "RS", "DF"}))
        return verao ? QStringLiteral("-02:00") : QStringLiteral("-03:00");
    if (estado == QLatin1String("AC"))
        return QStringLiteral("-05:00");
    return QStringLiteral("-03:00");
}

bool VigoraHorarioDeVerao(const QString &uf, TDateTime dataHora)
{
    // States outside this list never have daylight saving, whatever the date.
    if (!Entre(uf, {"MT", "MS", "GO", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"}))
        return false;
    const QDate data = PdvDateTime::ToQDate(dataHora);
    if (!data.isValid())
        return false;
    const int ano = data.year();
    // From October on, a date belongs to the period that starts this year and ends next year;
    // before October, to the one that started last year. So 2018-12-01 uses InicioDoVerao(2018),
    // the 4th of November, and FimDoVerao(2019), the 17th of February.
    const TDateTime inicio = data.month() >= 10 ? InicioDoVerao(ano) : InicioDoVerao(ano - 1);
    const TDateTime fim = data.month() >= 10 ? FimDoVerao(ano + 1) : FimDoVerao(ano);
    // 0 marks a year without that bound, so dates after the 2019 end are never inside a period.
    if (inicio == 0 || fim == 0)
        return false;
    return dataHora >= inicio && dataHora <= fim;
}

TDateTime InicioDoVerao(int ano)
{
    if (ano >= 2019)
        return 0;
    // 2018 starts on the first Sunday of November; every earlier year starts on the third Sunday
    // of October.
    if (ano == 2018)
        return PrimeiroDomingo(2018, 11);
    return TerceiroDomingo(ano, 10);
}

TDateTime FimDoVerao(int ano)
{
    if (ano > 2019)
        return 0;
    // In 2012 the third Sunday of February is the 19th and carnival Tuesday is the 21st, so the
    // end moves to the 26th.
    const TDateTime domingo = TerceiroDomingo(ano, 2);
    // Carnival Sunday (two days before its Tuesday) moves the end one week later.
    if (domingo == TercaDeCarnaval(ano) - 2)
        return domingo + 7;
    return domingo;
}

TDateTime PrimeiroDomingo(int ano, int mes)
{
    const QDate primeiro(ano, mes, 1);
    // A month outside 1-12 makes an invalid date, and the result is 0.
    if (!primeiro.isValid())
        return 0;
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so (7 - dow) % 7 is the number of days to the
    // next Sunday, and 0 for a Sunday. 2018-11-01 is a Thursday (4); adding 3 gives the 4th.
    return PdvDateTime::FromQDate(primeiro.addDays((7 - primeiro.dayOfWeek()) % 7));
}

TDateTime TerceiroDomingo(int ano, int mes)
{
    const TDateTime primeiro = PrimeiroDomingo(ano, mes);
    // The third Sunday is two weeks after the first; a 0 passes through unchanged.
    return primeiro == 0 ? 0 : primeiro + 14;
}

TDateTime TercaDeCarnaval(int ano)
{
    const TDateTime pascoa = DomingoDePascoa(ano);
    // Carnival Tuesday is 47 days before Easter Sunday; a 0 passes through unchanged.
    return pascoa == 0 ? 0 : pascoa - 47;
}

TDateTime DomingoDePascoa(int ano)
{
    const int a = ano % 19;
    const int b = ano % 4;
    const int c = ano % 7;
    const int d = (19 * a + 24) % 30;
    const int e = (2 * b + 4 * c + 6 * d + 5) % 7;
    // When d+e is above 9, the date spills from March into April. For 2012: a=17, b=0, c=3, d=17,
    // e=0, so d+e=17 gives April 8.
    const QDate pascoa = d + e > 9 ? QDate(ano, 4, d + e - 9) : QDate(ano, 3, 22 + d + e);
    return PdvDateTime::FromQDate(pascoa);
}

// ---- Text ----

namespace {

struct TEntidadeNomeada
{
    const char16_t *nome; // between "&" and ";"
    char16_t caractere;
};

// The five of XML and the accented letters that invoice writers put in place of the letters themselves.
constexpr TEntidadeNomeada kEntidadesNomeadas[] = {
    {u"amp", u'&'},       {u"lt", u'<'},        {u"gt", u'>'},        {u"quot", u'"'},      {u"apos", u'\''},
    {u"aacute", u'á'},    {u"Aacute", u'Á'},    {u"acirc", u'â'},     {u"Acirc", u'Â'},     {u"atilde", u'ã'},
    {u"Atilde", u'Ã'},    {u"agrave", u'à'},    {u"Agrave", u'À'},    {u"eacute", u'é'},    {u"Eacute", u'É'},
    {u"ecirc", u'ê'},     {u"Ecirc", u'Ê'},     {u"iacute", u'í'},    {u"Iacute", u'Í'},    {u"oacute", u'ó'},
    {u"Oacute", u'Ó'},    {u"otilde", u'õ'},    {u"Otilde", u'Õ'},    {u"ocirc", u'ô'},     {u"Ocirc", u'Ô'},
    {u"uacute", u'ú'},    {u"Uacute", u'Ú'},    {u"uuml", u'ü'},      {u"Uuml", u'Ü'},      {u"ccedil", u'ç'},
    {u"Ccedil", u'Ç'},
};

// The character a reference names: "&#233;", "&#xE9;" or a name of the table. 0 when the text at `amp` is
// no reference (it is then an "&" of its own); otherwise the reference's length, its character appended.
qsizetype Referencia(QStringView s, qsizetype amp, QString &out)
{
    // The longest reference, "&#x0010FFFF;", fits in 16 characters.
    const qsizetype pv = s.mid(amp, 16).indexOf(u';');
    // pv is measured from `amp`. A value of -1 (no ';' in the window) or 1 ("&;") means there is
    // no name.
    if (pv < 2)
        return 0;
    const QStringView nome = s.mid(amp + 1, pv - 1);
    if (nome.front() == u'#') {
        // Only a lower-case x marks hexadecimal, so "&#XE9;" fails on the X and stays as written.
        const bool hexa = nome.size() > 1 && nome[1] == u'x';
        const QStringView digitos = nome.mid(hexa ? 2 : 1);
        if (digitos.isEmpty())
            return 0;
        char32_t codigo = 0;
        for (const QChar c : digitos) {
            const char16_t u = c.unicode();
            int d;
            if (u >= u'0' && u <= u'9')
                d = u - u'0';
            else if (hexa && u >= u'a' && u <= u'f')
                d = u - u'a' + 10;
            else if (hexa && u >= u'A' && u <= u'F')
                d = u - u'A' + 10;
            else
                return 0;
            codigo = codigo * (hexa ? 16 : 10) + char32_t(d);
            // This check runs after each digit, so the value never outgrows char32_t, and anything
            // beyond the Unicode range is rejected.
            if (codigo > 0x10FFFF)
                return 0;
        }
        // Characters that XML cannot hold stay written as references.
        if (codigo == 0 || (codigo >= 0xD800 && codigo <= 0xDFFF))
            return 0;
        // A character beyond the 16-bit range is appended as a surrogate pair.
        if (codigo > 0xFFFF) {
            const char16_t par[2] = {QChar::highSurrogate(codigo), QChar::lowSurrogate(codigo)};
            out.append(QStringView(par, 2));
        } else {
            out.append(QChar(char16_t(codigo)));
        }
        // The length covers everything from '&' through ';'. For "&#xE9;", pv is 5, é (233) is
        // appended and 6 is returned.
        return pv + 1;
    }
    // Names are matched case-sensitively, so "&AMP;" stays as written.
    for (const TEntidadeNomeada &e : kEntidadesNomeadas)
        if (nome == QStringView(e.nome)) {
            out.append(QChar(e.caractere));
            return pv + 1;
        }
    return 0;
}

} // namespace

QString TextoDoCampoXml(const QString &texto)
{
    // One pass, so a decoded "&" never starts another reference, and a CDATA section's text is taken as it
    // stands.
    static const QString inicioCData = QStringLiteral("<![CDATA[");
    const QStringView s(texto);
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype p = i;
        // Each run without '&' or '<' is copied with a single append.
        while (p < s.size() && s[p] != u'&' && s[p] != u'<')
            ++p;
        out.append(s.mid(i, p - i));
        i = p;
        if (i >= s.size())
            break;
        if (s[i] == u'<') {
            // A CDATA section with no closing "]]>" takes the rest of the text.
            if (s.mid(i).startsWith(inicioCData)) {
                const qsizetype de = i + inicioCData.size();
                const qsizetype fim = s.indexOf(QLatin1String("]]>"), de);
                out.append(s.mid(de, fim < 0 ? s.size() - de : fim - de));
                i = fim < 0 ? s.size() : fim + 3;
            } else {
                // A '<' that opens no CDATA section is kept as an ordinary character.
                out.append(u'<');
                ++i;
            }
            continue;
        }
        const qsizetype tamanho = Referencia(s, i, out);
        if (tamanho > 0) {
            i += tamanho;
        } else {
            out.append(u'&');
            ++i;
        }
    }
    return AparaBrancosControle(out);
}

int PosicaoAPartirDe(const QString &sub, const QString &texto, int inicio)
{
    if (sub.isEmpty())
        return 0;
    // An `inicio` below 1 counts as 1, and indexOf's -1 for no match becomes 0. For example, "b"
    // in "abcb" from 3 searches from index 2, finds index 3 and returns 4.
    return int(texto.indexOf(sub, std::max(inicio, 1) - 1)) + 1;
}
