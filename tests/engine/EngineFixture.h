#ifndef VORLUNE_TESTS_ENGINE_ENGINEFIXTURE_H
#define VORLUNE_TESTS_ENGINE_ENGINEFIXTURE_H

#include <gtest/gtest.h>

#include <ode/ode.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "av/AV.h"
#include "engine/Engine.h"
#include "support/TestSupport.h"

using testsupport::writeFile;

// A real engine in a window, with the executable placed in a directory of
// the test's own so that its lib/ is under the test's control.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tmp = testsupport::makeTempDir();
        ASSERT_FALSE(m_tmp.empty());
        m_bin = m_tmp + "/bin";
        m_lib = m_bin + "/lib";
        m_game = m_tmp + "/game";
        mkdir(m_bin.c_str(), 0755);
        mkdir(m_lib.c_str(), 0755);
        mkdir(m_game.c_str(), 0755);
        // The font must be found for load to set up the script.
        std::string font = testsupport::buildDir() + "/lib/FreeSans.ttf";
        ASSERT_EQ(0, symlink(font.c_str(), (m_lib + "/FreeSans.ttf").c_str()));

        m_av = new AV();
        ASSERT_TRUE(m_av->start(160, 120, false, false, 0));
        dInitODE();
    }

    // AV is shut down before the process exits: left running, its audio and
    // timer threads race the exit-time teardown of the libraries.
    void TearDown() override
    {
        delete g_engine;
        g_engine = nullptr;
        dCloseODE();
        if (m_av != nullptr)
        {
            m_av->stop();
            delete m_av;
            m_av = nullptr;
        }
    }

    // Makes the engine with the executable path exe and loads script
    // (written first when it does not exist yet).
    Engine& loadEngine(const std::string& exe, const std::string& script)
    {
        if (!std::ifstream(script).good())
            writeFile(script, "x = 1\n");
        g_engine = new Engine(exe, *m_av);
        EXPECT_TRUE(g_engine->load(script.c_str()));
        return *g_engine;
    }

    Engine& standardEngine() { return loadEngine(m_bin + "/vorlune", m_game + "/game.lua"); }

    std::string m_tmp, m_bin, m_lib, m_game;
    AV* m_av = nullptr;
};

#endif
