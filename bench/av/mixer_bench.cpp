// One mixer period (4096 frames) with 1, 8 and 32 playing WAV sounds, against
// a plain loop that adds the same amount of already-decoded samples with
// saturation. Prints the cost of the whole pass (decoding included) as a
// fraction of the period's duration, and the ratio of the mixer's own mixing
// loop (on the same decoded buffers, full and half volume) to the plain loop,
// all from this run. The same with sounds of 1000 frames looped without end,
// so that every period restarts each of them four times or so: a restart
// opens a new decoder on the mixer's thread.
#include <benchmark/benchmark.h>

#include "MixBench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "av/AV.h"

namespace
{

const int kFrames = AV::kPeriodFrames;
const int kSamples = kFrames * AV::kChannels;
const double kPeriodNs = 1e9 * kFrames / AV::kFrequency; // 92.9 ms
const int kSoundFrames = 2 * AV::kFrequency;              // 2 s per sound
const int kShortFrames = 1000;                             // restarted within every period

class MemoryLoader : public FileLoader
{
public:
    explicit MemoryLoader(const std::string& bytes) : m_bytes(bytes) {}
    int getSize(const Path&) override { return static_cast<int>(m_bytes.size()); }
    Buffer load(const Path&) override
    {
        Buffer b(static_cast<int>(m_bytes.size()));
        std::memcpy(b.data, m_bytes.data(), m_bytes.size());
        return b;
    }

private:
    std::string m_bytes;
};

AV* g_av = nullptr;

// range(0) sounds; range(1) 1 for the short ones that restart in every period.
void BM_Mixer(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int frames = state.range(1) != 0 ? kShortFrames : kSoundFrames;
    std::vector<refptr<AV::Sound>> sounds;
    for (int i = 0; i < count; ++i)
    {
        MemoryLoader loader(wavFile(quietNoise(static_cast<unsigned>(i), frames), 44100));
        refptr<AV::Sound> s = g_av->createSound();
        if (!s->load(loader, FileLoader::Path("", "bench.wav")))
        {
            state.SkipWithError("sound did not load");
            return;
        }
        s->loop(AV::Sound::kEndless);
        sounds.push_back(s);
    }
    std::vector<Sint16> stream(kSamples);
    for (auto _ : state)
    {
        g_av->playCallback(reinterpret_cast<Uint8*>(stream.data()), AV::kMixBufferSize);
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
    for (refptr<AV::Sound>& s : sounds)
        s->stop();
}

// The baseline, on the first period of each of count sounds.
void BM_PlainLoop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::vector<Sint16>> decoded = decodedPeriods(count);
    std::vector<Sint16> stream(kSamples);
    for (auto _ : state)
    {
        plainMix(stream, decoded);
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
}

// The mixer's own mixing step on the buffers the plain loop adds; range(1)
// is the volume in percent.
void BM_MixLoop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const double volume = static_cast<double>(state.range(1)) / 100.0;
    const std::vector<std::vector<Sint16>> decoded = decodedPeriods(count);
    std::vector<Sint16> stream(kSamples);
    for (auto _ : state)
    {
        std::memset(stream.data(), 0, stream.size() * 2);
        for (const std::vector<Sint16>& d : decoded)
            AV::mixSamples(stream.data(), d.data(), kSamples, volume);
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Mixer)->Args({1, 0})->Args({8, 0})->Args({32, 0})->Args({1, 1})->Args({8, 1})->Args({32, 1});
BENCHMARK(BM_PlainLoop)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_MixLoop)->Args({1, 100})->Args({8, 100})->Args({32, 100})->Args({1, 50})->Args({8, 50})->Args({32, 50});

} // namespace

int main(int argc, char** argv)
{
    // No window is needed; keep the device's own thread out of the way by
    // holding SDL's audio lock for the whole run.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<AV> av(new AV());
    g_av = av.get();
    SDL_LockAudio();

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nOne period of %d frames lasts %.1f ms.\n", kFrames, kPeriodNs / 1e6);
    std::printf("%-8s %12s %12s %14s %12s %12s %12s\n", "sounds", "pass us", "plain us",
                "of period", "pass/plain", "loop/plain", "loop50/plain");
    bool ok = true;
    for (int n : {1, 8, 32})
    {
        const std::string m = "BM_Mixer/" + std::to_string(n) + "/0";
        const std::string p = "BM_PlainLoop/" + std::to_string(n);
        const std::string l = "BM_MixLoop/" + std::to_string(n) + "/100";
        const std::string h = "BM_MixLoop/" + std::to_string(n) + "/50";
        if (!collector.times.count(m) || !collector.times.count(p) || !collector.times.count(l) ||
            !collector.times.count(h))
            continue;
        const double mt = collector.times[m];
        const double pt = collector.times[p];
        const double fraction = mt / kPeriodNs;
        const double loopRatio = collector.times[l] / pt;
        std::printf("%-8d %12.2f %12.2f %13.4f%% %12.2f %12.2f %12.2f\n", n, mt / 1e3, pt / 1e3,
                    100 * fraction, mt / pt, loopRatio, collector.times[h] / pt);
        if (n == 32 && fraction >= 0.01)
            ok = false;
        if (loopRatio > 1.5)
            ok = false;
    }
    std::printf("\nSounds of %d frames looped, each restarted on a new decoder about %d times a period:\n",
                kShortFrames, kFrames / kShortFrames);
    std::printf("%-8s %12s %14s\n", "sounds", "pass us", "of period");
    for (int n : {1, 8, 32})
    {
        const std::string r = "BM_Mixer/" + std::to_string(n) + "/1";
        if (!collector.times.count(r))
            continue;
        const double fraction = collector.times[r] / kPeriodNs;
        std::printf("%-8d %12.2f %13.4f%%\n", n, collector.times[r] / 1e3, 100 * fraction);
        if (n == 32 && fraction >= 0.01)
            ok = false;
    }
    std::printf("Goals (32 sounds, playing through or restarting, under 1%% of the period; the mixing loop "
                "at full volume within 1.5x the plain loop): %s\n",
                ok ? "met" : "NOT met");

    SDL_UnlockAudio();
    av.reset();
    benchmark::Shutdown();
    return 0;
}
