// A HUD frame of 1000 filled rectangles, 100 circles and 100 lines of 20
// characters, drawn by a script through the vl functions, against the same
// GL and font calls issued straight from C++ (attribute pushes, matrices,
// vertices, the error checks' glGetError, BBox and Render; the font's size
// is set once, as the engine sets it only when it changes). Each iteration
// draws both, one after the other, each ended with glFinish so that the GL
// work is counted too; the ratio of their accumulated times is printed
// (goal: at most 1.15).
//
// Then the cost of one drawText from a script, for 20, 200 and 2000
// characters, and how it grows with the length (it should grow at most
// linearly: the cost per character should not rise).
//
// Last, getTextSize, and drawText of one HUD line over and over, called on
// the engine against the same font file called directly with its size set
// once (goal: at most 1.2 for each).
//
// The engine is real (a 640x480 window under the display in DISPLAY), since
// the vl functions reach it through g_engine.

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <FTGL/ftgl.h>
#include <GL/gl.h>
#include <lua.hpp>
#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "av/AV.h"
#include "engine/Engine.h"
#include "engine/EngineArc.h"
#include "engine/EngineText.h"

namespace
{

typedef std::chrono::steady_clock Clock;

const int kRects = 1000, kCircles = 100, kTexts = 100;
const int kW = 640, kH = 480;

// The script's frame; the positions and the texts are made once, so the
// loops time the calls, not the making of their arguments.
const char* const kScript = R"(
local rects, circles, texts = {}, {}, {}
for i = 1, 1000 do
  rects[i] = {(i * 37) % 640, (i * 91) % 480, 4 + i % 20, 3 + i % 15, (i * 7) % 360}
end
for i = 1, 100 do circles[i] = {(i * 53) % 640, (i * 29) % 480, 5 + i % 30} end
for i = 1, 100 do texts[i] = string.format("score %05d lives %03d", i * 37, i) end
function hud()
  local fillRect, drawCircle, drawText = vl.fillRect, vl.drawCircle, vl.drawText
  for i = 1, 1000 do
    local r = rects[i]
    fillRect(0.2, 0.6, 0.9, r[3], r[4], r[1], r[2], r[5])
  end
  for i = 1, 100 do
    local c = circles[i]
    drawCircle(1, 1, 0, c[1], c[2], c[3])
  end
  for i = 1, 100 do
    drawText(texts[i], 1, 1, 1, 14, (i * 61) % 600, (i * 43) % 460)
  end
end
function texts_of(n, length)
  local t = string.rep("abcdefghijklmnopqrst", length / 20)
  local drawText = vl.drawText
  for i = 1, n do drawText(t, 1, 1, 1, 12, 2, 100) end
end
)";

struct Hud
{
    struct Rect
    {
        float x, y, w, h, rot;
    };
    struct Circle
    {
        float x, y, r;
    };
    std::vector<Rect> rects;
    std::vector<Circle> circles;
    std::vector<std::string> texts;

    Hud()
    {
        for (int i = 1; i <= kRects; ++i)
            rects.push_back({static_cast<float>((i * 37) % 640), static_cast<float>((i * 91) % 480),
                             static_cast<float>(4 + i % 20), static_cast<float>(3 + i % 15),
                             static_cast<float>((i * 7) % 360)});
        for (int i = 1; i <= kCircles; ++i)
            circles.push_back({static_cast<float>((i * 53) % 640),
                               static_cast<float>((i * 29) % 480), static_cast<float>(5 + i % 30)});
        char buf[32];
        for (int i = 1; i <= kTexts; ++i)
        {
            std::snprintf(buf, sizeof buf, "score %05d lives %03d", i * 37, i);
            texts.push_back(buf);
        }
    }
};

