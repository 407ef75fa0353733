/*
 * Holds the settings of the fiscal-document components and turns them into the service table and
 * the document folders. TConfiguracoes owns WebServices and Arquivos, and WebServices keeps a
 * reference back to its owner. LerParams asks the owner for the service-table file and falls back
 * to the embedded resource. GetPath builds a document folder from Arquivos' flags and creates it
 * on disk.
 */
#include "nfe/PdvNFeConfiguracoes.h"

#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"
#include "resources/resources.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TConfiguracoes::TConfiguracoes(const QString &nomeSecaoIni, const QString &resourceName)
    : WebServices(*this), FNomeSecaoIni(nomeSecaoIni)
{
    // LerParams uses this name both for the resource and for the default file name, so it must be
    // set before LerParams is called.
    WebServices.ResourceName = resourceName;
}

QString TConfiguracoes::ArquivoIniServicos() const
{
    const QString arquivo = Arquivos.IniServicos.trimmed();
    if (!arquivo.isEmpty())
        return arquivo;
    return PastaDoExecutavel() + WebServices.ResourceName + QStringLiteral(".ini");
}

void TWebServicesConf::LerParams()
{
    QByteArray bytes;
    const QString arquivo = FOwner.ArquivoIniServicos();
    if (!arquivo.isEmpty() && QFileInfo::exists(arquivo)) {
        QFile f(arquivo);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    // A file that is missing, unreadable or empty all fall back to the resource; only a missing
    // resource throws.
    if (bytes.isEmpty()) {
        // Resource names are not case-sensitive: the table is stored under its upper-case name.
        VelnoriInitResources();
        QFile recurso(QStringLiteral(":/") + ResourceName.toUpper());
        if (!recurso.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Resource %1 not found").arg(ResourceName));
        bytes = recurso.readAll();
    }
    QString texto = CodePage::FromCp1252(bytes);
    // "\r\n" is replaced first, so Windows line ends do not become two breaks and add blank lines.
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(u'\r', u'\n');
    Params = texto.split(u'\n');
    // A text ending in a line break leaves one empty last piece: "a\nb\n" splits to "a", "b", "",
    // and that piece is dropped.
    if (!Params.isEmpty() && Params.last().isEmpty())
        Params.removeLast();
}

QString TArquivosConf::GetPath(const QString &APath, const QString &ALiteral, const QString &CNPJ, const QString &IE,
                               TDateTime Data, const QString &ModeloDescr) const
{
    QString pasta = ComBarraFinal(APath.trimmed());
    // Each part is trimmed, and a blank part adds no level, so no empty "//" segment appears.
    auto acrescentar = [&pasta](bool pedido, const QString &parte) {
        if (pedido && !parte.trimmed().isEmpty())
            pasta += parte.trimmed() + QLatin1Char('/');
    };
    const QDate dia = PdvDateTime::ToQDate(Data);
    acrescentar(SepararPorCNPJ, ManterDigitos(CNPJ));
    acrescentar(SepararPorIE, ManterLetrasDigitos(IE));
    acrescentar(SepararPorModelo, ModeloDescr);
    acrescentar(SepararPorAno, dia.toString(QStringLiteral("yyyy")));
    acrescentar(SepararPorMes, dia.toString(QStringLiteral("MM")));
    acrescentar(SepararPorDia, dia.toString(QStringLiteral("dd")));
    acrescentar(AdicionarLiteral, ALiteral);
    // mkpath creates every missing level at once; an empty path is returned without creating
    // anything.
    if (!pasta.isEmpty() && !QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta: ") + pasta);
    return pasta;
}
