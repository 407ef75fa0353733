/*
 * Implements the NF-e component on top of the shared service lookup. Settings are created as NFe
 * settings, and Configuracoes relies on that through a static cast. The component keeps a link to
 * one receipt component, with notification on both sides. It maps protocol status codes to
 * outcomes. For NFC-e it picks the QR-code version from the layout, finds the address keyed by
 * that version, and builds the version 1 or version 2 parameter text. That text is signed with a
 * SHA-1 hash over the parameters, the token id and the CSC.
 */
#include "nfe/PdvNFe.h"

#include "nfe/PdvNFeNotasFiscais.h"
#include "nfe/dfeAuxiliar.h"
#include "platform/CodePage.h"
#include "platform/PdvCharset.h"
#include "platform/PdvDigest.h"
#include "platform/PdvInteiro.h"
#include "platform/PdvUtil.h"
#include "platform/PdvXmlUtil.h"

#include <algorithm>

namespace {

// The fixed middle piece of the substitute security code used when no CSC is configured.
const QString kCscSubstituto = QStringLiteral("39");

QString Hexa(const QString &texto)
{
    // The text is converted to CP1252 bytes first, so the hex digits encode those bytes rather
    // than UTF-16.
    return BytesParaHexa(CodePage::ToCp1252(texto));
}

QString Valor(Currency valor)
{
    // Two decimals with '.' as separator, so 10.5 gives "10.50".
    return FloatComSeparador(valor.ToDouble(), QStringLiteral("0.00"), u'.');
}

} // namespace

TPdvNFe::TPdvNFe() : TPdvDFe(std::make_unique<TConfiguracoesNFe>())
{
    FNotasFiscais = std::make_unique<TNotasFiscais>(*this);
}

TPdvNFe::~TPdvNFe()
{
    // The linked receipt component learns that this component is going away.
    if (FDANFE != nullptr)
        FDANFE->Notification(this, opRemove);
    FNotasFiscais.reset();
}

TConfiguracoesNFe &TPdvNFe::Configuracoes() const
{
    return static_cast<TConfiguracoesNFe &>(ConfiguracoesBase());
}

void TPdvNFe::setDANFE(TPdvNFeDANFeLink *value)
{
    if (value == FDANFE)
        return;
    if (FDANFE != nullptr)
        FDANFE->RemoveFreeNotification(this);
    TPdvNFeDANFeLink *anterior = FDANFE;
    FDANFE = value;
    if (anterior != nullptr && anterior->PdvNFe() != nullptr)
        anterior->setPdvNFe(nullptr);
    if (value != nullptr) {
        value->FreeNotification(this);
        value->setPdvNFe(this);
    }
}

void TPdvNFe::Notification(TPdvNFeDANFeLink *AComponent, TOperation Operation)
{
    if (Operation == opRemove && FDANFE != nullptr && AComponent != nullptr)
        FDANFE = nullptr;
}

bool TPdvNFe::CstatConfirmada(int AValue)
{
    switch (AValue) {
    case 100: case 110: case 150: case 301: case 302: case 303:
        return true;
    default:
        return false;
    }
}

bool TPdvNFe::CstatProcessado(int AValue)
{
    // Processed and confirmed use the same set of codes.
    return CstatConfirmada(AValue);
}

bool TPdvNFe::CstatCancelada(int AValue)
{
    switch (AValue) {
    case 101: case 135: case 151: case 155:
        return true;
    default:
        return false;
    }
}

