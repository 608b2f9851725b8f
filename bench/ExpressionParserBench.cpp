// Cost of one rule check: every attribution milestone and every segment category
// evaluates its condition afresh over a newly built context.
#include "QuorvaneCore/Core/ExpressionParser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Builds a new context on each call, with int, 64-bit, float and bool values, so the rules below
// compare several types. The keys must match the names used in those rules.
ExpressionParser::Context RuleContext() {
    return {{"level", 42},
            {"levelCompleteCount", 40},
            {"totalInterstitialCount", 25},
            {"totalRewardedCount", 7},
            {"timespend", std::int64_t{95}},
            {"ltv", 0.75f},
            {"isBuyer", false},
            {"newSession", false}};
}

void BM_TypicalRule(benchmark::State& state) {
    // Built outside the loop, so only the evaluation is timed. All three conditions of the rule
    // hold (42 >= 10, 7 > 2, not false), so no early false can decide it.
    const ExpressionParser::Context context = RuleContext();
    const std::string rule = "level >= 10 && totalRewardedCount > 2 && !newSession";
    for (auto _ : state) benchmark::DoNotOptimize(ExpressionParser::EvaluateExpression(context, rule));
}
BENCHMARK(BM_TypicalRule);

void BM_LongRule(benchmark::State& state) {
    const ExpressionParser::Context context = RuleContext();
    // Each piece is 47 characters long, so seven of them pass 300 and make 329.
    std::string rule;
    while (rule.size() < 300) rule += "(level > 5 || ltv >= 0.5) && timespend != 3 && ";
    // Closes the last "&&", which would otherwise lack its right-hand side.
    rule += "true";
    for (auto _ : state) benchmark::DoNotOptimize(ExpressionParser::EvaluateExpression(context, rule));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rule.size()));
}
BENCHMARK(BM_LongRule);

void BM_ContextAndRule(benchmark::State& state) {
    const std::string rule = "level >= 10 && totalRewardedCount > 2 && !newSession";
    for (auto _ : state) {
        // Built inside the loop on purpose: the difference from BM_TypicalRule is the price of the
        // context.
        const ExpressionParser::Context context = RuleContext();
        benchmark::DoNotOptimize(ExpressionParser::EvaluateExpression(context, rule));
    }
}
BENCHMARK(BM_ContextAndRule);

}  // namespace
