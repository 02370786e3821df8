#ifndef VORLUNE_SCRIPT_VL_H
#define VORLUNE_SCRIPT_VL_H

// The script table `vl`: every function a game script can call, and the
// conventions they share.
//
// Every script function is a host function without upvalues. It demands its
// exact argument count and the kinds of its arguments (Lua's own tests, see
// isArg), and otherwise changes nothing and returns its fixed failure result.
// None raises a Lua error of its own; an error Lua raises by itself (indexing
// a number handle, a replaced vl._objects) unwinds through the function, and
// since the engine links the C++ build of Lua the unwinding runs the
// destructors of whatever the function holds. So keep resources in objects
// with destructors (refptr, std::string, std::vector), never in raw pointers
// across a Lua call that may fail.
//
// The engine is reached only through g_engine (engine/Engine.h).

#include <lua.hpp>

#include <climits>
#include <initializer_list>

namespace vl
{

// Creates the global table `vl` with the registered functions, then runs
// the built-in library script (vl_lua.lua, embedded at build time). Returns
// the status of that run; nothing is printed either way.
int register_functions(lua_State* L);

// Writes the value at the stack position `index` to the standard output in
// the print format: numbers as a default output stream writes a double,
// strings up to their first zero byte, tables as "{ [k] => v, ... }",
// functions and the like as "<function>" ...; nil and booleans write
// nothing. A table already being written further up the same nesting, or
// one too deep for the Lua stack, is written as "<table>" and not entered.
void print_val(lua_State* L, int index);

// ---------------------------------------------------------------------------
// Argument conventions

// What a parameter accepts, tested with Lua's own tests:
//   NUMBER   lua_isnumber: a number, or a string that converts to one
//   STRING   lua_isstring: a string, or a number
//   BOOLEAN, TABLE, FUNCTION: exactly that Lua type
//   ANY      anything, also none
enum ArgKind
{
    NUMBER,
    STRING,
    BOOLEAN,
    TABLE,
    FUNCTION,
    ANY
};

// Whether the argument at `index` is of the kind.
inline bool isArg(lua_State* L, int index, ArgKind kind)
{
    switch (kind)
    {
    case NUMBER:
        return lua_isnumber(L, index) != 0;
    case STRING:
        return lua_isstring(L, index) != 0;
    case BOOLEAN:
        return lua_type(L, index) == LUA_TBOOLEAN;
    case TABLE:
        return lua_type(L, index) == LUA_TTABLE;
    case FUNCTION:
        return lua_type(L, index) == LUA_TFUNCTION;
    case ANY:
        return true;
    }
    return false;
}

// True when there are exactly kinds.size() arguments and each is of its
// kind, tested from the first to the last. Read the arguments only after
// this holds, so a failed test changes nothing. Inline: every script call
// goes through here, and the kinds are known where it is called.
inline bool checkArgs(lua_State* L, std::initializer_list<ArgKind> kinds)
{
    if (lua_gettop(L) != static_cast<int>(kinds.size()))
        return false;
    int index = 1;
    // Unrolled, the kinds become constants and each test a single call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 16
#endif
    for (ArgKind kind : kinds)
    {
        if (!isArg(L, index, kind))
            return false;
        ++index;
    }
    return true;
}

// A NUMBER argument as the single-precision float the engine takes.
inline float toFloat(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

// A NUMBER argument as the int the engine takes, truncated toward zero as
// Lua makes a number an integer. Beyond int it saturates rather than
// wrapping round onto some small value (2^32 + 1 cannot pass for 1); NaN
// gives INT_MIN. Read from the number itself: Lua's own integer conversion
// is undefined for NaN and for values beyond its range.
inline int toInt(lua_State* L, int index)
{
    lua_Number v = lua_tonumber(L, index);
    if (v >= static_cast<lua_Number>(INT_MAX))
        return INT_MAX;
    if (v > static_cast<lua_Number>(INT_MIN))
        return static_cast<int>(v);
    return INT_MIN;
}

// ---------------------------------------------------------------------------
// Handles: plain tables, made fresh for each thing, without metatables,
// whose integer field `id` names the thing.

// Pushes a new table whose only field is `id` = id (textures, hinges; the
// handles with methods add their fields to it).
void pushHandle(lua_State* L, lua_Integer id);

// A method of a handle: the field it is set under and its function.
struct Method
{
    const char* name;
    lua_CFunction function;
};

// Pushes a new table whose fields are `id` = id and then each method, in the
// order given, each a fresh function value (objects, motors, sounds).
void pushHandle(lua_State* L, lua_Integer id, const Method* methods, int count);
template <int N>
inline void pushHandle(lua_State* L, lua_Integer id, const Method (&methods)[N])
{
    pushHandle(L, id, methods, N);
}

// Reads the field "id" of the value at `index` the way the script
// expression value.id reads it: no type test, so a number, boolean, nil or
// function there makes Lua raise its own indexing error, and a string has
// no such field. True, with *id set, when the field is a number (or a
// numeric string, as every number parameter accepts). The stack
// is left as it was.
bool getHandleId(lua_State* L, int index, lua_Integer* id);

// The field "id" of the handle at `index` as a registry id (objects, sounds,
// joints): true, with *id set, for a number from 1 to INT_MAX; an id beyond
// int never names anything. Reads the field as getHandleId does.
bool getRegistryId(lua_State* L, int index, int* id);

// ---------------------------------------------------------------------------
// The functions of the table, by the order they are registered in.

// Printing and the Lua-only helpers (vl_print.cpp).
int print(lua_State* L);
int println(lua_State* L);
int next(lua_State* L);
int type(lua_State* L);

// Engine control (vl_control.cpp).
int clearEventHandler(lua_State* L);
int doPhysics(lua_State* L);
int elapsedTime(lua_State* L);
int endFrame(lua_State* L);
int exit(lua_State* L);
int getCamera(lua_State* L);
int getCursorVisible(lua_State* L);
int import(lua_State* L);
int isKeyDown(lua_State* L);
int registerEventHandler(lua_State* L);
int setAutoDrawObjects(lua_State* L);
int setAutoEndFrame(lua_State* L);
int setAutoPhysics(lua_State* L);
int setAutoStartFrame(lua_State* L);
int setCamera(lua_State* L);
int setCursorVisible(lua_State* L);
int setGravity(lua_State* L);
int startFrame(lua_State* L);

// 2D drawing, text, textures and display lists (vl_draw.cpp).
int callList(lua_State* L);
int drawArc(lua_State* L);
int drawCircle(lua_State* L);
int drawImage(lua_State* L);
int drawLine(lua_State* L);
int drawPoint(lua_State* L);
int drawRect(lua_State* L);
int drawText(lua_State* L);
int endList(lua_State* L);
int fillArc(lua_State* L);
int fillCircle(lua_State* L);
int fillRect(lua_State* L);
int getScreenSize(lua_State* L);
int getTextSize(lua_State* L);
int loadTexture(lua_State* L);
int startList(lua_State* L);

// Scene objects: factories and whole-scene functions (vl_object*.cpp).
int drawObjects(lua_State* L);
int clearWorld(lua_State* L);
int createBoxSpecify(lua_State* L);
int createCapsuleSpecify(lua_State* L);
int createPlaneSpecify(lua_State* L);
int createSphereSpecify(lua_State* L);
int loadModelSpecify(lua_State* L);

// Picking by window position (vl_pick.cpp).
int pickObjects(lua_State* L);
int pickOne(lua_State* L);

// Sounds: loading; the handle's methods are in script/vl_sound.h (vl_sound.cpp).
int loadSound(lua_State* L);

// Joints: hinges and angular motors (vl_joint.cpp, methods in vl_joint.h).
int _createAMotor(lua_State* L);
int _createHinge(lua_State* L);

} // namespace vl

#endif
