// Speed of the LZFSE codec on one thread: mixed data (about 40 % text, 20 % random bytes, 20 % numeric
// records and 20 % zeros, in chunks of 4 to 256 KiB) at 1, 10 and 100 MB, and incompressible data at
// 10 MB; decoding makes a fresh buffer each time, as opening a document does. The compressed size of
// every shared vector against the size the reference encoder reached is printed first.
//
// The reference library measured on this machine with such data: encode about 97 MB/s, decode about
// 610 MB/s.
#include "platform/compression/Lzfse.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> readVector(const std::string& name) {
    std::ifstream in(std::string(PIVORA_TESTDATA_DIR) + "/lzfse/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Deterministic mixed data of the given size.
std::vector<std::uint8_t> mixedData(std::size_t size) {
    static const char* const words[] = {
        "the", "device", "screen", "frame", "camera", "light", "shadow", "keyframe", "timeline", "export",
        "movie", "still", "phone", "tablet", "laptop", "monitor", "render", "scene", "overlay", "text",
        "and", "of", "to", "in", "with", "a", "for", "is", "on", "that", "by", "this", "from", "at", "as"};
    std::mt19937_64 rng(31);
    std::vector<std::uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
        const std::size_t chunk = std::min<std::size_t>(size - out.size(), 4096 + rng() % (252 * 1024));
        const std::size_t end = out.size() + chunk;
        const unsigned kind = static_cast<unsigned>(rng() % 10);  // 0-3 text, 4-5 random, 6-7 records, 8-9 zeros
        if (kind < 4) {
            while (out.size() < end) {
                const char* w = words[rng() % std::size(words)];
                while (*w && out.size() < end) out.push_back(static_cast<std::uint8_t>(*w++));
                if (out.size() < end) out.push_back(rng() % 12 == 0 ? '\n' : ' ');
            }
        } else if (kind < 6) {
            while (out.size() < end) out.push_back(static_cast<std::uint8_t>(rng()));
        } else if (kind < 8) {
            char line[96];
            for (unsigned id = 0; out.size() < end; ++id) {
                const int n = std::snprintf(line, sizeof line, "%u,%llu,%.4f,%.4f,%d\n", id,
                                            1700000000ull + id * 15, (rng() % 100000) / 100.0,
                                            (rng() % 100000) / 1000.0, static_cast<int>(rng() % 2000) - 1000);
                for (int i = 0; i < n && out.size() < end; ++i) out.push_back(static_cast<std::uint8_t>(line[i]));
            }
        } else {
            out.resize(end, 0);
        }
    }
    return out;
}

std::vector<std::uint8_t> randomData(std::size_t size) {
    std::mt19937_64 rng(97);
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

const std::vector<std::uint8_t>& input(int which) {
    static std::map<int, std::vector<std::uint8_t>> cache;
    auto it = cache.find(which);
    if (it != cache.end()) return it->second;
    auto data = which > 0 ? mixedData(static_cast<std::size_t>(which) * 1000 * 1000) : randomData(10 * 1000 * 1000);
    return cache.emplace(which, std::move(data)).first->second;
}

// range(0): megabytes of mixed data, or 0 for 10 MB of incompressible data.
void BM_Encode(benchmark::State& state) {
    const auto& plain = input(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        auto out = pivora::lzfseEncode(plain);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(plain.size());
    state.counters["vs_reference_97MBps"] = benchmark::Counter(
        static_cast<double>(plain.size()) / 97e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Encode)->Arg(1)->Arg(10)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode(benchmark::State& state) {
    const auto& plain = input(static_cast<int>(state.range(0)));
    const auto stream = pivora::lzfseEncode(plain);
    for (auto _ : state) {
        auto out = pivora::lzfseDecode(stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
    state.counters["vs_reference_610MBps"] = benchmark::Counter(
        static_cast<double>(plain.size()) / 610e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Decode)->Arg(1)->Arg(10)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference encoder's own stream of the shared mixed vector.
void BM_DecodeReferenceStream(benchmark::State& state) {
    const auto stream = readVector("mixed-1m.lzfse");
    const auto plainSize = readVector("mixed-1m.bin").size();
    for (auto _ : state) {
        auto out = pivora::lzfseDecode(stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plainSize));
}
BENCHMARK(BM_DecodeReferenceStream)->Unit(benchmark::kMillisecond)->UseRealTime();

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
