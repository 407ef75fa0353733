#include "nfe/dfeLeitor.h"
#include "nfe/dfeLeitorIndice.h"

#include "nfe/dfeAuxiliar.h"
#include "platform/CodePage.h"
#include "platform/PdvDateTime.h"
#include "platform/PdvException.h"
#include "platform/PdvInteiro.h"
#include "platform/PdvUtil.h"
#include "platform/PdvXmlUtil.h"

#include <QDate>
#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Letters a to z only, so positions in the copy are positions in the original.
QString MaiusculasAscii(QStringView texto)
{
    QString out(texto.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        d[i] = (c >= u'a' && c <= u'z') ? QChar(char16_t(c - 32)) : texto[i];
    }
    return out;
}

// Blanks and control characters, as the trimming of the original tools counts them.
bool EhBranco(QChar c)
{
    return c.unicode() <= 0x20;
}

QStringView ApararVista(QStringView texto)
{
    qsizetype i = 0, f = texto.size();
    while (i < f && EhBranco(texto[i]))
        ++i;
    while (f > i && EhBranco(texto[f - 1]))
        --f;
    return texto.mid(i, f - i);
}

QString Aparar(QStringView texto)
{
    return ApararVista(texto).toString();
}

// The text itself (shared, not copied) when there is nothing to trim.
QString Aparado(const QString &texto)
{
    if (texto.isEmpty() || (!EhBranco(texto.front()) && !EhBranco(texto.back())))
        return texto;
    return Aparar(texto);
}

QStringView AparaDireita(QStringView texto)
{
    qsizetype f = texto.size();
    while (f > 0 && EhBranco(texto[f - 1]))
        --f;
    return texto.left(f);
}

// Copy with 1-based index and a count that may run past the end or be zero or negative.
QString Copiar(const QString &s, qsizetype indice1, qsizetype quantidade)
{
    if (indice1 < 1)
        indice1 = 1;
    if (quantidade <= 0 || indice1 > s.size())
        return QString();
    return s.mid(indice1 - 1, quantidade);
}

// The digits alone as a number; 0 when there are none or the number does not fit.
template <class T>
T SoDigitosParaInteiro(QStringView texto)
{
    T valor = 0;
    bool algum = false;
    for (const QChar c : texto) {
        if (c < u'0' || c > u'9')
            continue;
        algum = true;
        const int d = c.unicode() - u'0';
        if (valor > (std::numeric_limits<T>::max() - d) / 10)
            return 0;
        valor = T(valor * 10 + d);
    }
    return algum ? valor : 0;
}

