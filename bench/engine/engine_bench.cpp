// Runs the built vorlune on tiny games and compares it with a baseline in
// the same run:
//   frame interval: the engine's mean frame interval against a plain SDL
//     timer that returns its interval each time (the naive way to get 25 ms);
//   idle CPU: the engine's CPU share over 5 s of an idle game against the
//     same idle game in LOVE 11 (Debian's `love`);
//   start-up: process start to the first frame, against `love`.
// Needs DISPLAY (an X server such as Xvfb); scripts/bench.sh provides one.

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <SDL.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

const int kFrames = 200;
const int kWarmupFrames = 10;
// How long each idle measurement lasts.
const double kIdleSeconds = benchSmokeRun() ? 0.5 : 5.0;

// The other engine is a baseline of this benchmark only; scripts/bench.sh
// installs it, the test set-up does not.
bool haveLove()
{
    return std::system("command -v love >/dev/null 2>&1") == 0;
}

double nowSec()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A folder for one case's scripts, removed with all it holds when the case
// ends, so that runs leave nothing behind.
class TempDir
{
public:
    TempDir()
    {
        char tmpl[] = "/tmp/vorlune-bench-XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            m_path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string vorlune()
{
    const char* e = std::getenv("VORLUNE_BUILD_DIR");
    return std::string(e ? e : VORLUNE_BUILD_DIR) + "/vorlune";
}

// A child process whose standard output is read through a pipe.
struct Child
{
    pid_t pid = -1;
    int out = -1;
    std::string text;

    bool start(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0)
        {
            dup2(fds[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0)
                dup2(devnull, 2);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        return pid > 0;
    }

    // Reads until the output holds marker; false at the end of output or timeout.
    bool readUntil(const std::string& marker, double timeoutSec = 30)
    {
        double deadline = nowSec() + timeoutSec;
        while (text.find(marker) == std::string::npos)
        {
            double left = deadline - nowSec();
            if (left <= 0)
                return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0)
                continue;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0)
                return false;
            text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    // Waits for the end and returns the CPU seconds the child used in all.
    double finish()
    {
        readUntil("\x01never", 30);
        int status = 0;
        rusage ru;
        std::memset(&ru, 0, sizeof ru);
        if (wait4(pid, &status, 0, &ru) != pid)
            return -1;
        close(out);
        return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec +
               ru.ru_stime.tv_usec * 1e-6;
    }
};

// CPU seconds used so far by a running process: the sum over its threads
// of the scheduler's run time, which counts in nanoseconds rather than in
// the 10 ms ticks of the process's own statistics.
double processCpu(pid_t pid)
{
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (tasks == nullptr)
        return -1;
    double ns = 0;
    while (dirent* t = readdir(tasks))
    {
        if (t->d_name[0] == '.')
            continue;
        std::ifstream f(dir + "/" + t->d_name + "/schedstat");
        double run = 0;
        if (f >> run)
            ns += run;
    }
    closedir(tasks);
    return ns * 1e-9;
}

// The baseline's window: 800x600 without multisampling.
std::vector<std::string> engineArgs(const std::string& script)
{
    return {vorlune(), "-f", "-g", "-w800", "-h600", "-s0", script};
}

// Makes a LOVE game in dir with the given main.lua and a window of the same
// size.
void writeLoveGame(const std::string& dir, const std::string& mainLua)
{
    writeFile(dir + "/conf.lua",
              "function love.conf(t)\n"
              "  t.window.width = 800\n"
              "  t.window.height = 600\n"
              "  t.window.title = 'baseline'\n"
              "end\n");
    writeFile(dir + "/main.lua", mainLua);
}

std::map<std::string, double> g_results;

// ---------------------------------------------------------------------------
// Frame interval

void BM_FrameIntervalEngine(benchmark::State& state)
{
    TempDir tmp;
    const std::string& dir = tmp.path();
    std::string script = dir + "/idle.lua";
    // The first frames compile the driver's shaders; timing starts after them.
    writeFile(script, "n = 0\n"
                      "function update_event()\n"
                      "  n = n + 1\n"
                      "  if n == " + std::to_string(kWarmupFrames) + " then t0 = vl.elapsedTime() end\n"
                      "  if n == " + std::to_string(kWarmupFrames + kFrames) + " then\n"
                      "    vl.println('mean ', (vl.elapsedTime() - t0) / " +
                          std::to_string(kFrames) + ")\n"
                      "    vl.exit()\n"
                      "  end\n"
                      "end\n");
    double sum = 0;
    int runs = 0;
    for (auto _ : state)
    {
        Child c;
        // A small window: this measures the timer's pacing, not the software
        // GL driver's fill rate.
        if (!c.start({vorlune(), "-f", "-g", "-w320", "-h240", "-s0", script}) ||
            !c.readUntil("\n", 60))
        {
            state.SkipWithError("vorlune did not run");
            return;
        }
        c.readUntil("mean ", 60);
        c.readUntil("\n", 60);
        c.finish();
        std::string::size_type p = c.text.find("mean ");
        double mean = p == std::string::npos ? 0 : std::atof(c.text.c_str() + p + 5);
        state.SetIterationTime(mean / 1000.0);
        sum += mean;
        ++runs;
    }
    double mean = sum / runs;
    state.counters["mean_ms"] = mean;
    g_results["frame_engine"] = mean;
}

struct PlainTimer
{
    static Uint32 tick(Uint32 interval, void*)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
        return interval;
    }
};

void BM_FrameIntervalPlainTimer(benchmark::State& state)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0 ||
        SDL_SetVideoMode(160, 120, 0, SDL_OPENGL) == nullptr)
    {
        state.SkipWithError("no SDL window");
        return;
    }
    double sum = 0;
    int runs = 0;
    for (auto _ : state)
    {
        SDL_TimerID id = SDL_AddTimer(25, PlainTimer::tick, nullptr);
        int n = 0;
        Uint32 t0 = 0;
        SDL_Event e;
        while (n < kWarmupFrames + kFrames && SDL_WaitEvent(&e))
        {
            if (e.type != SDL_USEREVENT)
                continue;
            ++n;
            if (n == kWarmupFrames)
                t0 = SDL_GetTicks();
        }
        double mean = (SDL_GetTicks() - t0) / static_cast<double>(kFrames);
        SDL_RemoveTimer(id);
        while (SDL_PollEvent(&e))
        {
        }
        state.SetIterationTime(mean / 1000.0);
        sum += mean;
        ++runs;
    }
    SDL_Quit();
    double mean = sum / runs;
    state.counters["mean_ms"] = mean;
    g_results["frame_plain"] = mean;
}

