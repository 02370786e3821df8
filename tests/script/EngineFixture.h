#ifndef VORLUNE_TESTS_SCRIPT_ENGINEFIXTURE_H
#define VORLUNE_TESTS_SCRIPT_ENGINEFIXTURE_H

#include <gtest/gtest.h>
#include <lua.hpp>
#include <ode/ode.h>

#include <string>

#include "support/TestSupport.h"
#include "av/AV.h"
#include "engine/Engine.h"

// A real engine in the test process: the window (320x240, not full screen),
// ODE and one Engine published in g_engine, with a game script written to a
// fresh directory. The test drives frames itself with update_event, so
// nothing here depends on the frame timer.
class EngineFixture : public ::testing::Test
{
protected:
    static const int kWidth = 320;
    static const int kHeight = 240;

    // Whether the window grabs the input (and so hides the cursor).
    virtual bool grabInput() const { return false; }

    void SetUp() override
    {
        m_dir = testsupport::makeTempDir();
        m_av = new AV();
        ASSERT_TRUE(m_av->start(kWidth, kHeight, false, grabInput(), 0));
        dInitODE();
        m_ode = true;
    }

    void TearDown() override
    {
        delete m_engine;
        g_engine = nullptr;
        if (m_ode)
            dCloseODE();
        if (m_av != nullptr)
        {
            m_av->stop();
            delete m_av;
        }
    }

    // Constructs the engine and loads the script; true when its top level ran.
    bool load(const std::string& script)
    {
        std::string path = m_dir + "/game.lua";
        testsupport::writeFile(path, script);
        m_engine = new Engine(testsupport::buildDir() + "/vorlune", *m_av);
        g_engine = m_engine;
        return m_engine->load(path.c_str());
    }

    // Runs more script in the engine's state, as a handler would.
    void lua(const std::string& code)
    {
        lua_State* L = m_engine->getLuaState();
        ASSERT_EQ(0, luaL_loadstring(L, code.c_str())) << code;
        int status = lua_pcall(L, 0, 0, 0);
        ASSERT_EQ(0, status) << code << ": " << lua_tostring(L, -1);
    }

    // The number a Lua expression gives.
    double number(const std::string& expression)
    {
        lua_State* L = m_engine->getLuaState();
        EXPECT_EQ(0, luaL_loadstring(L, ("return " + expression).c_str())) << expression;
        EXPECT_EQ(0, lua_pcall(L, 0, 1, 0)) << expression;
        EXPECT_EQ(LUA_TNUMBER, lua_type(L, -1)) << expression;
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    bool boolean(const std::string& expression)
    {
        lua_State* L = m_engine->getLuaState();
        EXPECT_EQ(0, luaL_loadstring(L, ("return " + expression).c_str())) << expression;
        EXPECT_EQ(0, lua_pcall(L, 0, 1, 0)) << expression;
        EXPECT_EQ(LUA_TBOOLEAN, lua_type(L, -1)) << expression;
        bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }

    std::string m_dir;
    AV* m_av = nullptr;
    bool m_ode = false;
    Engine* m_engine = nullptr;
};

#endif
