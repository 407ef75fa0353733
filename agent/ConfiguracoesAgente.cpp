/*
 * Reads and writes the agent settings file, a root tag around one tag per key, through the kChaves
 * table of key names and member pointers, which fixes the key order for Chaves, Valor, DoTexto and
 * Texto alike. Carregar decodes the bytes, checks the root tags with Defeito and parses the keys
 * with DoTexto. Gravar writes Texto encoded as Windows-1252 through a QSaveFile, and GuardarCopia
 * copies the current bytes to a .bak file the same way.
 */
#include "agent/ConfiguracoesAgente.h"

#include "platform/CodePage.h"
#include "platform/PdvException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <utility>

namespace {

// A UTF-8 mark is dropped and the rest decoded as UTF-8; a UTF-16 mark chooses the byte order and
// is skipped; unmarked bytes, as Gravar writes them, are read as Windows-1252.
QString LerTexto(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    return CodePage::FromCp1252(bytes);
}

// Only an empty margin becomes "2"; a margin made of blanks is kept as it stands.
QString MargemOuPadrao(const QString &margem) { return margem.isEmpty() ? QStringLiteral("2") : margem; }

// A pipe, a device or a socket at the file's name: opening or reading it could wait for ever or never end, so
// it is never opened. A folder fails to open as an unreadable file does.
bool NaoComum(const QFileInfo &info) { return info.exists() && !info.isFile() && !info.isDir(); }

// The keys in the file's order, each with its field.
const std::pair<const char *, QString TConfiguracoesAgente::*> kChaves[] = {
    {"MargemEsquerda", &TConfiguracoesAgente::MargemEsquerda},
    {"MargemDireita", &TConfiguracoesAgente::MargemDireita},
    {"ImpressoraPadrao", &TConfiguracoesAgente::ImpressoraPadrao},
    {"CaminhoLPT", &TConfiguracoesAgente::CaminhoLPT},
    {"CaminhoLogotipo", &TConfiguracoesAgente::CaminhoLogotipo},
};

// Compares member pointers, so only the two margin fields get MargemOuPadrao's default.
bool EhMargem(QString TConfiguracoesAgente::*campo)
{
    return campo == &TConfiguracoesAgente::MargemEsquerda || campo == &TConfiguracoesAgente::MargemDireita;
}

// ConteudoTag's value, and in *Lida whether the closing tag stands where the value ends: the value, even an empty
// one, is then the text's. Positions count from 1, 0 meaning "absent", as the file format was defined.
QString LerTag(const QString &Msg, const QString &Tag, bool *Lida)
{
    // Adding 1 turns indexOf's -1 into 0 and a found index into a 1-based position. For
    // "<A>xy</A>" and Tag "A": p = 1, q = 6, inicio = 4, so the value is mid(3, 2) = "xy".
    const qsizetype p = Msg.indexOf(QLatin1Char('<') + Tag + QLatin1Char('>')) + 1;
    const qsizetype q = Msg.indexOf(QStringLiteral("</") + Tag + QLatin1Char('>')) + 1;
    const qsizetype inicio = p + Tag.size() + 2;
    if (Lida)
        *Lida = q > 0 && q >= inicio;
    if (q <= inicio)
        return {};
    return Msg.mid(inicio - 1, q - inicio);
}

} // namespace

QString TConfiguracoesAgente::ConteudoTag(const QString &Msg, const QString &Tag)
{
    return LerTag(Msg, Tag, nullptr);
}

QStringList TConfiguracoesAgente::Chaves()
{
    QStringList chaves;
    for (const auto &[chave, campo] : kChaves)
        chaves << QLatin1String(chave);
    return chaves;
}

QString TConfiguracoesAgente::Valor(const QString &Chave) const
{
    for (const auto &[chave, campo] : kChaves)
        if (Chave == QLatin1String(chave))
            return this->*campo;
    return {};
}

TConfiguracoesAgente TConfiguracoesAgente::DoTexto(const QString &Texto, QStringList *Lidas)
{
    TConfiguracoesAgente c;
    if (Lidas)
        Lidas->clear();
    // Every key is searched in the whole text, so key order in the file does not matter, and with
    // a key written twice the first one wins.
    for (const auto &[chave, campo] : kChaves) {
        const QString tag = QLatin1String(chave);
        bool lida = false;
        const QString valor = LerTag(Texto, tag, &lida);
        // A margin that was read but empty is still listed in Lidas, though its value becomes the
        // default "2".
        c.*campo = EhMargem(campo) ? MargemOuPadrao(valor) : valor;
        if (Lidas && lida)
            *Lidas << tag;
    }
    return c;
}

