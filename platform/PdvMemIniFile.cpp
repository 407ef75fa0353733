/*
 * SetStrings parses the lines into m_secoes, a vector of sections in the order they first appear.
 * m_indice maps each trimmed, upper-cased section name to its position in that vector. Each Secao
 * keeps all its entries in order plus its own map from upper-cased key to the first entry with
 * that key. Every reader finds its section through Buscar. Clear resets the vector and the map
 * together, because the indexes in the map are only valid for that vector.
 */
#include "platform/PdvMemIniFile.h"

namespace {
QString Chave(const QString &nome)
{
    return nome.trimmed().toUpper();
}
} // namespace

void TMemIniFile::Clear()
{
    m_secoes.clear();
    m_indice.clear();
}

void TMemIniFile::SetStrings(const QStringList &linhas)
{
    Clear();
    Secao *atual = nullptr;
    for (const QString &bruta : linhas) {
        const QString linha = bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(u';'))
            continue;
        if (linha.startsWith(u'[') && linha.endsWith(u']')) {
            // Chave trims and upper-cases, so "[ geral ]" and "[GERAL]" name the same section.
            const QString nome = Chave(linha.mid(1, linha.size() - 2));
            auto it = m_indice.constFind(nome);
            if (it == m_indice.constEnd()) {
                m_secoes.emplace_back();
                it = m_indice.insert(nome, int(m_secoes.size()) - 1);
            }
            // atual is taken after emplace_back, because growing m_secoes can move the sections
            // already stored.
            atual = &m_secoes[size_t(it.value())];
            continue;
        }
        const qsizetype igual = linha.indexOf(u'=');
        // Entries before any header are skipped, as are lines without "=" and lines with nothing
        // before it (igual of 0).
        if (atual == nullptr || igual <= 0)
            continue;
        const QString nome = linha.left(igual).trimmed();
        const QString chave = nome.toUpper();
        // A repeated key is still stored, so ReadSection lists it, but lookups keep pointing at
        // its first value.
        if (!atual->indice.contains(chave))
            atual->indice.insert(chave, int(atual->entradas.size()));
        atual->entradas.emplace_back(nome, linha.mid(igual + 1).trimmed());
    }
}

const TMemIniFile::Secao *TMemIniFile::Buscar(const QString &secao) const
{
    const auto it = m_indice.constFind(Chave(secao));
    return it == m_indice.constEnd() ? nullptr : &m_secoes[size_t(it.value())];
}

bool TMemIniFile::SectionExists(const QString &secao) const
{
    const Secao *s = Buscar(secao);
    // A header with no entries is still indexed; this check makes it report as absent.
    return s != nullptr && !s->entradas.empty();
}

QString TMemIniFile::ReadString(const QString &secao, const QString &chave, const QString &padrao) const
{
    const Secao *s = Buscar(secao);
    if (s == nullptr)
        return padrao;
    const auto it = s->indice.constFind(Chave(chave));
    // The key goes through Chave, which trims and upper-cases like the stored key names.
    return it == s->indice.constEnd() ? padrao : s->entradas[size_t(it.value())].second;
}

QStringList TMemIniFile::ReadSection(const QString &secao) const
{
    QStringList nomes;
    if (const Secao *s = Buscar(secao))
        for (const auto &e : s->entradas)
            nomes.append(e.first);
    return nomes;
}
