#pragma once

#include <QString>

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
    // The settings a file's text holds: each key read on its own, an empty or missing margin is "2", the
    // other keys missing read as empty.
    static TConfiguracoesAgente DoTexto(const QString &Texto);
    // The file's seven lines, each ended by CR LF; NomeArquivo names the root tag.
    QString Texto(const QString &NomeArquivo) const;

    // Reads the file (a byte-order mark chooses its encoding, Windows-1252 otherwise). False, and Destino
    // untouched, when the file does not exist or cannot be read.
    static bool Carregar(const QString &Arquivo, TConfiguracoesAgente &Destino);
    // Writes the file whole, creating its folder chain; raises Exception "Cannot create file ..." when the
    // folder or the file cannot be written. The old file stays whole when writing fails.
    void Gravar(const QString &Pasta, const QString &NomeArquivo) const;

    bool operator==(const TConfiguracoesAgente &) const = default;
};
