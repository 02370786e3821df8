// Frame cost of a scene of falling boxes on a plane at 640x480, split into
// physics, drawing and the rest of the frame, against a baseline that does
// the same work with ODE and OpenGL directly (same boxes, same contact
// parameters, same display-list drawing). The difference is the engine's own
// share: scene objects, the script handles, the Lua handler call, the pose
// lookups and GL error checks.
//
// The two are timed frame by frame side by side on the same workload (see
// BM_EngineAgainstBaseline) and summarised by medians over episodes, which
// keeps the share steady on a loaded machine.
//
// Needs an X display (run under Xvfb). Prints a summary with the ratios and
// the largest number of falling boxes whose frames stay inside 25 ms.

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "av/AV.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"

namespace
{

typedef std::chrono::steady_clock Clock;

const int kFrameSteps = 25;    // a 25 ms frame steps the world 25 times
const int kEpisodeFrames = 40; // one second of falling, then the scene restarts

struct Split
{
    double physics = 0, drawing = 0, rest = 0;
    int frames = 0;
    double worst = 0;
    double total() const { return physics + drawing + rest; }
};

// Position of box i: layers of 10 by 10 that land on each other.
void boxPlace(int i, float* p)
{
    int layer = i / 100, k = i % 100;
    p[0] = -5.4f + 1.2f * (k % 10);
    p[1] = 2.0f + 1.2f * (k / 10);
    p[2] = 0.6f + 1.1f * layer;
}

// ---------------------------------------------------------------------------
// The engine: one window and one Engine for the whole run.

AV* g_av = nullptr;

Engine& engine()
{
    static Engine* e = nullptr;
    if (e == nullptr)
    {
        g_av = new AV();
        if (!g_av->start(640, 480, false, false, 0))
        {
            std::fprintf(stderr, "no window\n");
            std::exit(1);
        }
        dInitODE();
        e = new Engine(VORLUNE_BUILD_DIR "/vorlune", *g_av);
        g_engine = e;
        // The benchmark runs the frame's steps itself to time each.
        e->setAutoPhysics(false);
        e->setAutoStartFrame(false);
        e->setAutoDrawObjects(false);
        e->setAutoEndFrame(false);
        lua_State* L = e->getLuaState();
        luaL_dostring(L, "function __vl_event_update() end");
    }
    return *e;
}

void engineScene(int n)
{
    Engine& e = engine();
    e.clearWorld();
    lua_State* L = e.getLuaState();
    std::string s = "vl._objects = {}\nvl.createPlane(0, 0, 1, 0)\n";
    for (int i = 0; i < n; i++)
    {
        float p[3];
        boxPlace(i, p);
        char line[160];
        std::snprintf(line, sizeof line,
                      "do local b = vl.createBox(1, 1, 1) b:setPosition(%g, %g, %g) "
                      "b:setColor(0.8, 0.5, 0.2) end\n",
                      p[0], p[1], p[2]);
        s += line;
    }
    luaL_dostring(L, s.c_str());
}

void engineFrame(Split& split)
{
    Engine& e = engine();
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kFrameSteps; i++)
        e.getWorld().step();
    Clock::time_point t1 = Clock::now();
    e.startFrame();
    e.drawObjects();
    glFinish();
    Clock::time_point t2 = Clock::now();
    // With its switches off, the frame is only the handler calls.
    e.update_event();
    e.endFrame();
    Clock::time_point t3 = Clock::now();
    split.physics += std::chrono::duration<double>(t1 - t0).count();
    split.drawing += std::chrono::duration<double>(t2 - t1).count();
    split.rest += std::chrono::duration<double>(t3 - t2).count();
    split.worst = std::max(split.worst, std::chrono::duration<double>(t3 - t0).count());
    split.frames++;
}

// ---------------------------------------------------------------------------
// The baseline: ODE and GL called directly with the same scene.

struct Baseline
{
    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    std::vector<dBodyID> bodies;
    std::vector<dGeomID> geoms;
    GLuint list = 0;
    GLuint plane_list = 0; // the floor, drawn like the engine draws a plane

