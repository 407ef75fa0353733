// The report layouts against the code that fills them: a renamed or deleted element in a layout must not
// wait for a command to fail in a shop.

#include "agent/DocumentosRelatorio.h"
#include "platform/ReportEngine.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The element (and band) names each fill routine of the report documents uses, read from its source: the
// template is the one the routine creates its print from; the kitchen order fills its own template.
std::map<QString, std::set<QString>> NomesUsadosPorModelo()
{
    QFile fonte(QStringLiteral(VELNORI_SOURCE_DIR "/agent/DocumentosRelatorio.cpp"));
    EXPECT_TRUE(fonte.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(fonte.readAll());
    static const QRegularExpression inicio(QStringLiteral("^(?:std::unique_ptr<TImpressaoPendente>|void) (\\w+)\\("),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression modelo(QStringLiteral("NovaImpressao\\(\"\\w+\", \"(\\w+)\"\\)"));
    static const QRegularExpression nome(QStringLiteral("\"(pp\\w+)\""));
    std::map<QString, std::set<QString>> usados;
    QList<QRegularExpressionMatch> rotinas;
    for (auto it = inicio.globalMatch(texto); it.hasNext();)
        rotinas << it.next();
    for (qsizetype i = 0; i < rotinas.size(); ++i) {
        const qsizetype fim = i + 1 < rotinas.size() ? rotinas[i + 1].capturedStart() : texto.size();
        const QString corpo = texto.mid(rotinas[i].capturedStart(), fim - rotinas[i].capturedStart());
        QString m = modelo.match(corpo).captured(1);
        if (rotinas[i].captured(1) == QLatin1String("PreencherComanda"))
            m = QStringLiteral("ppComanda");
        if (m.isEmpty())
            continue;
        for (auto it = nome.globalMatch(corpo); it.hasNext();) {
            const QString n = it.next().captured(1);
            if (n != m)
                usados[m].insert(n);
        }
    }
    return usados;
}

} // namespace

TEST(ModelosRelatorio, EveryNameTheFillsUseIsInItsLayout)
{
    const std::map<QString, std::set<QString>> usados = NomesUsadosPorModelo();
    const QStringList modelos = {"ppComprovanteOS_40", "ppTermoGarantiaOS_40", "ppOrcamentoVenda40",
                                 "ppCarnetPagamentos40", "ppEF", "ppRecibo", "ppComanda"};
    ASSERT_EQ(usados.size(), size_t(modelos.size())) << "every template has its fill routine";
    for (const QString &nomeModelo : modelos) {
        SCOPED_TRACE(nomeModelo.toStdString());
        std::shared_ptr<TRptReport> r;
        ASSERT_NO_THROW(r = DocumentosRelatorio::CarregarModelo(nomeModelo));
        ASSERT_TRUE(usados.count(nomeModelo));
        EXPECT_FALSE(usados.at(nomeModelo).empty());
        for (const QString &n : usados.at(nomeModelo))
            EXPECT_TRUE(r->FindElement(n) || r->BandByName(n)) << "not in the layout: " << n.toStdString();
        // The texts a layout prints as sent from the main record name their field.
        for (const auto &banda : r->Bands)
            for (const auto &e : banda->Elements)
                if (e->Kind == ekDBText) {
                    EXPECT_FALSE(e->DataField.isEmpty()) << e->Name.toStdString();
                }
    }
}
