// 300 clones of a model template whose material names a 512x512 texture,
// drawn frame by frame, against the same scene whose script loaded the
// texture itself before it loaded the template. The template is loaded with
// {reference = true} and never drawn, as games do for objects they clone.
// Both scenes draw the same geometry with the same texture binds, so the
// ratio of their frame times (median of frame-by-frame ratios) should be
// about 1 (goal: at most 1.05); a texture that reached the model's display
// list as an upload instead of a bind makes every call of the list upload
// the image again.
//
// Needs an X display (run under Xvfb).

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <GL/gl.h>
#include <SDL.h>
#include <lua.hpp>
#include <ode/ode.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "av/AV.h"
#include "engine/Engine.h"

namespace
{

typedef std::chrono::steady_clock Clock;

const int kW = 640, kH = 480;
const int kClones = 300;
const int kImage = 512;

// A unit cube with texture coordinates on every face.
const char* const kCube = "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
                          "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                          "usemtl skin\n"
                          "f 1/1 2/2 6/3 5/4\nf 2/1 3/2 7/3 6/4\nf 3/1 4/2 8/3 7/4\n"
                          "f 4/1 1/2 5/3 8/4\nf 5/1 6/2 7/3 8/4\nf 4/1 3/2 2/3 1/4\n";

// Clones in a grid in front of the camera; the group starts hidden.
const char* const kScript = R"(
vl.setCamera(0, -30, 10, 0, 0, 0, 0, 0, 1)
groups = {}
function make(name, texture_first)
  if texture_first then vl.loadTexture(name .. ".bmp") end
  local template = vl.loadModel(name, {reference = true, static = true})
  local group = {}
  for i = 0, 299 do
    local c = template:clone()
    c:setPosition((i % 20) - 9.5, math.floor(i / 20) * 1.2 - 8, 0)
    c:setVisible(false)
    group[#group + 1] = c
  end
  groups[name] = group
end
function show(name, visible)
  for _, c in ipairs(groups[name]) do c:setVisible(visible) end
end
)";

void writeImage(const std::string& path)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, kImage, kImage, 32, 0x000000ff, 0x0000ff00,
                                          0x00ff0000, 0xff000000);
    Uint32* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < kImage; ++y)
        for (int x = 0; x < kImage; ++x)
            px[y * (s->pitch / 4) + x] = 0xff000000u | static_cast<Uint32>(((x ^ y) & 0xff) << 8) |
                                          static_cast<Uint32>(x & 0xff);
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

// One model of its own name with a library and an image of its own, so the
// two scenes share nothing in the texture cache.
void writeModel(const std::string& dir, const std::string& name)
{
    std::ofstream(dir + "/" + name + ".obj") << "mtllib " << name << ".mtl\n" << kCube;
    std::ofstream(dir + "/" + name + ".mtl") << "newmtl skin\nKd 1 1 1\nmap_Kd " << name << ".bmp\n";
    writeImage(dir + "/" + name + ".bmp");
}

bool runLua(lua_State* L, const std::string& chunk)
{
    if (luaL_dostring(L, chunk.c_str()) != 0)
    {
        std::fprintf(stderr, "%s: %s\n", chunk.c_str(), lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

double frameOf(Engine& e, lua_State* L, const char* group)
{
    runLua(L, std::string("show('") + group + "', true)");
    glFinish();
    Clock::time_point t0 = Clock::now();
    e.startFrame();
    e.drawObjects();
    glFinish();
    double t = std::chrono::duration<double>(Clock::now() - t0).count();
    runLua(L, std::string("show('") + group + "', false)");
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void BM_TemplateTextureAgainstScriptLoaded(benchmark::State& state)
{
    Engine& e = *g_engine;
    lua_State* L = e.getLuaState();
    std::vector<double> ratios;
    double templateTime = 0, scriptTime = 0;
    bool templateFirst = true;
    for (auto _ : state)
    {
        // Taking turns at going first, so neither gains from the other.
        double a, b;
        if (templateFirst)
        {
            a = frameOf(e, L, "from_template");
            b = frameOf(e, L, "from_script");
        }
        else
        {
            b = frameOf(e, L, "from_script");
            a = frameOf(e, L, "from_template");
        }
        templateFirst = !templateFirst;
        ratios.push_back(a / b);
        templateTime += a;
        scriptTime += b;
        state.SetIterationTime(a + b);
    }
    double n = static_cast<double>(state.iterations());
    double ratio = median(ratios);
    state.counters["template_ms"] = templateTime / n * 1e3;
    state.counters["script_ms"] = scriptTime / n * 1e3;
    state.counters["ratio"] = ratio;
    std::printf("%d clones, %dx%d texture: texture from the template %.2f ms, loaded by the script "
                "first %.2f ms per frame (means); median ratio %.3f (goal <= 1.05)\n",
                kClones, kImage, kImage, templateTime / n * 1e3, scriptTime / n * 1e3, ratio);
}

BENCHMARK(BM_TemplateTextureAgainstScriptLoaded)
    ->UseManualTime()
    ->Iterations(benchSmokeRun() ? 2 : 60)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char dirTemplate[] = "/tmp/vorlune-template-bench-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr)
        return 1;
    const std::string dir = dirTemplate;
    writeModel(dir, "from_template");
    writeModel(dir, "from_script");
    const std::string script = dir + "/main.lua";
    std::ofstream(script) << kScript;
    {
        BenchEngine engine(kW, kH, script);
        lua_State* L = engine.engine().getLuaState();
        if (!runLua(L, "make('from_template', false)") || !runLua(L, "make('from_script', true)"))
            return 1;
        // Each scene's first frame is not timed.
        frameOf(engine.engine(), L, "from_template");
        frameOf(engine.engine(), L, "from_script");

        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    for (const char* f : {"from_template.obj", "from_template.mtl", "from_template.bmp", "from_script.obj",
                          "from_script.mtl", "from_script.bmp", "main.lua"})
        std::remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
    return 0;
}
