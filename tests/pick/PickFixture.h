#ifndef VORLUNE_TESTS_PICK_PICKFIXTURE_H
#define VORLUNE_TESTS_PICK_PICKFIXTURE_H

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "script/EngineFixture.h"

// The engine fixture with a window size of the test's choosing, and a way
// to see every result a Lua expression gives.
class PickFixture : public EngineFixture
{
protected:
    virtual int windowWidth() const { return kWidth; }
    virtual int windowHeight() const { return kHeight; }

    void SetUp() override
    {
        m_dir = testsupport::makeTempDir();
        m_av = new AV();
        ASSERT_TRUE(m_av->start(windowWidth(), windowHeight(), false, false, 0));
        dInitODE();
        m_ode = true;
    }

    struct Results
    {
        int count;
        int firstType; // LUA_TNONE when there is no result
    };

    // Every result of the expression, counted.
    Results results(const std::string& expression)
    {
        lua_State* L = m_engine->getLuaState();
        int top = lua_gettop(L);
        EXPECT_EQ(0, luaL_loadstring(L, ("return " + expression).c_str())) << expression;
        int status = lua_pcall(L, 0, LUA_MULTRET, 0);
        EXPECT_EQ(0, status) << expression << ": " << lua_tostring(L, -1);
        Results r{lua_gettop(L) - top, lua_type(L, top + 1)};
        lua_settop(L, top);
        return r;
    }

    // Runs the chunk and gives its error message; empty when it ran cleanly.
    std::string error(const std::string& code)
    {
        lua_State* L = m_engine->getLuaState();
        EXPECT_EQ(0, luaL_loadstring(L, code.c_str())) << code;
        if (lua_pcall(L, 0, 0, 0) == 0)
            return "";
        const char* message = lua_tostring(L, -1);
        std::string text = message != nullptr ? message : "(no message)";
        lua_pop(L, 1);
        return text;
    }
};

#endif
