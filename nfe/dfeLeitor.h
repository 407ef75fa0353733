#pragma once

#include "nfe/dfeConversao.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <memory>

class QIODevice;

// Reads XML text without an XML parser: groups and fields are found by plain text search for their
// opening and closing tags. A group found at level n (1 to 10) is searched inside the group last found at
// level n - 1 (level 0 is the whole text); fields are read from the current group, `Grupo`.
// Group names are matched exactly; field names in any letter case. Nothing is validated: a missing group
// or field gives an empty text or a zero value.
//
// rCampo gives its value as a QVariant: QString for tcStr and tcEsp, int for tcInt, qlonglong for tcInt64,
// and double for the decimal types and for the date and time types (days since 30 December 1899, the time
// as fraction, 0 meaning not set).
class TLeitor
{
public:
    TLeitor();
    ~TLeitor();
    TLeitor(const TLeitor &) = delete;
    TLeitor &operator=(const TLeitor &) = delete;

    const QString &Arquivo() const { return FArquivo; }
    void setArquivo(const QString &arquivo);
    // The same as setArquivo, and a hint that keeps reading linear: `arquivo` from its character `inicio`
    // on is `origem` from its character `inicioNaOrigem` on (what comes before holds no "<"), so when the
    // reader has already indexed `origem`, the searches in `arquivo` use that index. A hint that does not
    // hold is ignored.
    void setArquivoTrecho(const QString &arquivo, qsizetype inicio, const QString &origem, qsizetype inicioNaOrigem);
    const QString &Grupo() const { return FGrupo; }
    void setGrupo(const QString &grupo);
    bool FloatIsIntString = false;

    // The `item`-th group (1 for the first) from "<TagInicio" to "</TagFim>" inside the group of level
    // nivel - 1; empty when not found. `TagFim` empty stands for `TagInicio`.
    QString rExtrai(int nivel, const QString &TagInicio, const QString &TagFim = QString(), int item = 1);
    QVariant rCampo(TdfeTipoCampo Tipo, const QString &TAG, const QString &TAGparada = QString());
    QString rCampoCNPJCPF(const QString &TAGparada = QString());
    QVariant rAtributo(const QString &Atributo, const QString &Tag = QString());
    static int PosLast(const QString &SubStr, const QString &S);

    void GroupStore();
    void GroupRestore(bool ARemoveLast = true);

    // The file's lines joined with each line ended by CR LF (UTF-8 when the file starts with its byte-order
    // mark, else Windows-1252); raises when the file cannot be read.
    bool CarregarArquivo(const QString &caminho);
    // The stream's whole text, as UTF-8 when it is UTF-8, else Windows-1252.
    bool CarregarArquivo(QIODevice &stream);

private:
    // The text between the tags of a field, trimmed, not yet converted: a piece of the group, valid while
    // the group is unchanged.
    QStringView TrechoConteudoTag(const QString &TAG, const QString &TAGparada);
    const QString &GrupoMaiusculo();

    QString FArquivo;
    QString FGrupo;
    std::array<QString, 11> FNivel;
    QStringList FGroup;

    // Where the texts lie in Arquivo and Arquivo's tag index, which keep reading linear and change none
    // of the results (nfe/dfeLeitorIndice.h).
    struct Posicao;
    struct Raiz;
    struct Linear;
    // The first "<tag>" and "</tag>" in Grupo, without regard to letter case; -1 when absent.
    void ProcurarCampo(const QString &tag, qsizetype &abre, qsizetype &fecha);
    void DefinirGrupo(const QString &grupo, Posicao posicao);
    // First position of the tag in `texto` from `desde`, -1 when absent; `tipo` is one of the five kinds.
    qsizetype Procurar(const QString &texto, Posicao posicao, int tipo, const QString &nome, qsizetype desde,
                       bool semCaixa);

    QString FGrupoMaiusculo;
    bool FMaiusculoValido = false;
    std::unique_ptr<Linear> FLinear;
};