    static void nearCallback(void* data, dGeomID o1, dGeomID o2)
    {
        Baseline* b = static_cast<Baseline*>(data);
        dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
        if (b1 == b2 || (b1 && b2 && dAreConnected(b1, b2)))
            return;
        dContact c[4];
        int n = dCollide(o1, o2, 4, &c[0].geom, sizeof(dContact));
        for (int i = 0; i < n; i++)
        {
            c[i].surface.mode = 0x331c;
            c[i].surface.mu = 0.5;
            c[i].surface.bounce = 0;
            c[i].surface.bounce_vel = 0;
            c[i].surface.soft_erp = 0.1;
            c[i].surface.soft_cfm = 0.01;
            c[i].surface.slip1 = 0;
            c[i].surface.slip2 = 0;
            dJointAttach(dJointCreateContact(b->world, b->contacts, &c[i]), b1, b2);
        }
    }

    void build(int n)
    {
        clear();
        world = dWorldCreate();
        dWorldSetAutoDisableFlag(world, 1);
        dWorldSetGravity(world, 0, 0, -9.81);
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        geoms.push_back(dCreatePlane(space, 0, 0, 1, 0));
        for (int i = 0; i < n; i++)
        {
            float p[3];
            boxPlace(i, p);
            dBodyID body = dBodyCreate(world);
            dMass m;
            dMassSetBox(&m, 1, 1, 1, 1);
            dBodySetMass(body, &m);
            dBodySetPosition(body, p[0], p[1], p[2]);
            dGeomID g = dCreateBox(space, 1, 1, 1);
            dGeomSetBody(g, body);
            bodies.push_back(body);
            geoms.push_back(g);
        }
        if (plane_list == 0)
        {
            plane_list = glGenLists(1);
            glNewList(plane_list, GL_COMPILE);
            glPushAttrib(GL_ENABLE_BIT);
            glDisable(GL_TEXTURE_2D);
            const GLfloat white[4] = {1, 1, 1, 1};
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
            glNormal3f(0, 0, 1);
            for (int i = 0; i < 10; i++)
            {
                glBegin(GL_QUAD_STRIP);
                float u = 100.0f * i - 500.0f;
                for (int k = 0; k <= 10; k++)
                {
                    float v = 100.0f * k - 500.0f;
                    glTexCoord2f(0, k);
                    glVertex3f(u, v, 0);
                    glTexCoord2f(1, k);
                    glVertex3f(u + 100, v, 0);
                }
                glEnd();
            }
            glPopAttrib();
            glEndList();
        }
        if (list == 0)
        {
            list = glGenLists(1);
            glNewList(list, GL_COMPILE);
            glPushAttrib(GL_ENABLE_BIT);
            glDisable(GL_TEXTURE_2D);
            const GLfloat colour[4] = {0.8f, 0.5f, 0.2f, 1};
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
            glBegin(GL_QUADS);
            const float n6[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            for (int f = 0; f < 6; f++)
            {
                glNormal3fv(n6[f]);
                // Four corners on the face; the exact winding does not matter for cost.
                for (int c = 0; c < 4; c++)
                {
                    float v[3];
                    int a = f / 2, u = (a + 1) % 3, w = (a + 2) % 3;
                    v[a] = n6[f][a] * 0.5f;
                    v[u] = (c == 1 || c == 2) ? 0.5f : -0.5f;
                    v[w] = (c >= 2) ? 0.5f : -0.5f;
                    glVertex3fv(v);
                }
            }
            glEnd();
            glPopAttrib();
            glEndList();
        }
    }

    void clear()
    {
        for (dGeomID g : geoms)
            dGeomDestroy(g);
        geoms.clear();
        bodies.clear();
        if (contacts)
            dJointGroupDestroy(contacts);
        if (space)
            dSpaceDestroy(space);
        if (world)
            dWorldDestroy(world);
        contacts = nullptr;
        space = nullptr;
        world = nullptr;
    }

    void frame(Split& split)
    {
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kFrameSteps; i++)
        {
            dSpaceCollide(space, this, nearCallback);
            dWorldQuickStep(world, 0.001);
            dJointGroupEmpty(contacts);
        }
        Clock::time_point t1 = Clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, -1, 0, 0, 0, 0, 0, 0, 1);
        glCallList(plane_list);
        for (dBodyID b : bodies)
        {
            const dReal* p = dBodyGetPosition(b);
            const dReal* R = dBodyGetRotation(b);
            GLfloat m[16] = {GLfloat(R[0]), GLfloat(R[4]), GLfloat(R[8]), 0,
                             GLfloat(R[1]), GLfloat(R[5]), GLfloat(R[9]), 0,
                             GLfloat(R[2]), GLfloat(R[6]), GLfloat(R[10]), 0,
                             GLfloat(p[0]), GLfloat(p[1]), GLfloat(p[2]), 1};
            glPushMatrix();
            glMultMatrixf(m);
            glCallList(list);
            glPopMatrix();
        }
        glFinish();
        Clock::time_point t2 = Clock::now();
        SDL_GL_SwapBuffers();
        Clock::time_point t3 = Clock::now();
        split.physics += std::chrono::duration<double>(t1 - t0).count();
        split.drawing += std::chrono::duration<double>(t2 - t1).count();
        split.rest += std::chrono::duration<double>(t3 - t2).count();
        split.worst = std::max(split.worst, std::chrono::duration<double>(t3 - t0).count());
        split.frames++;
    }
};

