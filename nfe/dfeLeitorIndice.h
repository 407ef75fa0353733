#pragma once

// The tag index behind TLeitor: only nfe/dfeLeitor.cpp needs it. None of it changes a result of the
// reader; it keeps reading a document linear however many groups and fields are asked for.

#include "nfe/dfeLeitor.h"
#include "platform/PdvXmlUtil.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace dfeLeitorIndice {

enum TipoTag : uint8_t { ttAbre, ttAbreEspaco, ttAbreDoisPontos, ttFecha, ttFechaDoisPontos };

// Characters that end a tag name in the index; a name holding one of them is searched as plain text.
inline bool TerminaNome(QChar c)
{
    constexpr uint64_t kTerminam = (1ULL << '>') | (1ULL << ' ') | (1ULL << ':') | (1ULL << '<') | (1ULL << '/');
    return c.unicode() < 64 && ((kTerminam >> c.unicode()) & 1);
}

inline QString Padrao(TipoTag tipo, const QString &nome)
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

inline qsizetype ComprimentoPadrao(TipoTag tipo, const QString &nome)
{
    return nome.size() + (tipo >= ttFecha ? 3 : 2);
}

inline QChar Dobrar(QChar c, bool semCaixa)
{
    return (semCaixa && c >= u'a' && c <= u'z') ? QChar(char16_t(c.unicode() - 32)) : c;
}

inline constexpr uint64_t kEspalharInicio = 1469598103934665603ULL;

// Names that are equal with or without regard to letter case hash alike: the bit that tells a to z from
// A to Z is left out (with a few more characters, which the comparison of names tells apart).
inline uint64_t EspalharMais(uint64_t h, QChar c)
{
    return (h ^ (c.unicode() & 0xFFDFu)) * 1099511628211ULL;
}

// In one pass over the name: whether the index can find it (it holds none of the characters that end a
// name) and, when it can, its hash.
inline bool EspalharIndexavel(QStringView nome, uint64_t &hash)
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

inline bool NomesIguais(QStringView a, QStringView b, bool semCaixa)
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
        const Balde &b = FBaldes[Localizar(hash, tipo, nome)];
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
        Balde *b = &FBaldes[Localizar(hash, tipo, texto)];
        if (b->primeira < 0) {
            if ((FUsados + 1) * 2 > FBaldes.size()) {
                Crescer();
                b = &FBaldes[Localizar(hash, tipo, texto)];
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

    // Where the bucket of (name, kind) is, or the empty bucket where it would go.
    size_t Localizar(uint64_t hash, uint8_t tipo, QStringView nome) const
    {
        for (size_t i = Inicio(hash, tipo);; i = (i + 1) & FMascara) {
            const Balde &b = FBaldes[i];
            if (b.primeira < 0)
                return i;
            if (b.hash == hash && b.tipo == tipo) {
                const Entrada &e = FEntradas[size_t(b.primeira)];
                if (NomesIguais(QStringView(FTexto.constData() + e.nome, e.tamanho), nome, FSemCaixa))
                    return i;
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

} // namespace dfeLeitorIndice

// Where a text lies in the indexed text.
struct TLeitor::Posicao
{
    uint64_t raiz = 0;     // generation of the indexed text the text lies in; 0 for none
    qsizetype inicio = 0;  // where its first character is in the indexed text
    qsizetype minimo = 0;  // the indexed text counts from here on
};

// The text of Arquivo while groups are extracted from it. Every group found lies in it, so its tags are
// indexed once (when it is searched a second time): exactly for the groups, without regard to letter case
// (over an upper-cased copy) for the fields.
struct TLeitor::Raiz
{
    Raiz(const QString &t, uint64_t g) : texto(t), geracao(g) {}

    // One index serves both kinds of search: its names compare without regard to letter case, and an
    // exact search skips the tags written otherwise.
    const dfeLeitorIndice::TIndiceTags *Indice()
    {
        if (!indice && ++usos >= 2 && texto.size() < dfeLeitorIndice::TIndiceTags::kTamanhoMaximo)
            indice = std::make_unique<dfeLeitorIndice::TIndiceTags>(texto, true);
        return indice.get();
    }

    const QString texto;
    const uint64_t geracao;
    int usos = 0;
    std::unique_ptr<dfeLeitorIndice::TIndiceTags> indice;
};

// Every search the reader makes is for a tag: "<X>", "<X ", "<X:", "</X>" or "</X:". Each group extracted
// is a piece of Arquivo, so where each level's text and Grupo lie in Arquivo is kept, and once Arquivo has
// been searched twice its tags are indexed in one pass (exactly, and without regard to letter case for
// the fields): from then on a search is a look-up instead of a run over the text. Texts that do not lie
// in Arquivo (set through setGrupo) are searched as plain text, fields on an upper-cased copy made once
// per group. And a walk over a list of sibling groups goes on from where asking for the previous item
// stopped.
struct TLeitor::Linear
{
    // The indexed text of that generation: Arquivo's (made when first asked for) or one kept aside.
    Raiz *RaizDe(uint64_t geracao, const QString &arquivo);

    Posicao FPosGrupo;
    Posicao FPosArquivo;
    std::array<Posicao, 11> FPosNivel{};
    std::array<uint64_t, 11> FGeracao{};
    uint64_t FGeracaoArquivo = 1;
    uint64_t FContador = 1;
    std::unique_ptr<Raiz> FRaiz;
    std::unique_ptr<Raiz> FRaizGuardada;
    struct Salto
    {
        int nivelFonte = -1;
        uint64_t geracao = 0;
        QString tagFim;
        int pulados = 0;
        qsizetype posicao = 0;
    } FSalto;
};
