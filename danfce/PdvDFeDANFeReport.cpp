/*
 * Implements the receipt side of the link with the NF-e component and the text rules of the DANFE
 * report. setPdvNFe keeps FPdvNFe and FAvisar in step: linking adds the component to FAvisar and
 * makes this report its DANFE, and unlinking takes it out and clears the old component's DANFE.
 * Notification drops a component that is going away, and the destructor tells every component
 * still in FAvisar. Every print operation refuses through NaoImplementado, except
 * ImprimirDANFECancelado, which wraps ImprimirDANFE with Cancelada raised. The Manter functions
 * combine this object's options with fields of a TNFe into the texts a layout prints.
 */
#include "danfce/PdvDFeDANFeReport.h"

#include "danfce/PdvFormatadores.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "nfe/dfeNFe.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"

#include <algorithm>

namespace {

// The line break that stacks a second value (taxable unit, quantity, unit price) under the first,
// and the detail separator when QuebraLinhaEmDetalhamentos is set.
const QString kCRLF = QStringLiteral("\r\n");

// "campo: texto" per entry, ";" between entries and "; " at the end; empty for no entries.
template <class TLista>
QString ListarObservacoes(const TLista &lista)
{
    // Any list with Count() and range iteration fits; for entries ("Loja","1") and ("Caixa","2")
    // the result is "Loja: 1;Caixa: 2; ", with no blank after the inner semicolon.
    if (lista.Count() == 0)
        return QString();
    QStringList partes;
    for (const auto &obs : lista)
        partes.append(obs.xCampo + QStringLiteral(": ") + obs.xTexto);
    return partes.join(QLatin1Char(';')) + QStringLiteral("; ");
}

} // namespace

TPdvDFeDANFeReport::TPdvDFeDANFeReport() = default;

TPdvDFeDANFeReport::~TPdvDFeDANFeReport()
{
    // A copy: the NF-e component's answer must not change the list being walked.
    const std::vector<TPdvNFe *> avisar = FAvisar;
    // Emptied before any component is told, so a call back into RemoveFreeNotification from a
    // component's Notification finds nothing left to erase, and the loop walks only the copy.
    FAvisar.clear();
    for (TPdvNFe *nfe : avisar)
        nfe->Notification(this, opRemove);
}

// ---- The link ----

void TPdvDFeDANFeReport::setPdvNFe(TPdvNFe *value)
{
    // Setting the same component again returns at once, so setDANFE is not repeated and FAvisar is
    // left as it is.
    if (value == FPdvNFe)
        return;
    TPdvNFe *anterior = FPdvNFe;
    // The old component stops being told of this report's destruction before the field changes.
    if (anterior != nullptr)
        RemoveFreeNotification(anterior);
    // Written before either setDANFE call, so a call that comes back into setPdvNFe with this
    // value stops at the equality check instead of repeating the exchange.
    FPdvNFe = value;
    // The old component's DANFE is cleared only when it is not already empty.
    if (anterior != nullptr && anterior->DANFE() != nullptr)
        anterior->setDANFE(nullptr);
    if (value != nullptr) {
        // FreeNotification skips a component already listed, so relinking never lists it twice.
        FreeNotification(value);
        value->setDANFE(this);
    }
}

void TPdvDFeDANFeReport::setPdvNFe(TPdvDFe *value)
{
    // Null means unlinking; only a non-null component is type-checked.
    if (value == nullptr) {
        setPdvNFe(static_cast<TPdvNFe *>(nullptr));
        return;
    }
    // The run-time type is checked before anything is written, so a wrong kind of component leaves
    // the link and FAvisar untouched.
    auto *nfe = dynamic_cast<TPdvNFe *>(value);
    if (nfe == nullptr)
        throw EPdvNFeException(QStringLiteral("PdvDANFE.NFE deve ser do tipo TPdvNFe"));
    setPdvNFe(nfe);
}

