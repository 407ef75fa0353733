#include "nfe/PdvNFeNotasFiscais.h"

#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeDANFeLink.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"
#include "platform/PdvXmlUtil.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>

namespace {

// The layout's default-namespace declaration, removed before reading.
const QString &DeclaracaoNamespace()
{
    static const QString texto = QStringLiteral(" xmlns=\"") + QLatin1String(PdvXmlUtil::kNameSpaceNFe) + u'"';
    return texto;
}

void RecusarGeracao(bool AGerarNFe)
{
    if (AGerarNFe)
        throw EPdvNFeException(QStringLiteral("Gerar o XML novamente não é suportado: AGerarNFe deve ser False"));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// NotaFiscal

NotaFiscal::NotaFiscal(TNotasFiscais &colecao)
    : FColecao(colecao), FConfiguracoes(colecao.PdvNFe().Configuracoes()), FNFe(std::make_unique<TNFe>()),
      FNFeR(std::make_unique<TNFeR>(*FNFe))
{
    const TGeralConfNFe &geral = FConfiguracoes.Geral;
    TNFe &nfe = *FNFe;
    nfe.Ide->modelo = geral.ModeloDF == moNFCe ? 65 : 55;
    nfe.infNFe->setVersao(NumeroVersaoDF(geral.VersaoDF));
    nfe.Ide->tpNF = tnSaida;
    nfe.Ide->indPag = ipVista;
    nfe.Ide->verProc = QStringLiteral("PdvNFe");
    nfe.Ide->tpAmb = FConfiguracoes.WebServices.Ambiente;
    nfe.Ide->tpEmis = geral.FormaEmissao;
    if (TPdvNFeDANFeLink *danfe = colecao.PdvNFe().DANFE())
        nfe.Ide->tpImp = danfe->TipoDANFE();
    nfe.Emit->EnderEmit->xPais = QStringLiteral("BRASIL");
    nfe.Emit->EnderEmit->cPais = 1058;
    nfe.Emit->EnderEmit->nro = QStringLiteral("SEM NUMERO");
    nfe.Dest->EnderDest->xPais = QStringLiteral("BRASIL");
    nfe.Dest->EnderDest->cPais = 1058;
}

const QString &NotaFiscal::XMLOriginal() const
{
    if (!FOriginalFeito) {
        FXMLOriginal = PdvXmlUtil::GarantirXmlUtf8(FXMLLido);
        FOriginalFeito = true;
    }
    return FXMLOriginal;
}

int NotaFiscal::cStat() const
{
    return FNFe->procNFe->cStat;
}

QString NotaFiscal::Msg() const
{
    return FNFe->procNFe->xMotivo;
}

QString NotaFiscal::NumID() const
{
    return ManterDigitos(FNFe->infNFe->ID);
}

bool NotaFiscal::Confirmada() const
{
    return TPdvNFe::CstatConfirmada(cStat());
}

bool NotaFiscal::Processada() const
{
    return TPdvNFe::CstatProcessado(cStat());
}

bool NotaFiscal::Cancelada() const
{
    return TPdvNFe::CstatCancelada(cStat());
}

bool NotaFiscal::LerXML(const QString &AXML)
{
    return LerXML(AXML, false);
}

bool NotaFiscal::LerXML(const QString &AXML, bool jaNoCodigoDoSistema)
{
    // The UTF-8 form holds "<signature" exactly when the text does (the declaration put in front holds
    // none, and the letters compared are ASCII, which the UTF-8 form keeps as they are).
    FXMLLido = AXML;
    FOriginalFeito = false;
    FAssinado = PdvXmlUtil::ContemAssinatura(AXML);

    // In the system's code page; the bytes are read as UTF-8 only when the text declares it. Text that
    // stays in the code page needs no trip through bytes.
    QString texto = PdvXmlUtil::XmlDeclaraUtf8(AXML)
                        ? PdvXmlUtil::ConverterEntidadesXml(CodePage::ToCp1252(AXML), true)
                        : PdvXmlUtil::ConverterEntidadesXml(jaNoCodigoDoSistema ? AXML : PdvXmlUtil::NoCodigoDoSistema(AXML));
    texto = PdvXmlUtil::SubstituirTodos(texto, DeclaracaoNamespace(), QStringView());

    FNFeR->Leitor.setArquivo(texto);
    FNFeR->LerXml();
    return true;
}

void NotaFiscal::ChecarDANFE() const
{
    if (FColecao.PdvNFe().DANFE() == nullptr)
        throw EPdvNFeException(QStringLiteral("Componente DA")
                               + (FConfiguracoes.Geral.ModeloDF == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe"))
                               + QStringLiteral(" não associado."));
}

void NotaFiscal::Imprimir()
{
    ChecarDANFE();
    FColecao.PdvNFe().DANFE()->ImprimirDANFE(FNFe.get());
}

void NotaFiscal::ImprimirPDF()
{
    ChecarDANFE();
    FColecao.PdvNFe().DANFE()->ImprimirDANFEPDF(FNFe.get());
}

bool NotaFiscal::ImprimirPDF(QIODevice &AStream)
{
    ChecarDANFE();
    if (auto *buffer = qobject_cast<QBuffer *>(&AStream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto *arquivo = qobject_cast<QFileDevice *>(&AStream)) {
        arquivo->resize(0);
        arquivo->seek(0);
    }
    FColecao.PdvNFe().DANFE()->ImprimirDANFEPDF(AStream, FNFe.get());
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// TNotasFiscais

TNotasFiscais::TNotasFiscais(TPdvNFe &AOwner) : FPdvNFe(AOwner) {}

TConfiguracoesNFe &TNotasFiscais::Configuracoes() const
{
    return FPdvNFe.Configuracoes();
}

NotaFiscal *TNotasFiscais::Add()
{
    FItens.push_back(std::make_unique<NotaFiscal>(*this));
    return FItens.back().get();
}

NotaFiscal *TNotasFiscais::Insert(int Index)
{
    if (Index < 0 || Index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    auto it = FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(*this));
    return it->get();
}

NotaFiscal *TNotasFiscais::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItens[size_t(Index)].get();
}

bool TNotasFiscais::LoadFromString(const QString &AXMLString, bool AGerarNFe)
{
    RecusarGeracao(AGerarNFe);
    // Held in the system's 8-bit code page while it is split.
    Dividir(PdvXmlUtil::NoCodigoDoSistema(PdvXmlUtil::XmlUtf8ParaNativo(AXMLString)));
    return Count() > 0;
}

void TNotasFiscais::Dividir(const QString &texto)
{
    static const QString kNFe = QStringLiteral("</NFe>");
    static const QString kNfeProc = QStringLiteral("</nfeProc>");
    static const QString kProcNFe = QStringLiteral("</procNFe>");

    // The working text is texto from `inicio` on. The next occurrence of each end tag is remembered, so
    // that each search runs over the text once however many documents it holds.
    qsizetype inicio = 0;
    struct Proxima
    {
        const QString &tag;
        qsizetype pos = -2; // -2: not searched yet
    } nfe{kNFe}, nfeProc{kNfeProc}, procNFe{kProcNFe};
    auto buscar = [&](Proxima &p) {
        if (p.pos == -2 || (p.pos >= 0 && p.pos < inicio))
            p.pos = texto.indexOf(p.tag, inicio);
        return p.pos;
    };

    while (buscar(nfe) >= 0) {
        qsizetype fim = buscar(nfeProc);
        const QString *tag = &kNfeProc;
        if (fim < 0) {
            fim = buscar(procNFe);
            tag = &kProcNFe;
        }
        if (fim < 0) {
            fim = buscar(nfe);
            tag = &kNFe;
        }
        fim += tag->size();
        const QString documento = texto.mid(inicio, fim - inicio);
        inicio = fim;
        while (inicio < texto.size() && texto[inicio].unicode() <= 0x20)
            ++inicio;
        // The split text is held in the code page already.
        Add()->LerXML(documento, true);
    }
}

bool TNotasFiscais::LoadFromStream(QIODevice &AStream, bool AGerarNFe)
{
    RecusarGeracao(AGerarNFe);
    QByteArray bytes;
    if (AStream.isSequential()) {
        bytes = AStream.readAll();
    } else {
        AStream.seek(0);
        bytes = LerBytesDoStream(AStream, AStream.size());
    }
    Dividir(PdvXmlUtil::XmlBytesParaNativo(bytes));
    return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const QString &CaminhoArquivo, bool AGerarNFe)
{
    RecusarGeracao(AGerarNFe);
    QFile arquivo(CaminhoArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(CaminhoArquivo, arquivo.errorString()));
    const QByteArray bytes = arquivo.readAll();
    const int antes = Count();
    Dividir(PdvXmlUtil::XmlBytesParaNativo(bytes));
    const bool resultado = Count() > 0;
    if (resultado)
        for (int i = antes; i < Count(); ++i)
            Items(i)->NomeArq = CaminhoArquivo;
    return resultado;
}

void TNotasFiscais::ChecarDANFEAssociado() const
{
    if (FPdvNFe.DANFE() == nullptr)
        throw EPdvNFeException(QStringLiteral("Componente DANFE não associado."));
}

void TNotasFiscais::Imprimir()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFECancelado(nullptr);
}

void TNotasFiscais::ImprimirResumido()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEResumido(nullptr);
}

void TNotasFiscais::ImprimirPDF()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEPDF(nullptr);
}

void TNotasFiscais::ImprimirPDF(QIODevice &AStream)
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEPDF(AStream, nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEResumidoPDF(nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF(QIODevice &AStream)
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEResumidoPDF(AStream, nullptr);
}