double CodificarData(int ano, int mes, int dia)
{
    const QDate d(ano, mes, dia);
    if (ano < 1 || ano > 9999 || !d.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return PdvDateTime::FromQDate(d);
}

double CodificarHora(int hora, int minuto, int segundo)
{
    if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return (hora * 3600.0 + minuto * 60.0 + segundo) / 86400.0;
}

// Days plus the fraction of the day; before 30 December 1899 the fraction still counts forward from the
// day's start, as the day count's own rule.
double Combinar(double data, double hora)
{
    return data >= 0 ? data + hora : data - hora;
}

// Piece of `texto` at 1-based position and length, as an integer.
int Peca(const QString &texto, int pos, int tamanho)
{
    return StrToInt(Copiar(texto, pos, tamanho));
}

double LerDataHora(const QString &c)
{
    if (!c.contains(u'/')) {
        const double data = CodificarData(Peca(c, 1, 4), Peca(c, 6, 2), Peca(c, 9, 2));
        return Combinar(data, CodificarHora(Peca(c, 12, 2), Peca(c, 15, 2), StrToIntDef(Copiar(c, 18, 2), 0)));
    }
    const double data = CodificarData(Peca(c, 7, 4), Peca(c, 4, 2), Peca(c, 1, 2));
    const QChar separador = c.size() >= 11 ? c[10] : QChar();
    if (separador == u'T' || separador == u' ')
        return Combinar(data, CodificarHora(Peca(c, 12, 2), Peca(c, 15, 2), StrToIntDef(Copiar(c, 18, 2), 0)));
    return Combinar(data, CodificarHora(Peca(c, 11, 2), Peca(c, 14, 2), StrToIntDef(Copiar(c, 17, 2), 0)));
}

// A date, a time or both from fixed positions of the content, by read type.
double LerDataOuHora(TdfeTipoCampo tipo, const QString &c)
{
    switch (tipo) {
    case tcDat: return CodificarData(Peca(c, 1, 4), Peca(c, 6, 2), Peca(c, 9, 2));
    case tcDatHor: return LerDataHora(c);
    case tcHor: return CodificarHora(Peca(c, 1, 2), Peca(c, 4, 2), Peca(c, 7, 2));
    case tcDatCFe: return CodificarData(Peca(c, 1, 4), Peca(c, 5, 2), Peca(c, 7, 2));
    case tcHorCFe: return CodificarHora(Peca(c, 1, 2), Peca(c, 3, 2), Peca(c, 5, 2));
    case tcDatVcto: return CodificarData(Peca(c, 7, 4), Peca(c, 4, 2), Peca(c, 1, 2));
    default:
        return Combinar(CodificarData(Peca(c, 1, 4), Peca(c, 5, 2), Peca(c, 7, 2)),
                        CodificarHora(Peca(c, 9, 2), Peca(c, 11, 2), Peca(c, 13, 2)));
    }
}

// Decimal content with "." or "," as decimal mark. A content that carries both marks has thousands
// separators: the last mark is the decimal one ("1.234,56" reads 1234.56).
double LerDecimal(QStringView conteudo)
{
    // The usual form (digits with a point, as the layout writes them) converts directly.
    if (conteudo.size() <= 40) {
        char ascii[41];
        qsizetype n = 0;
        bool simples = true;
        for (const QChar c : conteudo) {
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || u == u'.' || (u == u'-' && n == 0))) {
                simples = false;
                break;
            }
            ascii[n++] = char(u);
        }
        double valor = 0;
        if (simples && n > 0) {
            const auto r = std::from_chars(ascii, ascii + n, valor);
            if (r.ec == std::errc() && r.ptr == ascii + n && std::isfinite(valor))
                return valor;
        }
    }
    const qsizetype virgula = conteudo.lastIndexOf(u',');
    const qsizetype ponto = conteudo.lastIndexOf(u'.');
    if (virgula >= 0 && ponto >= 0) {
        QString t = conteudo.toString();
        t.remove(virgula > ponto ? u'.' : u',');
        return TextoParaFloatPadrao(t, 0);
    }
    return TextoParaFloatPadrao(conteudo.toString(), 0);
}

int CasasDecimais(TdfeTipoCampo tipo)
{
    switch (tipo) {
    case tcDe2: return 2;
    case tcDe3: return 3;
    case tcDe4: return 4;
    case tcDe5: return 5;
    case tcDe6: return 6;
    case tcDe7: return 7;
    case tcDe8: return 8;
    case tcDe10: return 10;
    default: return 0;
    }
}

} // namespace

using namespace dfeLeitorIndice;

TLeitor::TLeitor() : FLinear(std::make_unique<Linear>()) {}
TLeitor::~TLeitor() = default;

void TLeitor::setArquivo(const QString &arquivo)
{
    FArquivo = arquivo;
    FLinear->FGeracaoArquivo = ++FLinear->FContador;
    FLinear->FPosArquivo = Posicao{FLinear->FGeracaoArquivo, 0, 0};
    // The same text again (the whole document after its items): its index is still good.
    for (std::unique_ptr<Raiz> *r : {&FLinear->FRaiz, &FLinear->FRaizGuardada})
        if (*r && (*r)->texto.constData() == arquivo.constData() && (*r)->texto.size() == arquivo.size()) {
            FLinear->FGeracaoArquivo = (*r)->geracao;
            FLinear->FPosArquivo = Posicao{FLinear->FGeracaoArquivo, 0, 0};
            std::swap(FLinear->FRaiz, *r);
            return;
        }
}