Baseline& baseline()
{
    static Baseline b;
    return b;
}

// Both scenes of one count, measured in pairs: every frame of the engine is
// timed right beside the baseline frame of the same frame number of the same
// episode, so both see the same machine load and the same stage of the fall.
// Which of the two goes first alternates from frame to frame. The share is
// taken per episode and the median over the episodes is reported, so a burst
// of load from elsewhere moves one episode, not the result.
//
// Small scenes have short frames whose time is mostly the GL driver's, with
// more scatter from the machine; they get more episodes for the same cost.
const int kWarmupEpisodes = 1;

int episodesFor(int n)
{
    if (benchSmokeRun())
        return 1;
    return n <= 10 ? 30 : n <= 100 ? 20 : 10;
}

struct Episode
{
    Split engine, baseline;
    // The engine's own share of this episode's frames.
    double share() const { return 1.0 - baseline.total() / engine.total(); }
};

struct Result
{
    std::vector<Episode> episodes;
    // The engine's share in each measured pair of frames.
    std::vector<double> frame_shares;
};

std::map<int, Result> g_results;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    double at = q * (v.size() - 1);
    size_t lo = static_cast<size_t>(at);
    size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (at - lo) * (v[hi] - v[lo]);
}

// The median over the episodes of one value per episode.
template <typename F>
double medianOf(const std::vector<Episode>& eps, F f)
{
    std::vector<double> v;
    for (const Episode& e : eps)
        v.push_back(f(e));
    return median(v);
}

// One iteration is one frame of each; the scenes restart every episode,
// untimed, with Lua's garbage of the last scene collected beforehand.
void BM_EngineAgainstBaseline(benchmark::State& state)
{
    int n = static_cast<int>(state.range(0));
    Engine& e = engine();
    Result result;
    Episode episode;
    int frame = 0;
    for (auto _ : state)
    {
        if (frame % kEpisodeFrames == 0)
        {
            state.PauseTiming();
            if (frame / kEpisodeFrames > kWarmupEpisodes)
                result.episodes.push_back(episode);
            episode = Episode();
            engineScene(n);
            baseline().build(n);
            lua_gc(e.getLuaState(), LUA_GCCOLLECT, 0);
            state.ResumeTiming();
        }
        double e0 = episode.engine.total(), b0 = episode.baseline.total();
        if (frame % 2 == 0)
        {
            engineFrame(episode.engine);
            baseline().frame(episode.baseline);
        }
        else
        {
            baseline().frame(episode.baseline);
            engineFrame(episode.engine);
        }
        if (frame >= kWarmupEpisodes * kEpisodeFrames)
        {
            double de = episode.engine.total() - e0, db = episode.baseline.total() - b0;
            result.frame_shares.push_back(1.0 - db / de);
        }
        ++frame;
    }
    result.episodes.push_back(episode);

    const std::vector<Episode>& eps = result.episodes;
    state.counters["engine_ms"] =
        medianOf(eps, [](const Episode& x) { return 1e3 * x.engine.total() / x.engine.frames; });
    state.counters["baseline_ms"] = medianOf(
        eps, [](const Episode& x) { return 1e3 * x.baseline.total() / x.baseline.frames; });
    state.counters["share_pct"] = 100.0 * medianOf(eps, [](const Episode& x) { return x.share(); });
    g_results[n] = result;
}

