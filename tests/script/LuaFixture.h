#ifndef VORLUNE_TESTS_SCRIPT_LUAFIXTURE_H
#define VORLUNE_TESTS_SCRIPT_LUAFIXTURE_H

#include <gtest/gtest.h>
#include <lua.hpp>

#include <iostream>
#include <sstream>
#include <string>

#include "script/vl.h"
#include "support/TestSupport.h"

// A Lua state opened the way the engine opens it (string, math and table
// only, then the vl table and the library script), without an engine: good
// for everything that touches only the Lua state. Standard output is
// captured while a chunk runs.
class LuaFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        ASSERT_NE(nullptr, L);
        const lua_CFunction openers[] = {luaopen_string, luaopen_math, luaopen_table};
        for (lua_CFunction open : openers)
        {
            lua_pushcclosure(L, open, 0);
            ASSERT_EQ(0, lua_pcall(L, 0, 0, 0));
        }
        ASSERT_EQ(0, vl::register_functions(L));
        ASSERT_EQ(0, lua_gettop(L));
    }

    void TearDown() override { lua_close(L); }

    struct Result
    {
        int status;
        std::string out;
        std::string error;
    };

    // Runs a chunk and returns what it printed.
    Result run(const std::string& code)
    {
        Capture capture;
        Result r;
        r.status = luaL_loadstring(L, code.c_str());
        if (r.status == 0)
            r.status = lua_pcall(L, 0, 0, 0);
        if (r.status != 0)
        {
            const char* message = lua_tostring(L, -1);
            r.error = message ? message : "";
            lua_pop(L, 1);
        }
        r.out = capture.text();
        return r;
    }

    // Output of a chunk that must succeed.
    std::string out(const std::string& code)
    {
        Result r = run(code);
        EXPECT_EQ(0, r.status) << code << ": " << r.error;
        return r.out;
    }

public:
    // Redirects std::cout into a string for as long as it lives.
    class Capture : public testsupport::StreamCapture
    {
    public:
        Capture() : StreamCapture(std::cout) {}
    };

protected:
    lua_State* L = nullptr;
};

#endif