void TLeitor::setArquivoTrecho(const QString &arquivo, qsizetype inicio, const QString &origem, qsizetype inicioNaOrigem)
{
    setArquivo(arquivo);
    for (std::unique_ptr<Raiz> *r : {&FLinear->FRaiz, &FLinear->FRaizGuardada})
        if (*r && (*r)->texto.constData() == origem.constData() && (*r)->texto.size() == origem.size()
            && inicioNaOrigem + (arquivo.size() - inicio) <= origem.size()
            && QStringView(arquivo).mid(inicio) == QStringView(origem).mid(inicioNaOrigem, arquivo.size() - inicio)
            && !QStringView(arquivo).left(inicio).contains(u'<')) {
            FLinear->FPosArquivo = Posicao{(*r)->geracao, inicioNaOrigem - inicio, inicioNaOrigem};
            return;
        }
}

void TLeitor::setGrupo(const QString &grupo)
{
    // The whole text (the same string, shared) still lies in Arquivo.
    const bool eArquivo = grupo.constData() == FArquivo.constData() && grupo.size() == FArquivo.size();
    DefinirGrupo(grupo, eArquivo ? FLinear->FPosArquivo : Posicao{});
}

void TLeitor::DefinirGrupo(const QString &grupo, Posicao posicao)
{
    FGrupo = grupo;
    FLinear->FPosGrupo = posicao;
    FMaiusculoValido = false;
}

const QString &TLeitor::GrupoMaiusculo()
{
    if (!FMaiusculoValido) {
        FGrupoMaiusculo = MaiusculasAscii(FGrupo);
        FMaiusculoValido = true;
    }
    return FGrupoMaiusculo;
}

TLeitor::Raiz *TLeitor::Linear::RaizDe(uint64_t geracao, const QString &arquivo)
{
    if (geracao == 0)
        return nullptr;
    for (std::unique_ptr<Raiz> *r : {&FRaiz, &FRaizGuardada})
        if (*r && (*r)->geracao == geracao)
            return r->get();
    if (geracao != FGeracaoArquivo)
        return nullptr;
    // The larger of the two texts is kept aside: that is the whole document while its items are read.
    if (FRaiz && (!FRaizGuardada || FRaiz->texto.size() >= FRaizGuardada->texto.size()))
        FRaizGuardada = std::move(FRaiz);
    FRaiz = std::make_unique<Raiz>(arquivo, FGeracaoArquivo);
    return FRaiz.get();
}

qsizetype TLeitor::Procurar(const QString &texto, Posicao posicao, int tipo, const QString &nome, qsizetype desde,
                            bool semCaixa)
{
    const TipoTag t = TipoTag(tipo);
    uint64_t hash = 0;
    if (posicao.raiz != 0 && EspalharIndexavel(nome, hash)) {
        Raiz *raiz = FLinear->RaizDe(posicao.raiz, FArquivo);
        if (const TIndiceTags *indice = raiz ? raiz->Indice() : nullptr) {
            // Only the part of the indexed text that this text holds counts.
            const qsizetype p =
                indice->Primeiro(t, nome, hash, std::max(posicao.inicio + desde, posicao.minimo), !semCaixa);
            if (p < 0 || p + ComprimentoPadrao(t, nome) > posicao.inicio + texto.size())
                return -1;
            return p - posicao.inicio;
        }
    }
    if (semCaixa)
        return GrupoMaiusculo().indexOf(Padrao(t, MaiusculasAscii(nome)), desde);
    return texto.indexOf(Padrao(t, nome), desde);
}

