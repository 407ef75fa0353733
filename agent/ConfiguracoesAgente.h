#pragma once

#include <QString>
#include <QStringList>

// The agent's five settings as one value, widget-free: the settings tab shows and changes it, every job
// reads it. Kept in the small tagged text file "cfg.dat" (Windows-1252, CR LF, seven lines).
struct TConfiguracoesAgente
{
    QString MargemEsquerda = QStringLiteral("2");
    QString MargemDireita = QStringLiteral("2");
    // Printer of the NFC-e receipts and report documents; empty: preview or the default printer.
    QString ImpressoraPadrao;
    // Port of the label printer, as the label component's port text.
    QString CaminhoLPT = QStringLiteral("\\\\localhost\\l42");
    QString CaminhoLogotipo;

    // The printer as the print jobs use it (blanks around it do not name another printer).
    QString Impressora() const { return ImpressoraPadrao.trimmed(); }

    // The text of Msg between the first "<Tag>" and the first "</Tag>"; empty when the closing tag does not
    // come after the opening one.
    static QString ConteudoTag(const QString &Msg, const QString &Tag);
    // The file's five keys, in the file's order, and the value of one of them.
    static QStringList Chaves();
    QString Valor(const QString &Chave) const;
    // The settings a file's text holds: each key read on its own, an empty or missing margin is "2", the
    // other keys missing read as empty. *Lidas (when given): the keys whose value came from the text (the
    // value may be empty), in the file's order; the others took their defaults, as a file cut short leaves them.
    static TConfiguracoesAgente DoTexto(const QString &Texto, QStringList *Lidas = nullptr);
    // The file's seven lines, each ended by CR LF; NomeArquivo names the root tag.
    QString Texto(const QString &NomeArquivo) const;

    // Why a file's text is not a whole settings file: it is empty, or it lacks its opening root tag or the
    // closing one after it (NomeArquivo between "<" and ">", "</" and ">"; a file cut short loses the closing
    // one). Empty when the text is whole, whatever keys it lacks.
    static QString Defeito(const QString &Texto, const QString &NomeArquivo);
    // Reads the file (a byte-order mark chooses its encoding, Windows-1252 otherwise). False, and Destino
    // untouched, when the file does not exist or cannot be read; a pipe or a device is never opened. A file
    // that exists but cannot be read or is not whole still gives what it holds, and sets *Motivo (when given)
    // to why; *Motivo is empty otherwise. *Lidas (when given): the keys taken from the file, as DoTexto says.
    static bool Carregar(const QString &Arquivo, TConfiguracoesAgente &Destino, QString *Motivo = nullptr,
                         QStringList *Lidas = nullptr);
    // Keeps the file's bytes beside it as Arquivo + ".bak", replacing an older copy; raises Exception when the
    // file cannot be read (or is a pipe or a device) or the copy cannot be written.
    static void GuardarCopia(const QString &Arquivo);
    // Writes the file whole, creating its folder chain; raises Exception "Cannot create file ..." when the
    // folder or the file cannot be written. The old file stays whole when writing fails.
    void Gravar(const QString &Pasta, const QString &NomeArquivo) const;

    bool operator==(const TConfiguracoesAgente &) const = default;
};