// ---------------------------------------------------------------------------
// Idle CPU over 5 s, measured from the first frame to the last one: the
// games print "start" and "stop" there, so neither start-up nor the
// shutdown after the exit request (closing the window, unloading the GL
// driver) counts as idle time, just as the bare loop below measures only
// its loop.

double idleShare(Child& c)
{
    if (!c.readUntil("start\n", 60))
        return -1;
    double cpu0 = processCpu(c.pid);
    double t0 = nowSec();
    if (!c.readUntil("stop\n", 60))
        return -1;
    double cpu1 = processCpu(c.pid);
    double wall = nowSec() - t0;
    c.finish();
    return (cpu1 - cpu0) / wall;
}

void idleCpuBenchmark(benchmark::State& state, const std::string& setup, const char* key)
{
    TempDir tmp;
    const std::string& dir = tmp.path();
    std::string script = dir + "/idle.lua";
    writeFile(script, setup +
                          "function update_event()\n"
                          "  if not t0 then t0 = vl.elapsedTime() vl.println('start') end\n"
                          "  if vl.elapsedTime() - t0 >= " +
                          std::to_string(static_cast<int>(kIdleSeconds * 1000)) +
                          " then vl.println('stop') vl.exit() end\n"
                          "end\n");
    double share = 0;
    for (auto _ : state)
    {
        Child c;
        c.start(engineArgs(script));
        share = idleShare(c);
        state.SetIterationTime(kIdleSeconds);
    }
    state.counters["cpu_share"] = share;
    g_results[key] = share;
}

// The whole frame: physics, clear, camera, swap (the swap and clear are the
// software GL driver's work under Xvfb).
void BM_IdleCpuEngine(benchmark::State& state)
{
    idleCpuBenchmark(state, "", "cpu_engine");
}

// The loop and the handler calls alone: every switchable frame step off.
void BM_IdleCpuEngineLoopOnly(benchmark::State& state)
{
    idleCpuBenchmark(state,
                     "vl.setAutoPhysics(false) vl.setAutoStartFrame(false)\n"
                     "vl.setAutoDrawObjects(false) vl.setAutoEndFrame(false)\n",
                     "cpu_engine_loop");
}

double selfCpu()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec +
           ru.ru_stime.tv_usec * 1e-6;
}

// The floor under the loop: a bare SDL program that waits for the events of
// a 25 ms timer in the same way, with nothing else to do.
void BM_IdleCpuBareSdlLoop(benchmark::State& state)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0 ||
        SDL_SetVideoMode(320, 240, 0, SDL_OPENGL) == nullptr)
    {
        state.SkipWithError("no SDL window");
        return;
    }
    double share = 0;
    for (auto _ : state)
    {
        SDL_TimerID id = SDL_AddTimer(25, PlainTimer::tick, nullptr);
        double cpu0 = selfCpu();
        double t0 = nowSec();
        SDL_Event e;
        while (nowSec() - t0 < kIdleSeconds && SDL_WaitEvent(&e))
        {
        }
        share = (selfCpu() - cpu0) / (nowSec() - t0);
        SDL_RemoveTimer(id);
        state.SetIterationTime(kIdleSeconds);
    }
    SDL_Quit();
    state.counters["cpu_share"] = share;
    g_results["cpu_bare"] = share;
}