void TPdvDFeDANFeReport::Notification(TPdvNFe *AComponent, TOperation Operation)
{
    // Only the removal of a real component matters; other operations and null are ignored.
    if (Operation != opRemove || AComponent == nullptr)
        return;
    // The component going away must not be told of this report's destruction later.
    RemoveFreeNotification(AComponent);
    if (FPdvNFe != nullptr)
        FPdvNFe = nullptr;
}

void TPdvDFeDANFeReport::FreeNotification(TPdvNFe *nfe)
{
    // Null is never stored and duplicates are skipped, so the destructor tells each component at
    // most once.
    if (nfe != nullptr && std::find(FAvisar.begin(), FAvisar.end(), nfe) == FAvisar.end())
        FAvisar.push_back(nfe);
}

void TPdvDFeDANFeReport::RemoveFreeNotification(TPdvNFe *nfe)
{
    // Erase-remove drops every copy of the pointer; a pointer not in the list leaves it unchanged.
    FAvisar.erase(std::remove(FAvisar.begin(), FAvisar.end(), nfe), FAvisar.end());
}

void TPdvDFeDANFeReport::setTipoDANFE(TdfeTipoImpressao value)
{
    if (value != FTipoDANFE)
        FTipoDANFE = value;
}

// ---- Print operations ----

void TPdvDFeDANFeReport::NaoImplementado(const char *operacao) const
{
    // ClassName() is virtual, so a derived receipt component's refusal names its own class.
    throw EPdvNFeException(QString::fromLatin1(operacao) + QStringLiteral(" não implementado em: ") + ClassName());
}

void TPdvDFeDANFeReport::ImprimirDANFE(TNFe *)
{
    NaoImplementado("ImprimirDANFE");
}

void TPdvDFeDANFeReport::ImprimirDANFECancelado(TNFe *ANFe)
{
    // Raised before the call so that an override of ImprimirDANFE reads it while drawing; the
    // catch-all lowers it again before rethrowing.
    Cancelada = true;
    try {
        ImprimirDANFE(ANFe);
    } catch (...) {
        Cancelada = false;
        throw;
    }
    Cancelada = false;
}

void TPdvDFeDANFeReport::ImprimirDANFEResumido(TNFe *)
{
    NaoImplementado("ImprimirDANFEResumido");
}

void TPdvDFeDANFeReport::ImprimirDANFEPDF(TNFe *)
{
    NaoImplementado("ImprimirDANFEPDF");
}

void TPdvDFeDANFeReport::ImprimirDANFEPDF(QIODevice &, TNFe *)
{
    NaoImplementado("ImprimirDANFEPDF");
}

void TPdvDFeDANFeReport::ImprimirDANFEResumidoPDF(TNFe *)
{
    NaoImplementado("ImprimirDANFEResumidoPDF");
}

void TPdvDFeDANFeReport::ImprimirDANFEResumidoPDF(QIODevice &, TNFe *)
{
    NaoImplementado("ImprimirDANFEResumidoPDF");
}

void TPdvDFeDANFeReport::ImprimirEVENTO(TNFe *)
{
    NaoImplementado("ImprimirEVENTO");
}

void TPdvDFeDANFeReport::ImprimirEVENTOPDF(TNFe *)
{
    NaoImplementado("ImprimirEVENTOPDF");
}

void TPdvDFeDANFeReport::ImprimirEVENTOPDF(QIODevice &, TNFe *)
{
    NaoImplementado("ImprimirEVENTOPDF");
}

void TPdvDFeDANFeReport::ImprimirINUTILIZACAO(TNFe *)
{
    NaoImplementado("ImprimirINUTILIZACAO");
}

void TPdvDFeDANFeReport::ImprimirINUTILIZACAOPDF(TNFe *)
{
    NaoImplementado("ImprimirINUTILIZACAOPDF");
}

void TPdvDFeDANFeReport::ImprimirINUTILIZACAOPDF(QIODevice &, TNFe *)
{
    NaoImplementado("ImprimirINUTILIZACAOPDF");
}

