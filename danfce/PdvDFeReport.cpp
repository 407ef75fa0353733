/*
 * Implements the shared report settings: the clamped decimal counts, the copy count, the PDF
 * folder and document name, and the number formatting of item quantities and unit prices.
 * setPathPDF and setNomeDocumento both split a path at its last "/", and each may write the
 * other's field, so a full file path given to either one ends up as folder plus name. PathPDF
 * reads the folder through the virtual MontarPastaPDF hook.
 */
#include "danfce/PdvDFeReport.h"

#include "platform/PdvUtil.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

const QChar kSeparador = QLatin1Char('/');

// The folder part of a path, with its trailing separator ("" when there is none).
QString PastaDe(const QString &caminho)
{
    // Without "/", lastIndexOf gives -1, so left(0) is empty here and mid(0) in NomeDe is the
    // whole text; "a/b.pdf" splits into "a/" and "b.pdf".
    return caminho.left(caminho.lastIndexOf(kSeparador) + 1);
}

QString NomeDe(const QString &caminho)
{
    return caminho.mid(caminho.lastIndexOf(kSeparador) + 1);
}

bool TemExtensao(const QString &caminho)
{
    // Only the name part is searched, so a dot in a folder such as "v1.2/out" does not count.
    return NomeDe(caminho).contains(QLatin1Char('.'));
}

} // namespace

void TCasasDecimais::setqCom(int value)
{
    // Out-of-range counts are clamped, not refused: 7 becomes 4 and -1 becomes 0.
    FqCom = std::clamp(value, 0, 4);
}

void TCasasDecimais::setvUnCom(int value)
{
    FvUnCom = std::clamp(value, 0, 10);
}

TPdvDFeReport::TPdvDFeReport()
    : FCasasDecimais(std::make_unique<TCasasDecimais>()),
      FExpandeLogoMarcaConfig(std::make_unique<TExpandeLogoMarcaConfig>())
{
}

TPdvDFeReport::~TPdvDFeReport() = default;

void TPdvDFeReport::setNumCopias(int value)
{
    if (value >= 0)
        FNumCopias = value;
}

QString TPdvDFeReport::PathPDF() const
{
    QString pasta = FPathPDF.trimmed();
    if (pasta.isEmpty())
        pasta = PastaDoExecutavel() + QStringLiteral("pdf") + kSeparador;
    if (UsaSeparadorPathPDF)
        pasta = ComBarraFinal(MontarPastaPDF(pasta));
    return pasta;
}

void TPdvDFeReport::setPathPDF(const QString &value)
{
    if (value == FPathPDF)
        return;
    QString pasta = value.trimmed();
    QString documento;
    // "/tmp/nota.pdf" gives folder "/tmp/" and name "nota.pdf"; "/tmp/saida" has no dot in its
    // name, so all of it is the folder.
    if (TemExtensao(pasta)) {
        documento = NomeDe(pasta);
        pasta = PastaDe(pasta);
    }
    if (!pasta.isEmpty())
        FPathPDF = ComBarraFinal(pasta);
    if (!documento.isEmpty())
        setNomeDocumento(documento);
}

void TPdvDFeReport::setNomeDocumento(const QString &value)
{
    if (value == FNomeDocumento)
        return;
    QString nome = value.trimmed();
    const QString pasta = PastaDe(nome);
    // The folder part becomes the stored PDF folder as written; PastaDe keeps its trailing "/", so
    // no ComBarraFinal step is needed.
    if (!pasta.isEmpty()) {
        FPathPDF = pasta;
        nome = NomeDe(nome);
    }
    if (nome.isEmpty())
        return;
    if (!TemExtensao(nome))
        nome += QStringLiteral(".pdf");
    FNomeDocumento = nome;
}

QString TPdvDFeReport::MontarPastaPDF(const QString &APath) const
{
    return APath;
}

QString TPdvDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) const
{
    // Only a whole quantity prints plain; a negative one with decimals goes through the mask like any
    // other, so its decimals never depend on the machine's locale.
    if (!dForcarDecimais && std::trunc(dValor) == dValor && std::isfinite(dValor))
        return dValor == 0 ? QStringLiteral("0") : QString::number(dValor, 'f', 0);
    if (CasasDecimais().Formato == tdetMascara)
        return NumeroFormatoBrasil(CasasDecimais().MaskqCom, dValor);
    // tdetInteger formats with a mask built from the clamped qCom count; tdetMascara uses MaskqCom
    // as written.
    return NumeroFormatoBrasil(MascaraDecimais(CasasDecimais().qCom(), true), dValor);
}

QString TPdvDFeReport::FormatarValorUnitario(double dValor) const
{
    if (CasasDecimais().Formato == tdetMascara)
        return NumeroFormatoBrasil(CasasDecimais().MaskvUnCom, dValor);
    return NumeroFormatoBrasil(MascaraDecimais(CasasDecimais().vUnCom(), true), dValor);
}