void registerFrames()
{
    for (int n : {10, 100, 500})
        benchmark::RegisterBenchmark(("EngineAgainstBaseline/" + std::to_string(n)).c_str(),
                                     BM_EngineAgainstBaseline)
            ->Arg(n)
            ->Iterations((kWarmupEpisodes + episodesFor(n)) * kEpisodeFrames)
            ->Unit(benchmark::kMillisecond);
}

// The frame time that 9 in 10 frames of an episode of n falling boxes stay
// within (a stray slow frame from elsewhere on the machine does not count),
// the median of three episodes (nor does a slow stretch of one episode).
double engineFrameP90(int n)
{
    std::vector<double> p90s;
    for (int episode = 0; episode < 3; episode++)
    {
        engineScene(n);
        lua_gc(engine().getLuaState(), LUA_GCCOLLECT, 0);
        std::vector<double> times;
        for (int f = 0; f < kEpisodeFrames; f++)
        {
            Split split;
            engineFrame(split);
            times.push_back(split.total());
        }
        std::sort(times.begin(), times.end());
        p90s.push_back(times[times.size() * 9 / 10]);
    }
    return median(p90s);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerFrames();
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nframe split, ms per frame (median over the episodes of %d frames)\n"
                "                                 physics  drawing     rest    total\n",
                kEpisodeFrames);
    for (const auto& kv : g_results)
    {
        const std::vector<Episode>& eps = kv.second.episodes;
        auto perFrame = [&](bool eng, double Split::*part) {
            return medianOf(eps, [&](const Episode& x) {
                const Split& s = eng ? x.engine : x.baseline;
                return 1e3 * s.*part / s.frames;
            });
        };
        auto total = [&](bool eng) {
            return medianOf(eps, [&](const Episode& x) {
                const Split& s = eng ? x.engine : x.baseline;
                return 1e3 * s.total() / s.frames;
            });
        };
        auto ratio = [&](double Split::*part) {
            return medianOf(eps, [&](const Episode& x) { return x.engine.*part / x.baseline.*part; });
        };
        std::printf("%4d boxes  engine              %8.3f %8.3f %8.3f %8.3f\n", kv.first,
                    perFrame(true, &Split::physics), perFrame(true, &Split::drawing),
                    perFrame(true, &Split::rest), total(true));
        std::printf("%4d boxes  ODE + GL baseline   %8.3f %8.3f %8.3f %8.3f\n", kv.first,
                    perFrame(false, &Split::physics), perFrame(false, &Split::drawing),
                    perFrame(false, &Split::rest), total(false));
        std::vector<double> shares;
        for (const Episode& x : eps)
            shares.push_back(x.share());
        double frame_ratio =
            medianOf(eps, [](const Episode& x) { return x.engine.total() / x.baseline.total(); });
        std::printf("%4d boxes  engine / baseline = %.3f (physics %.3f, drawing %.3f, rest %.3f), "
                    "engine's own share of the frame = %.1f%% (middle half of the %zu episodes "
                    "%.1f%% to %.1f%%; goal < 5%%)\n",
                    kv.first, frame_ratio, ratio(&Split::physics), ratio(&Split::drawing),
                    ratio(&Split::rest), 100.0 * median(shares), shares.size(),
                    100.0 * quantile(shares, 0.25),
                    100.0 * quantile(shares, 0.75));
        const std::vector<double>& fs = kv.second.frame_shares;
        std::printf("%4d boxes  median over the %zu pairs of frames: share %.1f%% (middle half "
                    "%.1f%% to %.1f%%)\n",
                    kv.first, fs.size(), 100.0 * median(fs), 100.0 * quantile(fs, 0.25),
                    100.0 * quantile(fs, 0.75));
    }

    if (!g_results.empty() && !benchSmokeRun())
    {
        baseline().clear();
        // Largest count whose frames stay inside 25 ms: grow, then bisect.
        int good = 0, bad = 0;
        for (int n = 250; n <= 16000; n *= 2)
        {
            if (engineFrameP90(n) <= 0.025)
                good = n;
            else
            {
                bad = n;
                break;
            }
        }
        while (bad != 0 && bad - good > 25)
        {
            int mid = (good + bad) / 2;
            if (engineFrameP90(mid) <= 0.025)
                good = mid;
            else
                bad = mid;
        }
        std::printf("largest number of falling boxes whose frames (9 in 10) stay within 25 ms: "
                    "%d\n",
                    good);
    }
    engine().clearWorld();
    baseline().clear();
    return 0;
}