// Empty margins are written as "2", the value DoTexto would give them anyway.
QString TConfiguracoesAgente::Texto(const QString &NomeArquivo) const
{
    QString texto = QLatin1Char('<') + NomeArquivo + QStringLiteral(">\r\n");
    for (const auto &[chave, campo] : kChaves) {
        const QString valor = EhMargem(campo) ? MargemOuPadrao(this->*campo) : this->*campo;
        // One arg call fills key and value in a single pass, so a "%1" inside a value is written
        // as text.
        texto += QStringLiteral("  <%1>%2</%1>\r\n").arg(QLatin1String(chave), valor);
    }
    return texto + QStringLiteral("</") + NomeArquivo + QStringLiteral(">\r\n");
}

// Only the root tags are checked; the closing one is searched after the opening ends, so a closing
// tag placed before the opening does not count.
QString TConfiguracoesAgente::Defeito(const QString &Texto, const QString &NomeArquivo)
{
    if (Texto.isEmpty())
        return QStringLiteral("vazio");
    const QString abertura = QLatin1Char('<') + NomeArquivo + QLatin1Char('>');
    const qsizetype inicio = Texto.indexOf(abertura);
    if (inicio < 0)
        return QStringLiteral("sem a marca inicial ") + abertura;
    const QString fechamento = QStringLiteral("</") + NomeArquivo + QLatin1Char('>');
    if (Texto.indexOf(fechamento, inicio + abertura.size()) < 0)
        return QStringLiteral("sem a marca final ") + fechamento;
    return {};
}

bool TConfiguracoesAgente::Carregar(const QString &Arquivo, TConfiguracoesAgente &Destino, QString *Motivo,
                                    QStringList *Lidas)
{
    if (Lidas)
        Lidas->clear();
    QString motivo;
    QFile arquivo(Arquivo);
    const QFileInfo info(Arquivo);
    const bool existe = info.exists();
    // The type check comes before open, so a pipe at the path is never opened; a missing file
    // leaves aberto false and motivo empty, and Destino is not assigned.
    const bool aberto = existe && !NaoComum(info) && arquivo.open(QIODevice::ReadOnly);
    if (NaoComum(info))
        motivo = QStringLiteral("não é um arquivo comum");
    else if (existe && !aberto)
        motivo = QStringLiteral("não pôde ser aberto: ") + arquivo.errorString();
    if (aberto) {
        const QString texto = LerTexto(arquivo.readAll());
        // The root tag is checked against the file name without its folder, the name Gravar was
        // given; the text is parsed even when Defeito reports, so a file cut short still gives its
        // keys.
        motivo = Defeito(texto, QFileInfo(Arquivo).fileName());
        Destino = DoTexto(texto, Lidas);
    }
    if (Motivo)
        *Motivo = motivo;
    // True whenever the file was opened, even when *Motivo holds a defect.
    return aberto;
}

// The original is read whole into memory and the copy is written through a QSaveFile, so a failed
// copy leaves an older .bak as it was.
void TConfiguracoesAgente::GuardarCopia(const QString &Arquivo)
{
    const QString copia = Arquivo + QStringLiteral(".bak");
    QFile original(Arquivo);
    if (NaoComum(QFileInfo(Arquivo)))
        throw Exception(QStringLiteral("Cannot open file \"%1\". Não é um arquivo comum").arg(Arquivo));
    if (!original.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(Arquivo, original.errorString()));
    QSaveFile arquivo(copia);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(original.readAll()) < 0 || !arquivo.commit())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(copia, arquivo.errorString()));
}

void TConfiguracoesAgente::Gravar(const QString &Pasta, const QString &NomeArquivo) const
{
    // Pasta is joined to NomeArquivo as is, so it must be empty or end with a separator; an empty
    // Pasta writes into the current folder.
    const QString nome = Pasta + NomeArquivo;
    // The whole folder chain: on a fresh machine the parents of the settings folder may not exist either.
    if (!QDir().mkpath(Pasta.isEmpty() ? QStringLiteral(".") : Pasta))
        throw Exception(QStringLiteral("Cannot create file \"%1\". A pasta %2 não pôde ser criada").arg(nome, Pasta));
    // Written aside and renamed over the old file, so a failure never leaves half a settings file.
    QSaveFile arquivo(nome);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(CodePage::ToCp1252(Texto(NomeArquivo))) < 0
        || !arquivo.commit())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(nome, arquivo.errorString()));
}
