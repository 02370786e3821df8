// The engine as a script host, driven in-process: the Lua state it opens,
// error reports, handler calls with their arguments, the keys held down,
// the camera and the physics clock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace
{

using EngineHost = EngineFixture;

// Runs a chunk in the engine's state the way the engine runs handlers.
void runChunk(Engine& e, const char* chunk)
{
    lua_State* L = e.getLuaState();
    ASSERT_EQ(0, luaL_loadstring(L, chunk));
    e.reportErrors(lua_pcall(L, 0, 0, 0));
}

std::string globalString(Engine& e, const char* name)
{
    lua_State* L = e.getLuaState();
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    std::string result = s ? std::string(s, len) : "<not a string>";
    lua_pop(L, 1);
    return result;
}

int raiseTable(lua_State* L)
{
    lua_newtable(L);
    return lua_error(L);
}

TEST_F(EngineHost, OnlyStringMathAndTableAreOpen)
{
    writeFile(m_game + "/game.lua",
              "absent = (print == nil and pcall == nil and require == nil and tostring == nil\n"
              "  and setmetatable == nil and io == nil and os == nil and debug == nil\n"
              "  and package == nil and coroutine == nil and loadstring == nil and dofile == nil)\n"
              "  and 'absent' or 'present'\n"
              "present = (type(string.format) == 'function' and type(math.floor) == 'function'\n"
              "  and type(table.insert) == 'function' and type(vl) == 'table'\n"
              "  and type(next) == 'function' and type(pairs) == 'function'\n"
              "  and type(ipairs) == 'function' and type(vl._objects) == 'table')\n"
              "  and 'present' or 'missing'\n");
    Engine& e = standardEngine();
    EXPECT_EQ("absent", globalString(e, "absent"));
    EXPECT_EQ("present", globalString(e, "present"));
}

TEST_F(EngineHost, ReportsErrorValuesOfEveryKindAndPopsThem)
{
    Engine& e = standardEngine();
    lua_State* L = e.getLuaState();
    lua_register(L, "raise_table", raiseTable);
    int top = lua_gettop(L);
    testing::internal::CaptureStderr();
    e.reportErrors(0); // nothing to report, nothing popped
    runChunk(e, "raise_table()");
    runChunk(e, "local t = {} .. 'x'");
    lua_pushnumber(L, 42);
    e.reportErrors(LUA_ERRRUN);
    lua_pushnil(L);
    e.reportErrors(LUA_ERRRUN);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(top, lua_gettop(L));
    EXPECT_EQ("Engine: Error: \n"
              "Engine: Error: [string \"local t = {} .. 'x'\"]:1: attempt to concatenate a table value\n"
              "Engine: Error: 42\n"
              "Engine: Error: \n",
              err);
}

TEST_F(EngineHost, KeysHeldDownByNameWithOrWithoutHandler)
{
    writeFile(m_game + "/game.lua",
              "log = ''\n"
              "function key_down_event(k) log = log .. 'down ' .. k .. ';' end\n"
              "function key_up_event(k) log = log .. 'up ' .. k .. ';' end\n");
    Engine& e = standardEngine();
    e.key_down_event('a');
    EXPECT_TRUE(e.isKeyDown("a"));
    e.key_down_event(SDLK_KP_ENTER);
    EXPECT_TRUE(e.isKeyDown("kp_enter"));
    e.key_up_event('a');
    EXPECT_FALSE(e.isKeyDown("a"));
    EXPECT_TRUE(e.isKeyDown("kp_enter"));
    e.key_up_event('a'); // released again: nothing to remove
    EXPECT_EQ("down a;down kp_enter;up a;up a;", globalString(e, "log"));

    // Keys without a code of their own share the name "first".
    e.key_down_event(0);
    e.key_down_event(0);
    e.key_up_event(0);
    EXPECT_FALSE(e.isKeyDown("first"));

    // Codes beyond the table are dropped.
    for (int code : {-1, 324, 100000})
    {
        e.key_down_event(code);
        e.key_up_event(code);
    }
    EXPECT_EQ("down a;down kp_enter;up a;up a;down first;down first;up first;",
              globalString(e, "log"));

    // A cleared handler is not called, but the set still follows the keys.
    runChunk(e, "vl.clearEventHandler('key_down')");
    e.key_down_event('z');
    EXPECT_TRUE(e.isKeyDown("z"));
    EXPECT_EQ(std::string::npos, globalString(e, "log").find("down z"));
    EXPECT_FALSE(e.isKeyDown(""));
}

TEST_F(EngineHost, MouseEventsCountYFromTheBottom)
{
    writeFile(m_game + "/game.lua",
              "log = ''\n"
              "local function add(...)\n"
              "  local parts = {...}\n"
              "  log = log .. table.concat(parts, ' ') .. ';'\n"
              "end\n"
              "function mousebutton_down_event(b, x, y) add('down', b, x, y) end\n"
              "function mousebutton_up_event(b, x, y) add('up', b, x, y) end\n"
              "function mouse_motion_event(x, y, dx, dy) add('move', x, y, dx, dy) end\n");
    Engine& e = standardEngine(); // the window is 120 pixels high
    e.mousebutton_down_event(1, 0, 119);
    e.mousebutton_up_event(3, 159, 0);
    e.mouse_motion_event(10, 20, 4, -6);
    e.mouse_motion_event(10, 20, -4, 6);
    EXPECT_EQ("down 1 0 1;up 3 159 120;move 10 100 4 6;move 10 100 -4 -6;",
              globalString(e, "log"));
}

TEST_F(EngineHost, CameraFromScriptArguments)
{
    Engine& e = standardEngine();
    lua_State* L = e.getLuaState();
    auto camera = [&]() {
        lua_settop(L, 0);
        EXPECT_EQ(9, e.getCamera(L));
        std::vector<double> v;
        for (int i = 1; i <= 9; ++i)
            v.push_back(lua_tonumber(L, i));
        lua_settop(L, 0);
        return v;
    };
    EXPECT_EQ((std::vector<double>{0, -1, 0, 0, 0, 0, 0, 0, 1}), camera());

    struct Case
    {
        const char* args; // a Lua expression list
        std::vector<double> camera;
    };
    const Case cases[] = {
        {"1, 2", {0, -1, 0, 0, 0, 0, 0, 0, 1}},
        {"0, -5, 2", {0, -5, 2, 0, 0, 0, 0, 0, 1}},
        {"1, 2, 3, 4", {1, 2, 3, 0, 0, 0, 0, 0, 1}},
        {"'abc', '2.5', true, nil, {}, '0x10'", {0, 2.5, 0, 0, 0, 16, 0, 0, 1}},
        {"1, 2, 3, 4, 5, 6, 7, 8, 9, 10", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases)
    {
        lua_settop(L, 0);
        std::string chunk = std::string("return ") + c.args;
        ASSERT_EQ(0, luaL_loadstring(L, chunk.c_str()));
        ASSERT_EQ(0, lua_pcall(L, 0, LUA_MULTRET, 0));
        EXPECT_EQ(0, e.setCamera(L));
        EXPECT_EQ(c.camera, camera()) << c.args;
    }
}

TEST_F(EngineHost, PhysicsCatchesUpEveryMillisecondOnOneClockAtMost100)
{
    Engine& e = standardEngine();
    dBodyID body = e.getWorld().createBody();
    auto steps = [&]() {
        // Each step of 1 ms adds gravity's 9.81 * 0.001 to the falling speed.
        return -dBodyGetLinearVel(body)[2] / (9.81 * 0.001);
    };
    Uint32 t0 = SDL_GetTicks();
    e.doPhysics(); // the first call only records the time
    EXPECT_NEAR(0.0, steps(), 1e-9);
    SDL_Delay(60);
    e.doPhysics();
    Uint32 elapsed = SDL_GetTicks() - t0;
    EXPECT_GE(steps(), 60.0 - 0.5);
    EXPECT_LE(steps(), elapsed + 0.5);

    // A stall longer than 100 ms is caught up by exactly 100 steps, by the
    // script's call and by a frame alike, and the rest of it is dropped.
    double before = steps();
    SDL_Delay(250);
    e.update_event();
    EXPECT_NEAR(before + 100.0, steps(), 1e-3);
    SDL_Delay(250);
    t0 = SDL_GetTicks();
    e.doPhysics();
    EXPECT_NEAR(before + 200.0, steps(), 1e-3);
    // The dropped time is not owed to the next update.
    before = steps();
    SDL_Delay(20);
    e.doPhysics();
    elapsed = SDL_GetTicks() - t0;
    EXPECT_GE(steps(), before + 20.0 - 0.5);
    EXPECT_LE(steps(), before + elapsed + 0.5);
}

TEST_F(EngineHost, ReloadRunsTheScriptAgainInTheSameState)
{
    writeFile(m_game + "/game.lua",
              "runs = (runs or 0) + 1\n"
              "function reinit_event() reinits = (reinits or 0) + 1 end\n");
    Engine& e = standardEngine();
    e.reloadProgram();
    e.reloadProgram();
    runChunk(e, "summary = runs .. ' ' .. reinits");
    EXPECT_EQ("3 2", globalString(e, "summary"));

    // A reload that cannot be compiled still calls the old reinit handler.
    writeFile(m_game + "/game.lua", "runs = = 1\n");
    testing::internal::CaptureStderr();
    e.reloadProgram();
    EXPECT_EQ("Error 3 loading '" + m_game + "/game.lua'\n",
              testing::internal::GetCapturedStderr());
    runChunk(e, "summary = runs .. ' ' .. reinits");
    EXPECT_EQ("3 3", globalString(e, "summary"));

    // A file that cannot be opened at all has status 6.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(e.importFullPath((m_game + "/gone.lua").c_str()));
    EXPECT_EQ("Error 6 loading '" + m_game + "/gone.lua'\n",
              testing::internal::GetCapturedStderr());
}

SDL_Event userEvent(int code)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_USEREVENT;
    e.user.code = code;
    return e;
}

TEST_F(EngineHost, UserEventsOtherThanUpdateAndExitAreIgnored)
{
    writeFile(m_game + "/game.lua", "frames = 0\nfunction update_event() frames = frames + 1 end\n");
    Engine& e = standardEngine();
    SDL_Event ignored = userEvent(7);
    SDL_Event update = userEvent(Engine::USER_EVENT_UPDATE);
    SDL_Event quit = userEvent(Engine::USER_EVENT_EXIT);
    for (SDL_Event* ev : {&ignored, &ignored, &update, &ignored, &ignored, &quit})
        ASSERT_EQ(0, SDL_PushEvent(ev));
    Uint32 t0 = SDL_GetTicks();
    e.run();
    Uint32 elapsed = SDL_GetTicks() - t0;
    lua_State* L = e.getLuaState();
    lua_getfield(L, LUA_GLOBALSINDEX, "frames");
    int frames = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    // One frame for the update event; the timer can add one per 25 ms that
    // the loop ran, so four ignored events taken for updates would show on
    // a loop that took less than 100 ms.
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 1 + static_cast<int>(elapsed / 25)) << elapsed << " ms";
}

TEST_F(EngineHost, NoFrameTimerTickOnceTheLoopHasEnded)
{
    writeFile(m_game + "/game.lua",
              "frames = 0\n"
              "function update_event() frames = frames + 1 if frames == 3 then vl.exit() end end\n");
    Engine& e = standardEngine();
    e.run();
    // Whatever the timer posted before the loop ended is drained; after
    // that nothing may arrive.
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
    {
    }
    int updates = 0;
    Uint32 until = SDL_GetTicks() + 150;
    while (SDL_GetTicks() < until)
    {
        while (SDL_PollEvent(&ev))
            if (ev.type == SDL_USEREVENT && ev.user.code == Engine::USER_EVENT_UPDATE)
                ++updates;
        SDL_Delay(5);
    }
    EXPECT_EQ(0, updates);
}

} // namespace