void BM_IdleCpuLove(benchmark::State& state)
{
    TempDir tmp;
    const std::string& dir = tmp.path();
    writeLoveGame(dir, "function love.update(dt)\n"
                       "  if not t0 then t0 = love.timer.getTime() print('start') io.stdout:flush() end\n"
                       "  if love.timer.getTime() - t0 >= " +
                           std::to_string(kIdleSeconds) +
                           " then print('stop') io.stdout:flush() love.event.quit() end\n"
                           "end\n");
    double share = 0;
    if (!haveLove())
    {
        state.SkipWithError("love is not installed");
        return;
    }
    for (auto _ : state)
    {
        Child c;
        c.start({"love", dir});
        share = idleShare(c);
        state.SetIterationTime(kIdleSeconds);
    }
    state.counters["cpu_share"] = share;
    g_results["cpu_love"] = share;
}

// ---------------------------------------------------------------------------
// Start-up: process start to the first frame.

double timeToFirstFrame(const std::vector<std::string>& argv)
{
    Child c;
    double t0 = nowSec();
    if (!c.start(argv) || !c.readUntil("frame\n", 60))
    {
        c.finish();
        return -1;
    }
    double t = nowSec() - t0;
    c.finish();
    return t;
}

void startupBenchmark(benchmark::State& state, const std::vector<std::string>& argv,
                      const char* key)
{
    std::vector<double> times;
    for (auto _ : state)
    {
        double t = timeToFirstFrame(argv);
        if (t < 0)
        {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(t);
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    state.counters["median_ms"] = median * 1000;
    g_results[key] = median;
}

void BM_StartupEngine(benchmark::State& state)
{
    TempDir tmp;
    const std::string& dir = tmp.path();
    std::string script = dir + "/quit.lua";
    writeFile(script, "function update_event() vl.println('frame') vl.exit() end\n");
    startupBenchmark(state, engineArgs(script), "startup_engine");
}

// With the engine's default multisampling (level 4), which the software GL
// driver pays for at start-up.
void BM_StartupEngineMultisample(benchmark::State& state)
{
    TempDir tmp;
    const std::string& dir = tmp.path();
    std::string script = dir + "/quit.lua";
    writeFile(script, "function update_event() vl.println('frame') vl.exit() end\n");
    std::vector<std::string> args = engineArgs(script);
    args.erase(args.end() - 2); // drop -s0
    startupBenchmark(state, args, "startup_engine_s4");
}

void BM_StartupLove(benchmark::State& state)
{
    if (!haveLove())
    {
        state.SkipWithError("love is not installed");
        return;
    }
    TempDir tmp;
    const std::string& dir = tmp.path();
    writeLoveGame(dir,
                  "function love.update(dt) print('frame') io.stdout:flush() love.event.quit() end\n");
    startupBenchmark(state, {"love", dir}, "startup_love");
}

} // namespace

BENCHMARK(BM_FrameIntervalEngine)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameIntervalPlainTimer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpuEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpuEngineLoopOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpuBareSdlLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpuLove)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StartupEngine)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupEngineMultisample)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupLove)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto has = [](const char* k) { return g_results.count(k) != 0; };
    if (has("frame_engine") && has("frame_plain"))
        std::printf("frame interval: engine %.2f ms, plain timer %.2f ms, ratio %.3f "
                    "(goal: engine 25.0 +- 0.5 ms)\n",
                    g_results["frame_engine"], g_results["frame_plain"],
                    g_results["frame_engine"] / g_results["frame_plain"]);
    if (has("cpu_engine") && has("cpu_love"))
        std::printf("idle CPU over %.0f s: engine %.2f%% of a core, love %.2f%%, ratio %.3f\n",
                    kIdleSeconds, g_results["cpu_engine"] * 100, g_results["cpu_love"] * 100,
                    g_results["cpu_love"] > 0 ? g_results["cpu_engine"] / g_results["cpu_love"]
                                              : 0.0);
    if (has("cpu_engine_loop") && has("cpu_bare"))
        std::printf("idle CPU of the loop alone (frame steps off): %.2f%% of a core, a bare SDL "
                    "event loop %.2f%%, ratio %.3f (goal: under 2%%)\n",
                    g_results["cpu_engine_loop"] * 100, g_results["cpu_bare"] * 100,
                    g_results["cpu_bare"] > 0
                        ? g_results["cpu_engine_loop"] / g_results["cpu_bare"]
                        : 0.0);
    if (has("startup_engine") && has("startup_love"))
        std::printf("start-up to first frame (median): engine %.1f ms, love %.1f ms, ratio %.3f "
                    "(goal: at most 1.0)\n",
                    g_results["startup_engine"] * 1000, g_results["startup_love"] * 1000,
                    g_results["startup_engine"] / g_results["startup_love"]);
    if (has("startup_engine_s4") && has("startup_love"))
        std::printf("start-up with the default multisampling (-s4): engine %.1f ms, ratio %.3f\n",
                    g_results["startup_engine_s4"] * 1000,
                    g_results["startup_engine_s4"] / g_results["startup_love"]);
    return 0;
}
