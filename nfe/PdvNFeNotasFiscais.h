#pragma once

#include "nfe/PdvNFeConfiguracoes.h"
#include "nfe/dfeNFe.h"
#include "nfe/dfeNFeR.h"

#include <QString>
#include <memory>
#include <vector>

class QIODevice;
class TNotasFiscais;
class TPdvNFe;

// One loaded document: its model, the reader bound to it and the XML it was read from.
class NotaFiscal
{
public:
    explicit NotaFiscal(TNotasFiscais &colecao);
    NotaFiscal(const NotaFiscal &) = delete;
    NotaFiscal &operator=(const NotaFiscal &) = delete;

    TNFe &NFe() const { return *FNFe; }
    TNFeR &NFeR() const { return *FNFeR; }
    TConfiguracoesNFe &Configuracoes() const { return FConfiguracoes; }

    // The text the document was read from, in UTF-8 form.
    const QString &XMLOriginal() const;
    // XMLOriginal when it holds a signature, else empty.
    QString XMLAssinado() const { return FAssinado ? XMLOriginal() : QString(); }
    const QString &XML() const { return XMLOriginal(); }
    void setXML(const QString &xml) { LerXML(xml); }
    // The file the document came from (LoadFromFile), else empty.
    QString NomeArq;

    int cStat() const;
    QString Msg() const;
    QString NumID() const;
    bool Confirmada() const;
    bool Processada() const;
    bool Cancelada() const;
    // Results of validations this system never runs: always empty.
    QString Alertas() const { return QString(); }
    QString ErroValidacao() const { return QString(); }
    QString ErroValidacaoCompleto() const { return QString(); }
    QString ErroRegrasdeNegocios() const { return QString(); }

    // Prepares the text of one document (UTF-8 form, signature, entities, default namespace) and reads it
    // into NFe. Always true; the reader's failures pass on.
    bool LerXML(const QString &AXML);

    void Imprimir();
    void ImprimirPDF();
    // Empties the stream first.
    bool ImprimirPDF(QIODevice &AStream);

private:
    friend class TNotasFiscais;
    // `preparado`: the text is decoded already and its markup made plain (see the collection's loading).
    bool LerXML(const QString &AXML, bool preparado);
    void ChecarDANFE() const;

    TNotasFiscais &FColecao;
    TConfiguracoesNFe &FConfiguracoes;
    // The reader refers to the document: declared after it, so it goes first.
    std::unique_ptr<TNFe> FNFe;
    std::unique_ptr<TNFeR> FNFeR;
    // The text as given to LerXML; its UTF-8 form is made when first asked for.
    QString FXMLLido;
    mutable QString FXMLOriginal;
    mutable bool FOriginalFeito = true;
    bool FAssinado = false;
};

// The documents the NF-e component has loaded, in loading order.
class TNotasFiscais
{
public:
    explicit TNotasFiscais(TPdvNFe &AOwner);
    TNotasFiscais(const TNotasFiscais &) = delete;
    TNotasFiscais &operator=(const TNotasFiscais &) = delete;

    TPdvNFe &PdvNFe() const { return FPdvNFe; }
    TConfiguracoesNFe &Configuracoes() const;

    NotaFiscal *Add();
    NotaFiscal *Insert(int Index);
    NotaFiscal *Items(int Index) const;
    NotaFiscal *GetItem(int Index) const { return Items(Index); }
    int Count() const { return int(FItens.size()); }
    void Clear() { FItens.clear(); }

    // Splits the text into documents (bare NFe, nfeProc or procNFe) and appends one entry per document;
    // true when the collection holds any entry afterwards. A reader failure passes on, the entry of that
    // document keeping what was read. `AGerarNFe` (regenerating the XML) is not supported.
    bool LoadFromString(const QString &AXMLString, bool AGerarNFe = false);
    // The whole stream (from its start) or file, each byte one Windows-1252 character.
    bool LoadFromStream(QIODevice &AStream, bool AGerarNFe = false);
    bool LoadFromFile(const QString &CaminhoArquivo, bool AGerarNFe = false);

    void Imprimir();
    void ImprimirCancelado();
    void ImprimirResumido();
    void ImprimirPDF();
    void ImprimirPDF(QIODevice &AStream);
    void ImprimirResumidoPDF();
    void ImprimirResumidoPDF(QIODevice &AStream);

private:
    void ChecarDANFEAssociado() const;
    // Splits a text already in the system's code page, without its UTF-8 declaration when it had one.
    void Dividir(const QString &texto);

    TPdvNFe &FPdvNFe;
    std::vector<std::unique_ptr<NotaFiscal>> FItens;
};
