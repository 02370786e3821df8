#include "script/vl.h"

#include "engine/Engine.h"

#include <SDL.h>

#include <string>

namespace vl
{

namespace
{

// The four frame switches share one form: exactly one boolean.
int setSwitch(lua_State* L, void (Engine::*set)(bool))
{
    if (checkArgs(L, {BOOLEAN}))
        (g_engine->*set)(lua_toboolean(L, 1) != 0);
    return 0;
}

} // namespace

int startFrame(lua_State*)
{
    g_engine->startFrame();
    return 0;
}

int endFrame(lua_State*)
{
    g_engine->endFrame();
    return 0;
}

// The engine reads and tests the whole argument list itself.
int setCamera(lua_State* L)
{
    return g_engine->setCamera(L);
}

int getCamera(lua_State* L)
{
    return g_engine->getCamera(L);
}

int setCursorVisible(lua_State* L)
{
    if (checkArgs(L, {BOOLEAN}))
        g_engine->setScriptCursorVisible(lua_toboolean(L, 1) != 0);
    return 0;
}

// The visibility the script last asked for, not whether the cursor shows.
int getCursorVisible(lua_State* L)
{
    lua_pushboolean(L, g_engine->getScriptCursorVisible());
    return 1;
}

int setGravity(lua_State* L)
{
    if (!checkArgs(L, {NUMBER, NUMBER, NUMBER}))
        return 0;
    float x = toFloat(L, 1);
    float y = toFloat(L, 2);
    float z = toFloat(L, 3);
    g_engine->getWorld().setGravity(x, y, z);
    return 0;
}

int elapsedTime(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(SDL_GetTicks()));
    return 1;
}

int doPhysics(lua_State*)
{
    g_engine->doPhysics();
    return 0;
}

int setAutoPhysics(lua_State* L)
{
    return setSwitch(L, &Engine::setAutoPhysics);
}

int setAutoStartFrame(lua_State* L)
{
    return setSwitch(L, &Engine::setAutoStartFrame);
}

int setAutoEndFrame(lua_State* L)
{
    return setSwitch(L, &Engine::setAutoEndFrame);
}

int setAutoDrawObjects(lua_State* L)
{
    return setSwitch(L, &Engine::setAutoDrawObjects);
}

int registerEventHandler(lua_State* L)
{
    return g_engine->registerEventHandler(L);
}

int clearEventHandler(lua_State* L)
{
    return g_engine->clearEventHandler(L);
}

// Posts the exit request; the calling handler runs on to its end.
int exit(lua_State*)
{
    g_engine->exit();
    return 0;
}

int import(lua_State* L)
{
    if (!checkArgs(L, {STRING}))
    {
        lua_pushnil(L);
        return 1;
    }
    // A number argument is looked up in its string form ("5" for 5).
    lua_pushboolean(L, g_engine->import(lua_tostring(L, 1)));
    return 1;
}

int isKeyDown(lua_State* L)
{
    bool down = false;
    if (checkArgs(L, {STRING}))
    {
        size_t length = 0;
        const char* name = lua_tolstring(L, 1, &length);
        down = g_engine->isKeyDown(std::string(name, length));
    }
    lua_pushboolean(L, down);
    return 1;
}

} // namespace vl
