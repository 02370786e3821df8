// The picking functions: the scene objects under a window position, with
// each hit's distance, position and normal written into the object's
// registered handle.
//
// The hits are held in refptrs on this frame. A registry entry that is not a
// table makes Lua raise its indexing error while a field is written; the C++
// build of Lua unwinds through here, and the refptrs release the hits.

#include <cmath>

#include "engine/Engine.h"
#include "engine/EnginePickedObject.h"
#include "script/vl.h"
#include "script/vl_object.h"

namespace vl
{

namespace
{

// A window coordinate, truncated toward zero; NaN names no position
// (false), and a value beyond int's range stands at its end, as far outside
// the window as a coordinate gets.
bool coordinate(lua_State* L, int index, int* out)
{
    if (std::isnan(lua_tonumber(L, index)))
        return false;
    *out = toInt(L, index);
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

// What one call writes with: the field names, pushed once so that each hit
// does not intern them again, and the registry, looked up at the first hit.
// Scripts cannot give tables metatables, so the registry found once is the
// one every later lookup in the same call would find.
class PickWriter
{
public:
    explicit PickWriter(lua_State* L) : m_L(L), m_registry(0)
    {
        lua_pushliteral(L, "pick_dist");
        m_keys = lua_gettop(L);
        lua_pushliteral(L, "pick_pos");
        lua_pushliteral(L, "pick_normal");
    }

    // Pushes vl._objects[id], looked up as the script would: a vl or
    // _objects that is not a table makes Lua raise its indexing error.
    void pushHandle(int id)
    {
        if (m_registry == 0)
        {
            lua_getglobal(m_L, "vl");
            lua_getfield(m_L, -1, "_objects");
            lua_replace(m_L, -2);
            m_registry = lua_gettop(m_L);
        }
        lua_pushinteger(m_L, id);
        lua_gettable(m_L, m_registry);
    }

    // Writes the hit's fields, in their fixed order, into the value at
    // index; a value that is not a table raises Lua's indexing error at
    // the first.
    void writeFields(int index, const Engine::PickedObject& hit)
    {
        lua_pushvalue(m_L, m_keys);
        lua_pushnumber(m_L, hit.dist);
        lua_settable(m_L, index);
        lua_pushvalue(m_L, m_keys + 1);
        pushVec3(m_L, hit.pos);
        lua_settable(m_L, index);
        lua_pushvalue(m_L, m_keys + 2);
        pushVec3(m_L, hit.normal);
        lua_settable(m_L, index);
    }

private:
    lua_State* m_L;
    int m_keys;
    int m_registry;
};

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
    PickWriter writer(L);
    writer.pushHandle(hit->id);
    writer.writeFields(lua_gettop(L), *hit);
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
    PickWriter writer(L);
    const int handle = lua_gettop(L) + 2; // above the registry
    for (int i = 0; i < count; ++i)
    {
        const Engine::PickedObject& hit = *(*hits)[i];
        writer.pushHandle(hit.id);
        lua_pushvalue(L, handle);
        lua_rawseti(L, result, i + 1);
        writer.writeFields(handle, hit);
        lua_settop(L, handle - 1);
    }
    lua_settop(L, result);
    return 1;
}

} // namespace vl
