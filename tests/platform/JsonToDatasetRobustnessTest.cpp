#include "platform/ClientDataSet.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvException.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A job's data as the web applications send it, with every kind of member.
const QString kValido = QString::fromUtf8(
    R"([{"Codigo":"0001","Descricao":"Café \"especial\" 500 g","Valor":"989,65","Qtd":1.50,"Ativo":true,)"
    R"("Obs":null,"Sub":{"a":[1,2,{"b":"ç"}]},"x.y":"1"},{"Codigo":"0002","Valor":12,"Lista":[]}])");

// Loads the text, reading every value back; true when it loaded, false when it raised the program's error.
// Anything else (a crash, another exception) fails the test run.
bool Carregar(const QString &json)
{
    TClientDataSet ds;
    try {
        JsonToDataset(json, ds);
    } catch (const Exception &) {
        return false;
    }
    for (ds.First(); !ds.Eof(); ds.Next())
        for (int i = 0; i < ds.FieldCount(); ++i)
            EXPECT_LE(ds.Fields(i).AsString().size(), 255);
    return true;
}

} // namespace

TEST(JsonToDatasetRobustness, EveryTruncationLoadsOrFailsCleanly)
{
    ASSERT_TRUE(Carregar(kValido));
    int falhas = 0;
    for (qsizetype n = 1; n < kValido.size(); ++n)
        falhas += Carregar(kValido.left(n)) ? 0 : 1;
    // Only the whole array is valid JSON: every shorter prefix is refused.
    EXPECT_EQ(falhas, kValido.size() - 1);
}

TEST(JsonToDatasetRobustness, SeededRandomMutationsAndNoise)
{
    QRandomGenerator rng(20261212); // fixed seed: a failure reproduces
    const QString alfabeto = QString::fromUtf8("[]{}:,\"\\ntrufalse0123456789.-+eE \t\r\nabcçã\u20ac");
    int carregados = 0;
    for (int i = 0; i < 3000; ++i) {
        QString texto = kValido;
        const int mutacoes = 1 + int(rng.bounded(8));
        for (int m = 0; m < mutacoes && !texto.isEmpty(); ++m) {
            const qsizetype pos = rng.bounded(int(texto.size()));
            switch (rng.bounded(4)) {
            case 0: texto.remove(pos, 1 + rng.bounded(4)); break;
            case 1: texto.insert(pos, alfabeto.at(rng.bounded(int(alfabeto.size())))); break;
            case 2: texto[pos] = alfabeto.at(rng.bounded(int(alfabeto.size()))); break;
            default: texto.insert(pos, texto.mid(rng.bounded(int(texto.size())), rng.bounded(20))); break;
            }
        }
        carregados += Carregar(texto) ? 1 : 0;
    }
    for (int i = 0; i < 500; ++i) {
        QString ruido;
        const int n = int(rng.bounded(200));
        for (int k = 0; k < n; ++k)
            ruido.append(QChar(char16_t(rng.bounded(i % 2 ? 128 : 0x3000))));
        Carregar(ruido);
    }
    // Some mutations keep the array valid: loading them must work too.
    EXPECT_GT(carregados, 0);
}
