// The picking functions: the scene objects under a window position, with
// each hit's distance, position and normal written into the object's
// registered handle.
//
// The hits are held in refptrs on this frame. A registry entry that is not a
// table makes Lua raise its indexing error while a field is written; the C++
// build of Lua unwinds through here, and the refptrs release the hits.

#include <climits>
#include <cmath>

#include "engine/Engine.h"
#include "engine/EnginePickedObject.h"
#include "script/vl.h"
#include "script/vl_object.h"

namespace vl
{

namespace
{

// A window coordinate, truncated toward zero as Lua's integer conversion
// takes it. That conversion is undefined for NaN and for values beyond its
// range, so those are handled here: NaN names no position (false), and a
// value beyond int's range stands at its end, as far outside the window as
// a coordinate gets.
bool coordinate(lua_State* L, int index, int* out)
{
    lua_Number v = lua_tonumber(L, index);
    if (std::isnan(v))
        return false;
    if (v >= static_cast<lua_Number>(INT_MAX))
        *out = INT_MAX;
    else if (v <= static_cast<lua_Number>(INT_MIN))
        *out = INT_MIN;
    else
        *out = static_cast<int>(v);
    return true;
}

void pushVec3(lua_State* L, const float* v)
{
    lua_createtable(L, 3, 0);
    for (int i = 0; i < 3; ++i)
    {
        lua_pushnumber(L, v[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

// Pushes vl._objects[id], looked up as the script would: a vl or _objects
// that is not a table makes Lua raise its indexing error.
void pushRegisteredHandle(lua_State* L, int id)
{
    lua_getglobal(L, "vl");
    lua_getfield(L, -1, "_objects");
    lua_pushinteger(L, id);
    lua_gettable(L, -2);
    lua_replace(L, -3);
    lua_pop(L, 1);
}

// Writes the hit's fields, in their fixed order, into the value at index;
// a value that is not a table raises Lua's indexing error at the first.
void writePickFields(lua_State* L, int index, const Engine::PickedObject& hit)
{
    lua_pushnumber(L, hit.dist);
    lua_setfield(L, index, "pick_dist");
    pushVec3(L, hit.pos);
    lua_setfield(L, index, "pick_pos");
    pushVec3(L, hit.normal);
    lua_setfield(L, index, "pick_normal");
}

} // namespace

int pickOne(lua_State* L)
{
    if (!checkArgs(L, {NUMBER, NUMBER, TABLE}))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    Engine::Object* obj = object::getObject(L, 3);
    int x = 0, y = 0;
    if (obj == nullptr || !coordinate(L, 1, &x) || !coordinate(L, 2, &y))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    refptr<Engine::PickedObject> hit = g_engine->pickOne(x, y, obj);
    if (hit.isNull())
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The registered handle, not necessarily the table passed in.
    pushRegisteredHandle(L, hit->id);
    writePickFields(L, lua_gettop(L), *hit);
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
    return 1;
}

int pickObjects(lua_State* L)
{
    if (!checkArgs(L, {NUMBER, NUMBER}))
    {
        lua_pushnil(L);
        return 1;
    }
    int x = 0, y = 0;
    bool at_point = coordinate(L, 1, &x) && coordinate(L, 2, &y);
    refptr<std::vector<refptr<Engine::PickedObject> > > hits;
    if (at_point)
        hits = g_engine->pickObjects(x, y);
    const int count = at_point ? static_cast<int>(hits->size()) : 0;
    lua_createtable(L, count, 0);
    const int result = lua_gettop(L);
    for (int i = 0; i < count; ++i)
    {
        const Engine::PickedObject& hit = *(*hits)[i];
        pushRegisteredHandle(L, hit.id);
        lua_pushvalue(L, -1);
        lua_rawseti(L, result, i + 1);
        writePickFields(L, result + 1, hit);
        lua_pop(L, 1);
    }
    return 1;
}

} // namespace vl
