#include "platform/ClientDataSet.h"
#include "platform/JsonToDataset.h"

#include <benchmark/benchmark.h>

// A main record of N members, one column each: the conversion must grow with N, not with N squared (a
// name search per member and per column once froze the agent for seconds on a 32,000-member record).
static void BM_WideRecord(benchmark::State &state)
{
    const auto members = size_t(state.range(0));
    QString json = QStringLiteral("[{");
    for (size_t i = 0; i < members; ++i)
        json += QStringLiteral("%1\"m%2\":\"v%2\"").arg(i ? QStringLiteral(",") : QString()).arg(i);
    json += QStringLiteral("}]");
    for (auto _ : state) {
        TClientDataSet ds;
        JsonToDataset(json, ds);
        benchmark::DoNotOptimize(ds.FieldCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WideRecord)->RangeMultiplier(4)->Range(500, 32000)->Complexity()->Unit(benchmark::kMillisecond);
