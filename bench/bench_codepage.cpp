#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

// Every log line and settings write goes through this conversion.
static void BM_ToCp1252(benchmark::State &state)
{
    const QString line = QStringLiteral("Obtendo resposta link: https://exemplo.com.br/etiquetas?id=123 – Orçamento nº 42 ");
    for (auto _ : state)
        benchmark::DoNotOptimize(CodePage::ToCp1252(line));
}
BENCHMARK(BM_ToCp1252);