void TLeitor::ProcurarCampo(const QString &tag, qsizetype &abre, qsizetype &fecha)
{
    // One hash for both tags of the field.
    uint64_t hash = 0;
    if (FLinear->FPosGrupo.raiz != 0 && EspalharIndexavel(tag, hash)) {
        Raiz *raiz = FLinear->RaizDe(FLinear->FPosGrupo.raiz, FArquivo);
        if (const TIndiceTags *indice = raiz ? raiz->Indice() : nullptr) {
            const qsizetype de = std::max(FLinear->FPosGrupo.inicio, FLinear->FPosGrupo.minimo);
            const qsizetype ate = FLinear->FPosGrupo.inicio + FGrupo.size();
            const qsizetype a = indice->Primeiro(ttAbre, tag, hash, de, false);
            const qsizetype f = indice->Primeiro(ttFecha, tag, hash, de, false);
            abre = (a < 0 || a + tag.size() + 2 > ate) ? -1 : a - FLinear->FPosGrupo.inicio;
            fecha = (f < 0 || f + tag.size() + 3 > ate) ? -1 : f - FLinear->FPosGrupo.inicio;
            return;
        }
    }
    abre = Procurar(FGrupo, FLinear->FPosGrupo, ttAbre, tag, 0, true);
    fecha = Procurar(FGrupo, FLinear->FPosGrupo, ttFecha, tag, 0, true);
}

QString TLeitor::rExtrai(int nivel, const QString &TagInicio, const QString &TagFim, int item)
{
    if (nivel < 1 || nivel > 10)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(nivel < 1 ? nivel - 1 : nivel));

    FNivel[0] = FArquivo;
    FLinear->FGeracao[0] = FLinear->FGeracaoArquivo;
    const QString inicio = TagInicio.trimmed();
    QString fim = TagFim.trimmed();
    if (fim.isEmpty())
        fim = inicio;

    FLinear->FPosNivel[0] = FLinear->FPosArquivo;
    const size_t n = size_t(nivel - 1);
    // Held by value: the level entry may be replaced below while this text is still read.
    const QString fonte = FNivel[n];
    const Posicao posFonte = FLinear->FPosNivel[n];
    const qsizetype tamanho = fonte.size();
    auto primeiro = [&](TipoTag tipo, const QString &nome, qsizetype desde) {
        return Procurar(fonte, posFonte, tipo, nome, desde, false);
    };
    DefinirGrupo(QString(), Posicao{});

    const qsizetype L = fim.size() + 3; // "</" + fim + ">"

    // Skips the groups before the wanted one, going on from where the previous call on the same list
    // stopped when it asked for the item before this one.
    qsizetype base = 0;
    const int pular = item > 1 ? item - 1 : 0;
    if (pular > 0) {
        int feitos = 0;
        const Linear::Salto &salto = FLinear->FSalto;
        if (salto.nivelFonte == nivel - 1 && salto.geracao == FLinear->FGeracao[n] && salto.tagFim == fim
            && salto.pulados <= pular) {
            feitos = salto.pulados;
            base = salto.posicao;
        }
        for (; feitos < pular && base < tamanho; ++feitos) {
            const qsizetype p = primeiro(ttFecha, fim, base);
            base = p < 0 ? tamanho : p + L;
        }
        if (feitos < pular)
            base = tamanho;
        FLinear->FSalto = {nivel - 1, FLinear->FGeracao[n], fim, pular, base};
    }

    // Only the text up to the first closing tag is searched for the opening tag.
    qsizetype p = primeiro(ttFecha, fim, base);
    if (p < 0)
        p = primeiro(ttFechaDoisPontos, fim, base);
    const qsizetype limite = p >= 0 ? p + L : base + std::min<qsizetype>(L, tamanho - base);
    auto dentro = [limite](qsizetype pos, qsizetype comprimento) { return pos >= 0 && pos + comprimento <= limite; };

    const qsizetype comprimentoAbre = inicio.size() + 2;
    qsizetype ini = -1;
    for (TipoTag tipo : {ttAbre, ttAbreEspaco, ttAbreDoisPontos}) {
        ini = primeiro(tipo, inicio, base);
        if (dentro(ini, comprimentoAbre))
            break;
        ini = -1;
    }
    if (ini < 0)
        return QString();

    qsizetype f = primeiro(ttFecha, fim, ini);
    if (!dentro(f, L))
        f = primeiro(ttFechaDoisPontos, fim, ini);
    if (!dentro(f, L))
        f = -1;
    const qsizetype quantidade = std::min(f >= 0 ? f + L - ini : L - 1 - (ini - base), limite - ini);
    const QString resultado = quantidade > 0 ? AparaDireita(QStringView(fonte).mid(ini, quantidade)).toString() : QString();
    const Posicao posResultado =
        posFonte.raiz != 0 ? Posicao{posFonte.raiz, posFonte.inicio + ini, posFonte.minimo} : Posicao{};

    FNivel[size_t(nivel)] = resultado;
    FLinear->FPosNivel[size_t(nivel)] = posResultado;
    FLinear->FGeracao[size_t(nivel)] = ++FLinear->FContador;
    DefinirGrupo(resultado, posResultado);
    return resultado;
}

