#ifndef VORLUNE_BENCH_BENCHENGINE_H
#define VORLUNE_BENCH_BENCHENGINE_H

#include <ode/ode.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "av/AV.h"
#include "engine/Engine.h"

// The real engine of a benchmark that drives it through g_engine: a window
// of w x h under the display in DISPLAY, ODE, and the one Engine of the
// build's executable path, so that the font comes from the build's lib/.
// With a script path, that script is loaded as the game script. Ends the
// process when the window does not open or the script does not load.
class BenchEngine
{
public:
    BenchEngine(int w, int h, const std::string& script = std::string())
    {
        if (!m_av.start(w, h, false, false, 0))
        {
            std::fprintf(stderr, "no window\n");
            std::exit(1);
        }
        dInitODE();
        m_engine = new Engine(std::string(VORLUNE_BUILD_DIR) + "/vorlune", m_av);
        g_engine = m_engine;
        if (!script.empty() && !m_engine->load(script.c_str()))
        {
            std::fprintf(stderr, "%s did not load\n", script.c_str());
            std::exit(1);
        }
    }
    ~BenchEngine()
    {
        delete m_engine;
        g_engine = nullptr;
        m_av.stop();
        dCloseODE();
    }
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    Engine& engine() { return *m_engine; }

private:
    AV m_av;
    Engine* m_engine;
};

#endif