QString TPdvDFeDANFeReport::MontarPastaPDF(const QString &APath) const
{
    // With no NF-e component, or with no documents loaded, the folder comes back unchanged;
    // otherwise the first document alone decides the subfolders.
    if (FPdvNFe == nullptr || FPdvNFe->NotasFiscais().Count() == 0)
        return APath;
    const TNFe &nfe = FPdvNFe->NotasFiscais().Items(0)->NFe();
    const TArquivosConf &arquivos = FPdvNFe->Configuracoes().Arquivos;
    // EmissaoPathNFe picks the document's emission date for the date part; otherwise the current
    // time is used.
    const TDateTime data = arquivos.EmissaoPathNFe ? nfe.Ide->dEmi : PdvDateTime::Now();
    QString literal;
    if (arquivos.AdicionarLiteral) {
        // Model 55 gives "NFe", 65 "NFCe", and 0 asks the NF-e component for its model name; any
        // other model, or AdicionarLiteral off, leaves the literal empty.
        switch (nfe.Ide->modelo) {
        case 55:
            literal = QStringLiteral("NFe");
            break;
        case 65:
            literal = QStringLiteral("NFCe");
            break;
        case 0:
            literal = FPdvNFe->GetNomeModeloDFe();
            break;
        default:
            break;
        }
    }
    return arquivos.GetPath(APath, literal, nfe.Emit->CNPJCPF, nfe.Emit->IE, data, literal);
}

// ---- Text-keeping rules ----

QString TPdvDFeDANFeReport::SeparadorDetalhamentos() const
{
    return QuebraLinhaEmDetalhamentos ? kCRLF : QStringLiteral(" - ");
}

QString TPdvDFeDANFeReport::ManterCodigo(const QString &scEAN, const QString &scProd) const
{
    // Trimmed first, so an EAN of blanks counts as empty and falls back to the product code; the
    // "SEM GTIN" comparison is exact and case-sensitive.
    const QString ean = AparaBrancosControle(scEAN);
    if (ImprimeCodigoEan && !ean.isEmpty() && ean != QLatin1String("SEM GTIN"))
        return ean;
    return AparaBrancosControle(scProd);
}

QString TPdvDFeDANFeReport::ManterNomeImpresso(const QString &sXNome, const QString &sXFant) const
{
    // The trade name is not trimmed, so with ImprimeNomeFantasia set, a trade name made only of
    // blanks still replaces the legal name.
    return ImprimeNomeFantasia && !sXFant.isEmpty() ? sXFant : sXNome;
}

QString TPdvDFeDANFeReport::ManterUnidades(const QString &sUCom, const QString &sUTrib) const
{
    QString resultado = AparaBrancosControle(sUCom);
    const QString trib = AparaBrancosControle(sUTrib);
    // For "UN" and "CX" the result is "UN", CR LF, "CX"; an empty or blank taxable unit leaves the
    // commercial unit alone.
    if (!trib.isEmpty())
        resultado += kCRLF + trib;
    return resultado;
}

QString TPdvDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib) const
{
    QString resultado = FormatarQuantidade(dQCom, true);
    // A taxable quantity of 0 or less adds no second line, so 2 and 0 print only the commercial
    // quantity; both are printed with forced decimals.
    if (dQTrib > 0)
        resultado += kCRLF + FormatarQuantidade(dQTrib, true);
    return resultado;
}

QString TPdvDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib) const
{
    QString resultado = FormatarValorUnitario(dVCom);
    // Same rule as quantities: a taxable price of 0 or less adds no second line.
    if (dVTrib > 0)
        resultado += kCRLF + FormatarValorUnitario(dVTrib);
    return resultado;
}

QString TPdvDFeDANFeReport::ManterInfAdFisco(const TNFe &ANFe) const
{
    QString resultado = ANFe.InfAdic->infAdFisco;
    // "; " is added only when complementary information exists and the fiscal text does not
    // already end in ";", so infCpl printed after it stays separated.
    if (!resultado.isEmpty() && !ANFe.InfAdic->infCpl.isEmpty() && !resultado.endsWith(QLatin1Char(';')))
        resultado += QStringLiteral("; ");
    return resultado;
}

