// Reading manifests with the position of every value: a 10 MB manifest of small values (the goal
// is well under a second), and nesting far past the depth limit, which is refused where it starts.
#include "json_positions.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// {"files": [{"name": "f0", "size": 1}, ...]} of about `bytes` bytes.
std::string manyFiles(size_t bytes) {
    std::string text = "{\"files\": [\n";
    for (size_t i = 0; text.size() < bytes; ++i) {
        text += (i == 0 ? "" : ",\n") + std::string("  {\"name\": \"f") + std::to_string(i % 100000) +
                "\", \"size\": " + std::to_string(i % 4096 + 1) + "}";
    }
    return text + "\n]}\n";
}

void BM_ManifestOfSmallValues(benchmark::State &state) {
    const std::string text = manyFiles(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        PositionedJson document = parsePositionedJson(text);
        benchmark::DoNotOptimize(document.nodes.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["values"] = static_cast<double>(parsePositionedJson(text).nodes.size());
}
BENCHMARK(BM_ManifestOfSmallValues)->Arg(200 << 10)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The parser alone on the same text, without positions: what the positions cost is the difference.
void BM_PlainParse(benchmark::State &state) {
    const std::string text = manyFiles(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainParse)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_DeepNestingRefused(benchmark::State &state) {
    const auto depth = static_cast<size_t>(state.range(0));
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    for (auto _ : state) {
        try {
            parsePositionedJson(text);
            state.SkipWithError("nesting past the limit was taken");
        } catch (const JsonSyntaxError &error) {
            benchmark::DoNotOptimize(error.at.column);
        }
    }
}
BENCHMARK(BM_DeepNestingRefused)->Arg(40000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
