#include "nfe/dfeLeitor.h"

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

enum TipoTag : uint8_t { ttAbre, ttAbreEspaco, ttAbreDoisPontos, ttFecha, ttFechaDoisPontos };

// Characters that end a tag name in the index; a name holding one of them is searched as plain text.
bool TerminaNome(QChar c)
{
    constexpr uint64_t kTerminam = (1ULL << '>') | (1ULL << ' ') | (1ULL << ':') | (1ULL << '<') | (1ULL << '/');
    return c.unicode() < 64 && ((kTerminam >> c.unicode()) & 1);
}

QString Padrao(TipoTag tipo, const QString &nome)
{
    switch (tipo) {
    case ttAbre: return u'<' + nome + u'>';
    case ttAbreEspaco: return u'<' + nome + u' ';
    case ttAbreDoisPontos: return u'<' + nome + u':';
    case ttFecha: return QStringLiteral("</") + nome + u'>';
    case ttFechaDoisPontos: return QStringLiteral("</") + nome + u':';
    }
    return QString();
}

qsizetype ComprimentoPadrao(TipoTag tipo, const QString &nome)
{
    return nome.size() + (tipo >= ttFecha ? 3 : 2);
}

QChar Dobrar(QChar c, bool semCaixa)
{
    return (semCaixa && c >= u'a' && c <= u'z') ? QChar(char16_t(c.unicode() - 32)) : c;
}

constexpr uint64_t kEspalharInicio = 1469598103934665603ULL;

// Names that are equal with or without regard to letter case hash alike: the bit that tells a to z from
// A to Z is left out (with a few more characters, which the comparison of names tells apart).
inline uint64_t EspalharMais(uint64_t h, QChar c)
{
    return (h ^ (c.unicode() & 0xFFDFu)) * 1099511628211ULL;
}

// In one pass over the name: whether the index can find it (it holds none of the characters that end a
// name) and, when it can, its hash.
bool EspalharIndexavel(QStringView nome, uint64_t &hash)
{
    uint64_t h = kEspalharInicio;
    for (const QChar c : nome) {
        if (TerminaNome(c))
            return false;
        h = EspalharMais(h, c);
    }
    hash = h;
    return true;
}

bool NomesIguais(QStringView a, QStringView b, bool semCaixa)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Dobrar(a[i], semCaixa) != Dobrar(b[i], semCaixa))
            return false;
    return true;
}

// Where each tag of a text starts, by name and kind, in text order: one pass over the text instead of one
// per search. "<X>" is found at p exactly when the name after p's "<" is X and ends with ">", and so on for
// the other kinds, as long as X holds none of the characters that end a name. Names compare exactly or,
// `semCaixa`, with the letters a to z taken as A to Z. Each (name, kind) has a chain of its positions in
// text order; a search from a position at or after the previous search's goes on from where that stopped,
// so walking a long list of groups stays linear.
class TIndiceTags
{
public:
    TIndiceTags(const QString &texto, bool semCaixa) : FTexto(texto), FSemCaixa(semCaixa)
    {
        const QChar *d = texto.constData();
        const qsizetype n = texto.size();
        // One bucket per distinct (name, kind): a few hundred in a document however many tags it has.
        FBaldes.resize(64);
        FMascara = FBaldes.size() - 1;
        for (qsizetype p = PdvXmlUtil::ProximoCaractere(d, 0, n, u'<'); p >= 0;
             p = PdvXmlUtil::ProximoCaractere(d, p + 1, n, u'<')) {
            const bool fecha = p + 1 < n && d[p + 1] == u'/';
            const qsizetype q = p + (fecha ? 2 : 1);
            qsizetype r = q;
            uint64_t hash = kEspalharInicio;
            while (r < n && !TerminaNome(d[r]))
                hash = EspalharMais(hash, d[r++]);
            if (r >= n)
                continue;
            int tipo = -1;
            if (d[r] == u'>')
                tipo = fecha ? ttFecha : ttAbre;
            else if (d[r] == u':')
                tipo = fecha ? ttFechaDoisPontos : ttAbreDoisPontos;
            else if (d[r] == u' ' && !fecha)
                tipo = ttAbreEspaco;
            if (tipo >= 0)
                Inserir(uint8_t(tipo), int32_t(p), int32_t(q), int32_t(r - q), hash);
        }
    }

    // Texts are indexed only below this size, so positions fit the entries.
    static constexpr qsizetype kTamanhoMaximo = 0x3FFFFFFF;