QStringView TLeitor::TrechoConteudoTag(const QString &TAG, const QString &TAGparada)
{
    const QString tag = Aparado(TAG);
    qsizetype abre = -1, fecha = -1;
    ProcurarCampo(tag, abre, fecha);

    // 1-based positions as the original tools count them, 0 for absent.
    const qsizetype inicio = abre + 1;
    const qsizetype termino = fecha + 1;
    qsizetype marca = termino;
    const QString parada = Aparado(TAGparada);
    if (!parada.isEmpty()) {
        marca = Procurar(FGrupo, FLinear->FPosGrupo, ttAbre, parada, 0, true) + 1;
        if (marca == 0)
            marca = inicio;
    }
    if (marca < inicio || (inicio == 0 && termino == 0))
        return QStringView();

    qsizetype comeco;
    if (inicio > 0)
        comeco = inicio + tag.size() + 2;
    else
        comeco = QStringView(FGrupo).left(marca).lastIndexOf(u'>') + 2;
    if (comeco < 1)
        comeco = 1;
    if (termino - comeco <= 0)
        return QStringView();
    return ApararVista(QStringView(FGrupo).mid(comeco - 1, termino - comeco));
}

QVariant TLeitor::rCampo(TdfeTipoCampo Tipo, const QString &TAG, const QString &TAGparada)
{
    // A piece of the group: numbers are read from it without a string made for them.
    QStringView conteudo = TrechoConteudoTag(TAG, TAGparada);
    // Entities are decoded in each value only, after its tags are found; a number or a date written with a
    // character reference or in a CDATA section is read as its characters, as a text is.
    QString decodificado;
    if (Tipo != tcStr && Tipo != tcEsp && (conteudo.contains(u'&') || conteudo.contains(QLatin1String("<![CDATA[")))) {
        decodificado = TextoDoCampoXml(conteudo.toString());
        conteudo = decodificado;
    }

    switch (Tipo) {
    case tcStr:
        // Without "&" and without a CDATA section there is nothing to decode, and the content is trimmed.
        if (!conteudo.contains(u'&') && !conteudo.contains(QLatin1String("<![CDATA[")))
            return conteudo.toString();
        return Aparar(TextoDoCampoXml(conteudo.toString()));
    case tcEsp:
        return conteudo.toString();
    case tcInt:
        return SoDigitosParaInteiro<int>(conteudo);
    case tcInt64:
        return qlonglong(SoDigitosParaInteiro<int64_t>(conteudo));
    case tcDat:
    case tcDatHor:
    case tcHor:
    case tcDatCFe:
    case tcHorCFe:
    case tcDatVcto:
    case tcDatHorCFe:
        return conteudo.isEmpty() ? 0.0 : LerDataOuHora(Tipo, conteudo.toString());
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10:
        if (conteudo.isEmpty())
            return 0.0;
        if (FloatIsIntString)
            return DecimaisImplicitosParaFloat(conteudo.toString(), CasasDecimais(Tipo));
        return LerDecimal(conteudo);
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr:
        break;
    }
    throw Exception(QStringLiteral("Tag <") + MaiusculasAscii(Aparar(TAG)) + QStringLiteral("> com conteúdo inválido. ")
                    + conteudo.toString());
}

