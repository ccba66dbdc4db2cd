#include "core/Decimal.h"

#include <benchmark/benchmark.h>

// Line pricing multiplies and rounds decimals for every bill line; this keeps
// an eye on the cost of the exact type.
static void BM_DecimalPriceLine(benchmark::State& state)
{
    const lc::Decimal price = lc::Decimal::fromString(u"1234.5678");
    const lc::Decimal qty = lc::Decimal::fromString(u"3.25");
    const lc::Decimal rate = lc::Decimal::fromString(u"1.13");
    for (auto _ : state) {
        lc::Decimal amount = (price * qty).rounded(2);
        lc::Decimal taxed = (amount * rate).rounded(2);
        benchmark::DoNotOptimize(taxed);
    }
}
BENCHMARK(BM_DecimalPriceLine);

static void BM_DecimalParseFormat(benchmark::State& state)
{
    for (auto _ : state) {
        lc::Decimal d = lc::Decimal::fromString(u"-98765.4321");
        benchmark::DoNotOptimize(d.toString(2));
    }
}
BENCHMARK(BM_DecimalParseFormat);

static void BM_DecimalDivide(benchmark::State& state)
{
    const lc::Decimal a = lc::Decimal::fromString(u"9999999999.9999");
    const lc::Decimal b(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(lc::Decimal::divide(a, b, 4));
}
BENCHMARK(BM_DecimalDivide);

BENCHMARK_MAIN();
