// Speed of the LZFSE codec on the mixed 1 MB vector (one thread), plus the compressed size of every
// shared vector against the size the reference encoder reached, reported as counters.
#include "platform/compression/Lzfse.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> readVector(const std::string& name) {
    std::ifstream in(std::string(PIVORA_TESTDATA_DIR) + "/lzfse/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::uint8_t>& mixedPlain() {
    static const auto data = readVector("mixed-1m.bin");
    return data;
}

void BM_DecodeMixed1m(benchmark::State& state) {
    const auto stream = readVector("mixed-1m.lzfse");
    for (auto _ : state) {
        auto out = pivora::lzfseDecode(stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mixedPlain().size()));
}
BENCHMARK(BM_DecodeMixed1m)->Unit(benchmark::kMillisecond);

void BM_DecodeOwnMixed1m(benchmark::State& state) {
    const auto stream = pivora::lzfseEncode(mixedPlain());
    for (auto _ : state) {
        auto out = pivora::lzfseDecode(stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mixedPlain().size()));
}
BENCHMARK(BM_DecodeOwnMixed1m)->Unit(benchmark::kMillisecond);

void BM_EncodeMixed1m(benchmark::State& state) {
    const auto& plain = mixedPlain();
    std::size_t size = 0;
    for (auto _ : state) {
        auto out = pivora::lzfseEncode(plain);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
    state.counters["ratio_vs_reference"] =
        static_cast<double>(size) / static_cast<double>(readVector("mixed-1m.lzfse").size());
}
BENCHMARK(BM_EncodeMixed1m)->Unit(benchmark::kMillisecond);

// Compressed size of each vector against the reference stream (deterministic, so printed once).
void printSizeRatios() {
    std::printf("%-18s %10s %10s %10s %7s\n", "vector", "plain", "reference", "ours", "ratio");
    for (const char* name : {"tiny", "short-text", "text-4k", "text-64k", "random-16k", "zeros-300k",
                             "mixed-1m", "structured-200k"}) {
        const auto plain = readVector(std::string(name) + ".bin");
        const auto reference = readVector(std::string(name) + ".lzfse");
        const auto ours = pivora::lzfseEncode(plain);
        std::printf("%-18s %10zu %10zu %10zu %7.3f\n", name, plain.size(), reference.size(), ours.size(),
                    static_cast<double>(ours.size()) / static_cast<double>(reference.size()));
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    printSizeRatios();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