QString TLeitor::rCampoCNPJCPF(const QString &TAGparada)
{
    const QString cnpj = rCampo(tcStr, QStringLiteral("CNPJ"), TAGparada).toString();
    if (!Aparar(cnpj).isEmpty())
        return cnpj;
    return rCampo(tcStr, QStringLiteral("CPF"), TAGparada).toString();
}

QVariant TLeitor::rAtributo(const QString &Atributo, const QString &Tag)
{
    QString atributo = Aparar(Atributo);
    if (atributo.isEmpty())
        return QString();
    const QString tag = Aparar(Tag);
    const QString &g = FGrupo;

    if (!atributo.endsWith(u'=')) {
        if (g.contains(atributo + u'='))
            atributo += u'=';
        else
            atributo += u' ';
    }

    qsizetype pos = g.indexOf(atributo);
    if (pos >= 0 && !tag.isEmpty()) {
        const qsizetype posTag = g.indexOf(tag);
        if (posTag >= 0 && pos < posTag)
            pos = g.indexOf(atributo, posTag);
    }
    if (pos < 0)
        return QString();

    // What follows the name, without the blanks in front; blanks at its end cannot hold a quote.
    qsizetype i = pos + atributo.size();
    while (i < g.size() && EhBranco(g[i]))
        ++i;
    // A name found with a blank after it: its "=" may still follow.
    if (!Atributo.trimmed().endsWith(u'=') && atributo.endsWith(u' ') && i < g.size() && g[i] == u'=') {
        ++i;
        while (i < g.size() && EhBranco(g[i]))
            ++i;
    }
    const QStringView resto = QStringView(g).mid(i);
    QChar aspas;
    if (!resto.isEmpty() && (resto.front() == u'"' || resto.front() == u'\'')) {
        // The value's own quote, whichever the attributes of other tags use.
        aspas = resto.front();
    } else {
        // The single quote is looked for only before the first double one: the rest of a whole document
        // would be searched in vain.
        const qsizetype aspasDuplas = resto.indexOf(u'"');
        const qsizetype aspasSimples = resto.left(aspasDuplas >= 0 ? aspasDuplas : resto.size()).indexOf(u'\'');
        if (aspasSimples >= 0 && (aspasDuplas < 0 || aspasSimples < aspasDuplas))
            aspas = u'\'';
        else if (aspasDuplas >= 0)
            aspas = u'"';
        else
            return QString();
    }

    qsizetype v = resto.indexOf(aspas) + 1;
    while (v < resto.size() && EhBranco(resto[v]))
        ++v;
    const qsizetype fimValor = resto.indexOf(aspas, v);
    if (fimValor < 0)
        return QString();
    const QStringView valor = resto.mid(v, fimValor - v);
    if (valor.isEmpty())
        return QString();
    return TextoDoCampoXml(valor.toString());
}

int TLeitor::PosLast(const QString &SubStr, const QString &S)
{
    if (SubStr.isEmpty())
        return 0;
    return int(S.lastIndexOf(SubStr) + 1);
}

void TLeitor::GroupStore()
{
    FGroup.append(FGrupo);
}

void TLeitor::GroupRestore(bool ARemoveLast)
{
    if (FGroup.isEmpty()) {
        setGrupo(FArquivo);
        return;
    }
    setGrupo(FGroup.last());
    if (ARemoveLast)
        FGroup.removeLast();
}

bool TLeitor::CarregarArquivo(const QString &caminho)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(caminho, arquivo.errorString()));
    QByteArray bytes = arquivo.readAll();
    QString texto;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        texto = QString::fromUtf8(bytes.mid(3));
    else
        texto = CodePage::FromCp1252(bytes);
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(u'\r', u'\n');
    QStringList linhas = texto.split(u'\n');
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    QString junto;
    for (const QString &l : linhas)
        junto += l + QStringLiteral("\r\n");
    setArquivo(junto);
    return true;
}

bool TLeitor::CarregarArquivo(QIODevice &stream)
{
    setArquivo(CodePage::DecodeUtf8OrCp1252(stream.readAll()));
    return true;
}