// The baseline: the GL and font calls the engine makes for the same HUD,
// written out in C++; the font is at size 14 already. Without the box, the
// text is drawn as the font alone would, without the engine's check that it
// fits a texture.
void drawHudDirect(const Hud& hud, FTFont& font, bool withBox = true)
{
    for (const Hud::Rect& r : hud.rects)
    {
        glGetError();
        glPushAttrib(GL_ENABLE_BIT);
        glEnable(GL_POLYGON_SMOOTH);
        glPushMatrix();
        glTranslatef(r.x, r.y, 0);
        glRotatef(r.rot, 0, 0, 1);
        glBegin(GL_QUADS);
        glColor3f(0.2f, 0.6f, 0.9f);
        glVertex2f(-r.w / 2, -r.h / 2);
        glVertex2f(r.w / 2, -r.h / 2);
        glVertex2f(r.w / 2, r.h / 2);
        glVertex2f(-r.w / 2, r.h / 2);
        glEnd();
        glPopMatrix();
        glPopAttrib();
        glGetError();
    }
    for (const Hud::Circle& c : hud.circles)
    {
        ArcVertices arc;
        arc.plan(0, 360);
        glPushMatrix();
        glTranslatef(c.x, c.y, 0);
        glColor3f(1, 1, 0);
        glBegin(GL_LINE_STRIP);
        arc.forEach(c.r, [](float x, float y) { glVertex2f(x, y); });
        glEnd();
        glPopMatrix();
    }
    for (int i = 1; i <= kTexts; ++i)
    {
        const char* text = hud.texts[i - 1].c_str();
        glGetError();
        if (withBox)
            font.BBox(text, -1, FTPoint(), FTPoint());
        glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
        glPushMatrix();
        glTranslatef(static_cast<float>((i * 61) % 600), static_cast<float>((i * 43) % 460), 0);
        glColor3f(1, 1, 1);
        font.Render(text, -1, FTPoint(), FTPoint(), FTGL::RENDER_ALL);
        glPopMatrix();
        glPopAttrib();
        glGetError();
    }
}

// The overlay's projection, as the engine sets it for its handler.
void pixelProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1.01, 1.01);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
}

