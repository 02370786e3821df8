#ifndef VORLUNE_BENCH_MIXBENCH_H
#define VORLUNE_BENCH_MIXBENCH_H

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>

#include "av/AV.h"

// What the mixer benchmarks share: their sounds, and the baseline they are
// measured against, a plain loop that adds one period of already-decoded
// samples per sound with saturation.

const int kMixPeriodSamples = AV::kPeriodFrames * AV::kChannels;

// Stereo frames of a quiet noise, the same for the same seed: sums of many
// sounds only now and then reach the limits.
inline std::vector<Sint16> quietNoise(unsigned seed, int frames)
{
    std::vector<Sint16> v(static_cast<size_t>(frames) * AV::kChannels);
    unsigned x = seed * 2654435761u + 1;
    for (Sint16& s : v)
    {
        x = x * 1664525u + 1013904223u;
        s = static_cast<Sint16>(static_cast<int>((x >> 16) % 4001) - 2000);
    }
    return v;
}

// A 16-bit stereo PCM WAV file of the samples.
inline std::string wavFile(const std::vector<Sint16>& samples, Uint32 rate)
{
    auto put32 = [](std::string& s, Uint32 v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto put16 = [](std::string& s, Uint16 v) {
        s.push_back(static_cast<char>(v & 0xff));
        s.push_back(static_cast<char>(v >> 8));
    };
    const Uint32 bytes = static_cast<Uint32>(samples.size() * 2);
    std::string s = "RIFF";
    put32(s, 36 + bytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 2);
    put32(s, rate);
    put32(s, rate * 4);
    put16(s, 4);
    put16(s, 16);
    s += "data";
    put32(s, bytes);
    s.append(reinterpret_cast<const char*>(samples.data()), bytes);
    return s;
}

// The first period of each of `count` sounds of seeds 0, 1, ..., already
// decoded: what the plain loop adds.
inline std::vector<std::vector<Sint16>> decodedPeriods(int count)
{
    std::vector<std::vector<Sint16>> decoded;
    for (int i = 0; i < count; ++i)
        decoded.push_back(quietNoise(static_cast<unsigned>(i), AV::kPeriodFrames));
    return decoded;
}

// The baseline: clears the period and adds each decoded period to it with
// saturation.
inline void plainMix(std::vector<Sint16>& stream, const std::vector<std::vector<Sint16>>& decoded)
{
    std::memset(stream.data(), 0, stream.size() * 2);
    for (const std::vector<Sint16>& d : decoded)
    {
        const Sint16* src = d.data();
        Sint16* out = stream.data();
        for (int i = 0; i < kMixPeriodSamples; ++i)
        {
            int s = out[i] + src[i];
            out[i] = static_cast<Sint16>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
        }
    }
}

// Keeps each run's time per iteration, in nanoseconds, for the summary.
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime() *
                                            benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                            benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

#endif