    // With `exato`, only a tag written in the same letter case counts. `hash`: the name's hash, each
    // character folded in by EspalharMais.
    qsizetype Primeiro(TipoTag tipo, QStringView nome, uint64_t hash, qsizetype desde, bool exato) const
    {
        const Balde &b = const_cast<TIndiceTags *>(this)->Localizar(hash, tipo, nome);
        if (b.primeira < 0)
            return -1;
        int32_t i = b.primeira;
        if (b.cursor != kNaoProcurado && desde >= b.desdeCursor)
            i = b.cursor;
        while (i >= 0 && FEntradas[size_t(i)].pos < desde)
            i = FEntradas[size_t(i)].proxima;
        b.cursor = i;
        b.desdeCursor = desde;
        if (exato)
            while (i >= 0 && QStringView(FTexto.constData() + FEntradas[size_t(i)].nome, FEntradas[size_t(i)].tamanho) != nome)
                i = FEntradas[size_t(i)].proxima;
        return i < 0 ? -1 : FEntradas[size_t(i)].pos;
    }

private:
    static constexpr int32_t kNaoProcurado = -2;
    struct Entrada
    {
        int32_t pos;
        int32_t nome;
        int32_t tamanho;
        int32_t proxima;
    };

    // `hash`: the name's characters folded in by EspalharMais.
    void Inserir(uint8_t tipo, int32_t pos, int32_t nome, int32_t tamanho, uint64_t hash)
    {
        const QStringView texto(FTexto.constData() + nome, tamanho);
        const int32_t indice = int32_t(FEntradas.size());
        FEntradas.push_back({pos, nome, tamanho, -1});
        Balde *b = &Localizar(hash, tipo, texto);
        if (b->primeira < 0) {
            if ((FUsados + 1) * 2 > FBaldes.size()) {
                Crescer();
                b = &Localizar(hash, tipo, texto);
            }
            ++FUsados;
            b->hash = hash;
            b->tipo = tipo;
            b->primeira = indice;
        } else {
            FEntradas[size_t(b->ultima)].proxima = indice;
        }
        b->ultima = indice;
    }
    struct Balde
    {
        uint64_t hash = 0;
        int32_t primeira = -1;
        int32_t ultima = -1;
        uint8_t tipo = 0;
        // Where the last search stopped: the first entry at or after `desdeCursor` (-1: none).
        mutable int32_t cursor = kNaoProcurado;
        mutable qsizetype desdeCursor = 0;
    };

    // The bucket of (name, kind), or the empty bucket where it would go.
    Balde &Localizar(uint64_t hash, uint8_t tipo, QStringView nome)
    {
        for (size_t i = Inicio(hash, tipo);; i = (i + 1) & FMascara) {
            Balde &b = FBaldes[i];
            if (b.primeira < 0)
                return b;
            if (b.hash == hash && b.tipo == tipo) {
                const Entrada &e = FEntradas[size_t(b.primeira)];
                if (NomesIguais(QStringView(FTexto.constData() + e.nome, e.tamanho), nome, FSemCaixa))
                    return b;
            }
        }
    }

    // Twice the buckets, each chain moved to where its key now goes.
    void Crescer()
    {
        std::vector<Balde> antigos(FBaldes.size() * 2);
        antigos.swap(FBaldes);
        FMascara = FBaldes.size() - 1;
        for (const Balde &b : antigos) {
            if (b.primeira < 0)
                continue;
            size_t i = Inicio(b.hash, b.tipo);
            while (FBaldes[i].primeira >= 0)
                i = (i + 1) & FMascara;
            FBaldes[i] = b;
        }
    }

    size_t Inicio(uint64_t hash, uint8_t tipo) const
    {
        return size_t(hash ^ (uint64_t(tipo) * 0x9E3779B97F4A7C15ULL)) & FMascara;
    }

    const QString FTexto;
    const bool FSemCaixa;
    std::vector<Entrada> FEntradas;
    std::vector<Balde> FBaldes;
    size_t FMascara = 0;
    size_t FUsados = 0;
};

} // namespace

// The text of Arquivo while groups are extracted from it. Every group found lies in it, so its tags are
// indexed once (when it is searched a second time): exactly for the groups, without regard to letter case
// (over an upper-cased copy) for the fields.
struct TLeitor::Raiz
{
    Raiz(const QString &t, uint64_t g) : texto(t), geracao(g) {}

    // One index serves both kinds of search: its names compare without regard to letter case, and an
    // exact search skips the tags written otherwise.
    const TIndiceTags *Indice()
    {
        if (!indice && ++usos >= 2 && texto.size() < TIndiceTags::kTamanhoMaximo)
            indice = std::make_unique<TIndiceTags>(texto, true);
        return indice.get();
    }

    const QString texto;
    const uint64_t geracao;
    int usos = 0;
    std::unique_ptr<TIndiceTags> indice;
};

TLeitor::TLeitor() = default;
TLeitor::~TLeitor() = default;