double callLua(lua_State* L, const char* function, int nargs = 0)
{
    lua_getglobal(L, function);
    lua_insert(L, -(nargs + 1));
    auto t0 = Clock::now();
    int status = lua_pcall(L, nargs, 0, 0);
    glFinish();
    auto t1 = Clock::now();
    if (status != 0)
    {
        std::fprintf(stderr, "%s failed: %s\n", function, lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

FTBufferFont* g_font = nullptr;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void BM_HudFrame(benchmark::State& state)
{
    lua_State* L = g_engine->getLuaState();
    Hud hud;
    pixelProjection();
    double vlTime = 0, directTime = 0, noBoxTime = 0;
    std::vector<double> ratios, noBoxRatios;
    bool vlFirst = true;
    auto direct = [&](bool withBox) {
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        auto t0 = Clock::now();
        drawHudDirect(hud, *g_font, withBox);
        glFinish();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto viaScript = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        return callLua(L, "hud");
    };
    for (auto _ : state)
    {
        // Taking turns at going first, so neither gains from the other.
        double a, b;
        if (vlFirst)
        {
            a = viaScript();
            b = direct(true);
        }
        else
        {
            b = direct(true);
            a = viaScript();
        }
        vlFirst = !vlFirst;
        double c = direct(false);
        noBoxTime += c;
        ratios.push_back(a / b);
        noBoxRatios.push_back(a / c);
        vlTime += a;
        directTime += b;
        state.SetIterationTime(a + b);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["vl_ms"] = vlTime / n * 1e3;
    state.counters["direct_ms"] = directTime / n * 1e3;
    // Medians of the frame-by-frame ratios: one frame that another process
    // slowed down does not move them.
    double ratio = median(ratios);
    state.counters["ratio"] = ratio;
    std::printf("HUD frame (1000 rects, 100 circles, 100 texts): vl %.2f ms, direct C++ %.2f ms "
                "(means); median ratio %.3f (goal <= 1.15)\n",
                vlTime / n * 1e3, directTime / n * 1e3, ratio);
    std::printf("  without the engine's fit check of each text (one BBox) in the direct frame: "
                "%.2f ms; median ratio against that %.3f\n",
                noBoxTime / n * 1e3, median(noBoxRatios));
}

std::map<int, double> g_text_us;

void BM_DrawText(benchmark::State& state)
{
    lua_State* L = g_engine->getLuaState();
    const int length = static_cast<int>(state.range(0));
    const int calls = length >= 2000 ? 5 : 20;
    pixelProjection();
    double total = 0;
    for (auto _ : state)
    {
        lua_pushinteger(L, calls);
        lua_pushinteger(L, length);
        double t = callLua(L, "texts_of", 2);
        total += t;
        state.SetIterationTime(t);
    }
    double us = total / (static_cast<double>(state.iterations()) * calls) * 1e6;
    g_text_us[length] = us;
    state.counters["us_per_call"] = us;
    std::printf("drawText of %d characters: %.1f us per call, %.3f us per character\n", length, us,
                us / length);
    if (length == 2000 && g_text_us.count(20) != 0)
    {
        double growth = us / g_text_us[20];
        std::printf("drawText 20 -> 2000 characters: cost x%.1f for x100 the length "
                    "(%s linear)\n",
                    growth, growth <= 100 * 1.1 ? "at most" : "MORE than");
    }
}

const char* const kHudLine = "score 01234 lives 005";
const int kHudSize = 14;

// Times one round of calls of each of the two, taking turns at going first
// so that neither gains from the other, and reports the median of the
// round-by-round ratios (one round that another process slowed down does
// not move it).
template <typename ViaEngine, typename Direct>
void engineAgainstDirect(benchmark::State& state, const char* what, ViaEngine viaEngine,
                         Direct direct)
{
    auto timed = [](auto f) {
        glFinish();
        auto t0 = Clock::now();
        f();
        glFinish();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double engineTime = 0, directTime = 0;
    std::vector<double> ratios;
    bool engineFirst = true;
    for (auto _ : state)
    {
        double a, b;
        if (engineFirst)
        {
            a = timed(viaEngine);
            b = timed(direct);
        }
        else
        {
            b = timed(direct);
            a = timed(viaEngine);
        }
        engineFirst = !engineFirst;
        ratios.push_back(a / b);
        engineTime += a;
        directTime += b;
        state.SetIterationTime(a + b);
    }
    const double calls = static_cast<double>(state.iterations()) * state.range(0);
    double ratio = median(ratios);
    state.counters["engine_us"] = engineTime / calls * 1e6;
    state.counters["direct_us"] = directTime / calls * 1e6;
    state.counters["ratio"] = ratio;
    std::printf("%s: engine %.2f us, FTGL directly %.2f us per call (means); median ratio %.3f "
                "(goal <= 1.2)\n",
                what, engineTime / calls * 1e6, directTime / calls * 1e6, ratio);
}

void BM_TextSize(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    float w = 0, h = 0;
    engineAgainstDirect(
        state, "getTextSize of a HUD line",
        [&] {
            for (int i = 0; i < calls; ++i)
            {
                g_engine->getTextSize(kHudLine, kHudSize, &w, &h);
                benchmark::DoNotOptimize(w);
            }
        },
        [&] {
            for (int i = 0; i < calls; ++i)
            {
                FTBBox box = g_font->BBox(kHudLine, -1, FTPoint(), FTPoint());
                w = box.Upper().Xf() - box.Lower().Xf();
                h = box.Upper().Yf() - box.Lower().Yf();
                benchmark::DoNotOptimize(w);
            }
        });
}

// The direct draw sets the state that the font's textured quads need, as
// any caller of the font must; the engine adds its error checks and the
// check that the text fits a texture.
void BM_DrawRepeatedText(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    pixelProjection();
    engineAgainstDirect(
        state, "drawText of one HUD line again and again",
        [&] {
            for (int i = 0; i < calls; ++i)
                g_engine->drawText(kHudLine, 1, 1, 1, kHudSize, static_cast<float>(i % 40) * 10,
                                   static_cast<float>(i % 30) * 15);
        },
        [&] {
            for (int i = 0; i < calls; ++i)
            {
                glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
                glEnable(GL_TEXTURE_2D);
                glDisable(GL_LIGHTING);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
                glPushMatrix();
                glTranslatef(static_cast<float>(i % 40) * 10, static_cast<float>(i % 30) * 15, 0);
                glColor3f(1, 1, 1);
                g_font->Render(kHudLine, -1, FTPoint(), FTPoint(), FTGL::RENDER_ALL);
                glPopMatrix();
                glPopAttrib();
            }
        });
}

// Fixed iteration counts: each case runs once, a few seconds in all.
BENCHMARK(BM_HudFrame)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawText)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextSize)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(benchSmokeRun() ? 2 : 1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawRepeatedText)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(benchSmokeRun() ? 2 : 100)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string script = std::string(VORLUNE_BUILD_DIR) + "/bench/overlay_hud.lua";
    if (FILE* f = std::fopen(script.c_str(), "w"))
    {
        std::fputs(kScript, f);
        std::fclose(f);
    }
    {
        // The game's directory is bench/; the font comes from lib/ beside the executable.
        BenchEngine engine(kW, kH, script);
        // The baseline's own font, the same file the engine found.
        g_font = new FTBufferFont((std::string(VORLUNE_BUILD_DIR) + "/lib/FreeSans.ttf").c_str());
        g_font->FaceSize(kHudSize, 72);

        benchmark::RunSpecifiedBenchmarks();

        delete g_font;
    }
    benchmark::Shutdown();
    std::remove(script.c_str());
    return 0;
}
