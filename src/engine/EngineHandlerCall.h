#ifndef VORLUNE_ENGINE_ENGINEHANDLERCALL_H
#define VORLUNE_ENGINE_ENGINEHANDLERCALL_H

#include <lua.hpp>

#include "engine/Engine.h"

// Calls the handler stored in the global `global` with the nargs values
// already on top of the stack, in a protected call without results; a Lua
// error is reported and the caller goes on.
inline void callHandlerGlobal(Engine& engine, lua_State* L, const char* global, int nargs)
{
    lua_getfield(L, LUA_GLOBALSINDEX, global);
    lua_insert(L, -(nargs + 1));
    engine.reportErrors(lua_pcall(L, nargs, 0, 0));
}

#endif