void TLeitor::setArquivo(const QString &arquivo)
{
    FArquivo = arquivo;
    FGeracaoArquivo = ++FContador;
    FPosArquivo = Posicao{FGeracaoArquivo, 0, 0};
    // The same text again (the whole document after its items): its index is still good.
    for (std::unique_ptr<Raiz> *r : {&FRaiz, &FRaizGuardada})
        if (*r && (*r)->texto.constData() == arquivo.constData() && (*r)->texto.size() == arquivo.size()) {
            FGeracaoArquivo = (*r)->geracao;
            FPosArquivo = Posicao{FGeracaoArquivo, 0, 0};
            std::swap(FRaiz, *r);
            return;
        }
}

void TLeitor::setArquivoTrecho(const QString &arquivo, qsizetype inicio, const QString &origem, qsizetype inicioNaOrigem)
{
    setArquivo(arquivo);
    for (std::unique_ptr<Raiz> *r : {&FRaiz, &FRaizGuardada})
        if (*r && (*r)->texto.constData() == origem.constData() && (*r)->texto.size() == origem.size()
            && inicioNaOrigem + (arquivo.size() - inicio) <= origem.size()
            && QStringView(arquivo).mid(inicio) == QStringView(origem).mid(inicioNaOrigem, arquivo.size() - inicio)
            && !QStringView(arquivo).left(inicio).contains(u'<')) {
            FPosArquivo = Posicao{(*r)->geracao, inicioNaOrigem - inicio, inicioNaOrigem};
            return;
        }
}

void TLeitor::setGrupo(const QString &grupo)
{
    // The whole text (the same string, shared) still lies in Arquivo.
    const bool eArquivo = grupo.constData() == FArquivo.constData() && grupo.size() == FArquivo.size();
    DefinirGrupo(grupo, eArquivo ? FPosArquivo : Posicao{});
}

void TLeitor::DefinirGrupo(const QString &grupo, Posicao posicao)
{
    FGrupo = grupo;
    FPosGrupo = posicao;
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

TLeitor::Raiz *TLeitor::RaizDe(uint64_t geracao)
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
    FRaiz = std::make_unique<Raiz>(FArquivo, FGeracaoArquivo);
    return FRaiz.get();
}

qsizetype TLeitor::Procurar(const QString &texto, Posicao posicao, int tipo, const QString &nome, qsizetype desde,
                            bool semCaixa)
{
    const TipoTag t = TipoTag(tipo);
    uint64_t hash = 0;
    if (posicao.raiz != 0 && EspalharIndexavel(nome, hash)) {
        Raiz *raiz = RaizDe(posicao.raiz);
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
    if (FPosGrupo.raiz != 0 && EspalharIndexavel(tag, hash)) {
        Raiz *raiz = RaizDe(FPosGrupo.raiz);
        if (const TIndiceTags *indice = raiz ? raiz->Indice() : nullptr) {
            const qsizetype de = std::max(FPosGrupo.inicio, FPosGrupo.minimo);
            const qsizetype ate = FPosGrupo.inicio + FGrupo.size();
            const qsizetype a = indice->Primeiro(ttAbre, tag, hash, de, false);
            const qsizetype f = indice->Primeiro(ttFecha, tag, hash, de, false);
            abre = (a < 0 || a + tag.size() + 2 > ate) ? -1 : a - FPosGrupo.inicio;
            fecha = (f < 0 || f + tag.size() + 3 > ate) ? -1 : f - FPosGrupo.inicio;
            return;
        }
    }
    abre = Procurar(FGrupo, FPosGrupo, ttAbre, tag, 0, true);
    fecha = Procurar(FGrupo, FPosGrupo, ttFecha, tag, 0, true);
}

QString TLeitor::rExtrai(int nivel, const QString &TagInicio, const QString &TagFim, int item)
{
    if (nivel < 1 || nivel > 10)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(nivel < 1 ? nivel - 1 : nivel));

    FNivel[0] = FArquivo;
    FGeracao[0] = FGeracaoArquivo;
    const QString inicio = TagInicio.trimmed();
    QString fim = TagFim.trimmed();
    if (fim.isEmpty())
        fim = inicio;

    FPosNivel[0] = FPosArquivo;
    const size_t n = size_t(nivel - 1);
    // Held by value: the level entry may be replaced below while this text is still read.
    const QString fonte = FNivel[n];
    const Posicao posFonte = FPosNivel[n];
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
        if (FSalto.nivelFonte == nivel - 1 && FSalto.geracao == FGeracao[n] && FSalto.tagFim == fim
            && FSalto.pulados <= pular) {
            feitos = FSalto.pulados;
            base = FSalto.posicao;
        }
        for (; feitos < pular && base < tamanho; ++feitos) {
            const qsizetype p = primeiro(ttFecha, fim, base);
            base = p < 0 ? tamanho : p + L;
        }
        if (feitos < pular)
            base = tamanho;
        FSalto = {nivel - 1, FGeracao[n], fim, pular, base};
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
    FPosNivel[size_t(nivel)] = posResultado;
    FGeracao[size_t(nivel)] = ++FContador;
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
        marca = Procurar(FGrupo, FPosGrupo, ttAbre, parada, 0, true) + 1;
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
