// The queue of filled documents, without a window: every document prints once, in the order filled, also
// those filled while one is printing, and one failed print does not hold up the others.

#include "agent/DocumentosRelatorio.h"
#include "agent/ImpressaoPendente.h"
#include "platform/PdvException.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TImpressaoPendente> Documento(const char *tipo)
{
    return std::make_unique<TImpressaoPendente>(QString::fromLatin1(tipo), DocumentosRelatorio::CarregarModelo("ppRecibo"));
}

} // namespace

TEST(FilaImpressao, EveryDocumentPrintsOnceInOrderAlsoThoseFilledWhileOnePrints)
{
    TFilaImpressao fila;
    fila.Adicionar(Documento("A"));
    fila.Adicionar(Documento("B"));
    QStringList impressos;
    QStringList log;
    auto imprimir = [&](TImpressaoPendente &p) {
        impressos << p.Tipo;
        if (p.Tipo == QLatin1String("A")) {
            // A command filled while A's preview is open: it waits its turn, and a timer firing meanwhile
            // prints nothing over the preview.
            fila.Adicionar(Documento("C"));
            EXPECT_TRUE(fila.Imprimindo());
            fila.ImprimirTodas([&](TImpressaoPendente &q) { impressos << QStringLiteral("dentro ") + q.Tipo; },
                               [&](const QString &m) { log << m; });
        }
    };
    fila.ImprimirTodas(imprimir, [&](const QString &m) { log << m; });
    EXPECT_EQ(impressos, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(fila.Pendentes(), 0);
    EXPECT_FALSE(fila.Imprimindo());
    EXPECT_TRUE(log.isEmpty());
}

TEST(FilaImpressao, AFailedPrintIsLoggedTheOthersPrintAndItsErrorComesLast)
{
    TFilaImpressao fila;
    for (const char *t : {"A", "B", "C"})
        fila.Adicionar(Documento(t));
    QStringList impressos;
    QStringList log;
    try {
        fila.ImprimirTodas(
            [&](TImpressaoPendente &p) {
                if (p.Tipo == QLatin1String("B"))
                    throw Exception(QStringLiteral("impressora sem papel"));
                impressos << p.Tipo;
            },
            [&](const QString &m) { log << m; });
        ADD_FAILURE() << "the failure was not raised";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "impressora sem papel");
    }
    EXPECT_EQ(impressos, (QStringList{"A", "C"}));
    EXPECT_EQ(log, QStringList{"Erro ao imprimir B: impressora sem papel"});
    EXPECT_EQ(fila.Pendentes(), 0) << "the failed document is not printed again";
    EXPECT_FALSE(fila.Imprimindo());
}

TEST(FilaImpressao, AFillKeepsItsPlaceFromItsStartAndNothingPrintsWhileItRuns)
{
    TFilaImpressao fila;
    QStringList impressos;
    const auto imprimir = [&](TImpressaoPendente &p) { impressos << p.Tipo; };
    const auto semLog = [](const QString &) {};
    fila.Adicionar(Documento("A"));
    // B's fill lets the message loop run: C's command is read and filled inside it, and the print timer
    // fires there too. A waits for B rather than print in the middle of B's fill.
    fila.Preencher([&] {
        fila.Preencher([&] { return Documento("C"); });
        fila.ImprimirTodas(imprimir, semLog);
        EXPECT_TRUE(impressos.isEmpty());
        return Documento("B");
    });
    // A fill that raises or gives nothing leaves no place behind, and the error goes on.
    EXPECT_THROW(fila.Preencher([]() -> std::unique_ptr<TImpressaoPendente> { throw Exception("chave"); }), Exception);
    fila.Preencher([] { return std::unique_ptr<TImpressaoPendente>(); });
    EXPECT_EQ(fila.Pendentes(), 3);
    EXPECT_FALSE(fila.Preenchendo());
    fila.ImprimirTodas(imprimir, semLog);
    EXPECT_EQ(impressos, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(fila.Pendentes(), 0);
}
