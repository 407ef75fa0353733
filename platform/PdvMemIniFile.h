#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// INI text held in memory: section header lines "[name]", entry lines "key=value", comment lines
// starting with ";", blank lines ignored. Section and key names match without regard to letter case;
// names and values are trimmed; of two equal keys in one section the first counts. A section that
// appears twice gathers the entries of both.
class TMemIniFile
{
public:
    TMemIniFile() = default;

    void SetStrings(const QStringList &linhas);
    void Clear();

    // A section exists when it holds at least one entry, so an empty section counts as absent.
    bool SectionExists(const QString &secao) const;
    QString ReadString(const QString &secao, const QString &chave, const QString &padrao) const;
    // The key names of a section in the order they were written (empty for an absent section).
    QStringList ReadSection(const QString &secao) const;

private:
    struct Secao
    {
        std::vector<std::pair<QString, QString>> entradas;
        QHash<QString, int> indice; // upper-cased key -> first entry
    };
    const Secao *Buscar(const QString &secao) const;

    std::vector<Secao> m_secoes;
    QHash<QString, int> m_indice; // upper-cased section name -> section
};
