// Reads an MTL library whose one "Kd" line holds N numbers, for N from
// 20,000 to 200,000, through WFObj::WFMtl and through tinyobjloader's
// LoadMtl on the same text, and prints the nanoseconds per token of each,
// their ratio, and how the reader's per-token cost grows with the line's
// length (about 1 when the reading is linear in the line).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>

#include "models/WFObj.h"

namespace
{

std::string mtlText(int tokens)
{
    std::string text = "newmtl long\nKd";
    text.reserve(static_cast<std::size_t>(tokens) * 6 + 32);
    char number[16];
    for (int i = 0; i < tokens; ++i)
    {
        std::snprintf(number, sizeof number, " %d.5", i % 10);
        text += number;
    }
    text += "\n";
    return text;
}

double readerSeconds(const std::string& text)
{
    auto t0 = std::chrono::steady_clock::now();
    WFObj obj;
    WFObj::WFMtl mtl(&obj);
    std::istringstream in(text);
    mtl.load(in, static_cast<unsigned int>(text.size()));
    benchmark::DoNotOptimize(mtl.getMaterials().size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double tinyobjSeconds(const std::string& text)
{
    auto t0 = std::chrono::steady_clock::now();
    std::vector<tinyobj::material_t> materials;
    std::map<std::string, int> names;
    std::string warning, error;
    std::istringstream in(text);
    tinyobj::LoadMtl(&names, &materials, &in, &warning, &error);
    benchmark::DoNotOptimize(materials.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Result
{
    double reader_ns_per_token;
    double tinyobj_ns_per_token;
};
// The last run of each length: Google Benchmark runs a case several times
// while it settles the iteration count.
std::map<int, Result> g_results;

void BM_MtlLongLine(benchmark::State& state)
{
    const int tokens = static_cast<int>(state.range(0));
    const std::string text = mtlText(tokens);
    double reader = 0.0, baseline = 0.0;
    long long rounds = 0;
    for (auto _ : state)
    {
        // Alternate the two readers so both see the same machine load.
        reader += readerSeconds(text);
        baseline += tinyobjSeconds(text);
        ++rounds;
    }
    Result r{1e9 * reader / static_cast<double>(rounds) / tokens,
             1e9 * baseline / static_cast<double>(rounds) / tokens};
    g_results[tokens] = r;
    state.counters["reader_ns_per_token"] = r.reader_ns_per_token;
    state.counters["tinyobj_ns_per_token"] = r.tinyobj_ns_per_token;
    state.counters["ratio"] = reader / baseline;
}
BENCHMARK(BM_MtlLongLine)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& entry : g_results)
        std::printf("MTL line of %d tokens: reader %.1f ns/token, tinyobjloader %.1f ns/token, ratio %.2f\n",
                    entry.first, entry.second.reader_ns_per_token, entry.second.tinyobj_ns_per_token,
                    entry.second.reader_ns_per_token / entry.second.tinyobj_ns_per_token);
    if (g_results.count(20000) && g_results.count(200000))
        std::printf("Per-token cost from 20,000 to 200,000 tokens grows %.2fx (linear reading: about 1)\n",
                    g_results[200000].reader_ns_per_token / g_results[20000].reader_ns_per_token);
    return 0;
}