QString TPdvNFe::GetNomeModeloDFe() const
{
    return Configuracoes().Geral.ModeloDF == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

QString TPdvNFe::GetNameSpaceURI() const
{
    return QString::fromLatin1(PdvXmlUtil::kNameSpaceNFe);
}

TdfeVersaoQrCode TPdvNFe::AjustarVersaoQRCode(TdfeVersaoQrCode AVersaoQRCode, TdfeVersaoDF AVersaoXML)
{
    // Relies on the enumerator order, so veqr000 with layout 4.00 becomes veqr100 while veqr200 is
    // kept.
    if (AVersaoXML == ve400)
        return std::max(AVersaoQRCode, veqr100);
    return veqr000;
}

QString TPdvNFe::EnderecoNFCe(int CUF, TdfeTipoAmbiente TipoAmbiente, double Versao, const QString &servico,
                              int &versaoQRCode)
{
    bool ok = false;
    const TdfeVersaoDF versaoDF = VersaoDFDoNumero(ok, Versao);
    versaoQRCode = NumeroVersaoQrCode(AjustarVersaoQRCode(Configuracoes().Geral.VersaoQRCode, versaoDF));
    // The QR-code version number serves as the table version, so version 2 looks for
    // "URL-QRCode_2.00", then a lower versioned key, then the plain name.
    return LerURLDeParams(QStringLiteral("NFCe"), SiglaUFDoCodigo(CUF), TipoAmbiente, servico, versaoQRCode);
}

QString TPdvNFe::GetURLConsultaNFCe(int CUF, TdfeTipoAmbiente TipoAmbiente, double Versao)
{
    int versaoQRCode = 0;
    return EnderecoNFCe(CUF, TipoAmbiente, Versao, QStringLiteral("URL-ConsultaNFCe"), versaoQRCode);
}

QString TPdvNFe::GetURLQRCode(int CUF, TdfeTipoAmbiente TipoAmbiente, const QString &AChaveNFe,
                              const QString &Destinatario, TDateTime DataHoraEmissao, Currency ValorTotalNF,
                              Currency ValorTotalICMS, const QString &DigestValue, double Versao)
{
    int versaoQRCode = 0;
    const QString base = EnderecoNFCe(CUF, TipoAmbiente, Versao, QStringLiteral("URL-QRCode"), versaoQRCode);

    const QString chave = ManterDigitos(AChaveNFe);
    const QString dest = Destinatario.trimmed();
    QString dhEmi = Hexa(DataHoraISO(DataHoraEmissao) + DeslocamentoUTC(UFDoCodigo(CUF), DataHoraEmissao));
    QString digVal = Hexa(DigestValue);
    // For state codes 35, 41 and 50, the hex digits of the date and digest are written in lower
    // case.
    if (CUF == 35 || CUF == 41 || CUF == 50) {
        dhEmi = dhEmi.toLower();
        digVal = digVal.toLower();
    }

    const int id = StrToIntDef(Configuracoes().Geral.IdCSC, 0);
    // An id of 1 gives "1" in version 2 and "000001" otherwise.
    const QString idToken = versaoQRCode == 2 ? QString::number(id) : NumeroComZeros(id, 6);
    QString csc = Configuracoes().Geral.CSC;
    // Without a CSC, the code is built from key digits 7–14, the fixed "39", key digits 3–4 and
    // characters 3–6 of the token id. For version 2 with a short id, such as "1", that last piece
    // is empty.
    if (csc.isEmpty())
        csc = chave.mid(6, 8) + kCscSubstituto + chave.mid(2, 2) + idToken.mid(2, 4);

    const QString vNF = Valor(ValorTotalNF);
    const QString tpAmb = CodigoTipoAmbiente(TipoAmbiente);

    QString parametros;
    if (versaoQRCode == 2) {
        parametros = chave + QStringLiteral("|2|") + tpAmb + u'|';
        // Only when the key's emission type is 9 does version 2 add the two-digit day of the
        // month, the total and the digest.
        if (TipoEmissaoDaChave(chave) == 9)
            parametros += QStringLiteral("%1|").arg(PdvDateTime::ToQDate(DataHoraEmissao).day(), 2, 10, QLatin1Char('0'))
                          + vNF + u'|' + digVal + u'|';
    } else {
        // Version 0 uses this query-string form as well. The text ends at "&cIdToken=", so the
        // token id appended below supplies its value.
        parametros = QStringLiteral("chNFe=") + chave + QStringLiteral("&nVersao=100&tpAmb=") + tpAmb;
        if (!dest.isEmpty())
            parametros += QStringLiteral("&cDest=") + dest;
        parametros += QStringLiteral("&dhEmi=") + dhEmi + QStringLiteral("&vNF=") + vNF + QStringLiteral("&vICMS=")
                      + Valor(ValorTotalICMS) + QStringLiteral("&digVal=") + digVal + QStringLiteral("&cIdToken=");
    }

    // The CSC is part of the hashed input but never of the returned text.
    const QString hash = BytesParaHexa(ResumoSHA1(CodePage::ToCp1252(parametros + idToken + csc)));

    // "?p=" is added only when the table address does not already contain it. The result is
    // "key|2|env|...|id|hash".
    if (versaoQRCode == 2)
        return base + (base.contains(QLatin1String("?p=")) ? QString() : QStringLiteral("?p=")) + parametros
               + idToken + u'|' + hash;
    // The separator is '&' when the address already has a query string and '?' otherwise.
    return base + (base.contains(u'?') ? u'&' : u'?') + parametros + idToken + QStringLiteral("&cHashQRCode=") + hash;
}
