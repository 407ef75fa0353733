#pragma once

#include "nfe/dfeConversao.h"
#include "nfe/dfeConversaoNFe.h"
#include "platform/PdvDateTime.h"

#include <QString>
#include <QStringList>

class TConfiguracoes;

// Where the service table comes from and the environment new documents start in.
class TWebServicesConf
{
public:
    explicit TWebServicesConf(TConfiguracoes &owner) : FOwner(owner) {}

    TdfeTipoAmbiente Ambiente = taHomologacao;
    // The name of the stored table among the program's resources and of the file that may replace it.
    QString ResourceName;
    // The table's lines once read.
    QStringList Params;
    QString UF;
    bool Visualizar = false;

    // Fills Params with the table: the file `Arquivos.IniServicos` (or its default) when it exists and is
    // not empty, otherwise the stored resource. Both are read as Windows-1252 text.
    void LerParams();

private:
    TConfiguracoes &FOwner;
};

class TArquivosConf
{
public:
    // The service-table file; empty stands for the resource name with ".ini" in the program's folder.
    QString IniServicos;

    // Subfolders of the document folders, added in this order when asked for: CNPJ/CPF, state
    // registration, model, year ("yyyy"), month ("MM"), day ("dd"), literal.
    bool SepararPorCNPJ = false;
    bool SepararPorIE = false;
    bool SepararPorModelo = false;
    bool SepararPorAno = false;
    bool SepararPorMes = false;
    bool SepararPorDia = false;
    bool AdicionarLiteral = false;
    // Date folders by the document's emission date instead of today's.
    bool EmissaoPathNFe = false;

    // `APath` extended by the chosen subfolders, created when missing, with a trailing "/". A blank part
    // adds no level. Raises EInOutError when the folder cannot be created.
    QString GetPath(const QString &APath, const QString &ALiteral, const QString &CNPJ, const QString &IE,
                    TDateTime Data, const QString &ModeloDescr) const;
};

// The settings shared by the fiscal-document components.
class TConfiguracoes
{
public:
    TConfiguracoes(const QString &nomeSecaoIni, const QString &resourceName);
    virtual ~TConfiguracoes() = default;
    TConfiguracoes(const TConfiguracoes &) = delete;
    TConfiguracoes &operator=(const TConfiguracoes &) = delete;

    const QString &NomeSecaoIni() const { return FNomeSecaoIni; }
    // Arquivos.IniServicos, or its default when it is not set.
    QString ArquivoIniServicos() const;

    TWebServicesConf WebServices;
    TArquivosConf Arquivos;

private:
    QString FNomeSecaoIni;
};

class TGeralConfNFe
{
public:
    TdfeModeloDF ModeloDF = moNFe;
    TdfeVersaoDF VersaoDF = ve400;
    TdfeVersaoQrCode VersaoQRCode = veqr200;
    // The taxpayer's security code and its identifier, for the NFC-e QR-code hash.
    QString CSC;
    QString IdCSC;
    TdfeTipoEmissao FormaEmissao = teNormal;
};

// The NF-e component's settings: section "NFe", service table "PdvNFeServicos".
class TConfiguracoesNFe : public TConfiguracoes
{
public:
    TConfiguracoesNFe() : TConfiguracoes(QStringLiteral("NFe"), QStringLiteral("PdvNFeServicos")) {}

    TGeralConfNFe Geral;
};