QString TPdvDFeDANFeReport::TrataDocumento(const QString &sCNPJCPF) const
{
    if (sCNPJCPF.isEmpty())
        return QString();
    // Only the length is looked at, so an 11-character text gets " CPF: " and the digits
    // themselves are not checked.
    const QString rotulo = sCNPJCPF.size() == 14 ? QStringLiteral(" CNPJ: ") : QStringLiteral(" CPF: ");
    return rotulo + MascararDocumento(sCNPJCPF);
}

QString TPdvDFeDANFeReport::ManterinfAdProd(const TNFe &aNFE, int inItem) const
{
    // infSeparadamente also gives an empty text here; the index is checked before Items() is
    // reached.
    if (ExibeInforAdicProduto != infDescricao || inItem < 0 || inItem >= aNFE.Det->Count())
        return QString();
    const QString separador = SeparadorDetalhamentos();
    QString resultado = AparaBrancosControle(aNFE.Det->Items(inItem)->infAdProd);
    // Each ";" becomes the separator and one more goes in front, so "lote 1;val 2" with
    // QuebraLinhaEmDetalhamentos off becomes " - lote 1 - val 2", ready to follow the description.
    resultado.replace(QLatin1Char(';'), separador);
    if (!resultado.isEmpty())
        resultado.prepend(separador);
    return resultado;
}

QString TPdvDFeDANFeReport::ManterXProd(const TNFe &aNFE, int inItem) const
{
    if (inItem < 0 || inItem >= aNFE.Det->Count())
        return QString();
    return aNFE.Det->Items(inItem)->Prod->xProd + ManterinfAdProd(aNFE, inItem);
}

QString TPdvDFeDANFeReport::ManterInfCompl(const TNFe &ANFe) const
{
    return ANFe.InfAdic->infCpl;
}

QString TPdvDFeDANFeReport::ManterInfContr(const TNFe &ANFe) const
{
    // Taxpayer observations depend on ImprimeInfContr; fiscal observations (ManterObsFisco) have
    // no such switch.
    if (!ImprimeInfContr)
        return QString();
    return ListarObservacoes(*ANFe.InfAdic->obsCont);
}

QString TPdvDFeDANFeReport::ManterObsFisco(const TNFe &ANFe) const
{
    return ListarObservacoes(*ANFe.InfAdic->obsFisco);
}

QString TPdvDFeDANFeReport::ManterProcreferenciado(const TNFe &ANFe) const
{
    const auto &processos = *ANFe.InfAdic->procRef;
    if (processos.Count() == 0)
        return QString();
    QStringList partes;
    for (const auto &proc : processos)
        partes.append(QStringLiteral("PROCESSO OU ATO CONCESSÓRIO Nº: ") + proc.nProc + QStringLiteral(" - ORIGEM: ")
                      + DescricaoIndicadorProcesso(proc.indProc));
    // Same joining as ListarObservacoes: ";" between processes and "; " after the last.
    return partes.join(QLatin1Char(';')) + QStringLiteral("; ");
}

QString TPdvDFeDANFeReport::ManterVprod(double dVProd, double dvDesc) const
{
    // With ImprimeTotalLiquido, 10.00 and a discount of 1.50 give "8,50"; without it, the gross
    // "10,00".
    return NumeroFormatoBrasil(QStringLiteral(",0.00"), ImprimeTotalLiquido ? dVProd - dvDesc : dVProd);
}

QString TPdvDFeDANFeReport::ManterCst(TdfeCRT dCRT, TdfeCSOSNIcms dCSOSN, TdfeCSTIcms dCST) const
{
    // Simples Nacional taxpayers show the CSOSN code; any other CRT shows the ICMS CST.
    return dCRT == crtSimplesNacional ? CodigoCSOSN(dCSOSN) : CodigoCSTIcms(dCST);
}

QString TPdvDFeDANFeReport::ManterdvTotTrib(double dvTotTrib) const
{
    // When the per-item tax total is hidden, the fixed text "0,00" is printed rather than an empty
    // cell.
    return ExibeTotalTributosItem ? NumeroFormatoBrasil(QStringLiteral(",0.00"), dvTotTrib) : QStringLiteral("0,00");
}
