// The methods set on every scene-object handle. Each finds its object only
// through the handle's id; a handle whose object is gone does nothing and
// returns the method's failure result.

#include "engine/EngineObject.h"
#include "script/vl.h"
#include "script/vl_object.h"

namespace vl
{
namespace object
{

namespace
{

// A number argument, or 0 for anything else.
double numberOrZero(lua_State* L, int index)
{
    // Numeric strings count as numbers here, as lua_isnumber accepts them: "2", nil and a table
    // give 2, 0 and 0.
    return lua_isnumber(L, index) ? lua_tonumber(L, index) : 0.0;
}

// The table test comes first for the methods that demand a table handle.
Engine::Object* tableHandle(lua_State* L)
{
    // Indexing a number would raise Lua's error, so methods that come through here quietly give
    // their failure result for a non-table instead.
    if (lua_type(L, 1) != LUA_TTABLE)
        return nullptr;
    return getObject(L, 1);
}

// Lets the four force and torque methods share one argument check and differ only in the member
// called.
typedef void (Engine::Object::*Vec3Op)(float, float, float);

// The handle is read before the three numbers are tested, so a handle that cannot be indexed
// raises Lua's error even when the numbers are wrong too. A single wrong component drops the whole
// call; nothing is replaced by zero as in setPosition.
int applyVec3(lua_State* L, Vec3Op op)
{
    if (lua_gettop(L) != 4)
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o == nullptr)
        return 0;
    if (!isArg(L, 2, NUMBER) || !isArg(L, 3, NUMBER) || !isArg(L, 4, NUMBER))
        return 0;
    (o->*op)(toFloat(L, 2), toFloat(L, 3), toFloat(L, 4));
    return 0;
}

} // namespace

int draw(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    Engine::Object* o = tableHandle(L);
    if (o != nullptr)
        o->draw();
    return 0;
}

// Demands four arguments but not their kinds: an explicit nil still counts towards the four and
// becomes 0, while leaving an argument out makes the call do nothing.
int setPosition(lua_State* L)
{
    if (lua_gettop(L) != 4)
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o != nullptr)
        o->setPosition(numberOrZero(L, 2), numberOrZero(L, 3), numberOrZero(L, 4));
    return 0;
}

// On failure no values are returned, not a nil, so the three variables of a script's assignment
// all become nil.
int getPosition(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o == nullptr)
        return 0;
    double x = 0, y = 0, z = 0;
    o->getPosition(&x, &y, &z);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    return 3;
}

int setRotation(lua_State* L)
{
    if (lua_gettop(L) != 4)
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o != nullptr)
        o->setRotation(static_cast<float>(numberOrZero(L, 2)),
                       static_cast<float>(numberOrZero(L, 3)),
                       static_cast<float>(numberOrZero(L, 4)));
    return 0;
}

int clone(lua_State* L)
{
    if (lua_gettop(L) != 1)
    {
        lua_pushnil(L);
        return 1;
    }
    Engine::Object* o = getObject(L, 1);
    if (o == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    // createLuaObject registers the copy under its new id and leaves just the handle on top, which
    // is the one result returned.
    createLuaObject(L, g_engine->cloneObject(o));
    return 1;
}

// The id is read first because the last step wipes it from the table. Only the table passed in is
// emptied; another table carrying the same id keeps its fields, but its id no longer finds an
// object.
int destroy(lua_State* L)
{
    if (lua_gettop(L) != 1)
        return 0;
    lua_Integer id = 0;
    if (getHandleId(L, 1, &id))
    {
        // The range is tested before narrowing to int. With a 64-bit lua_Integer, 4294967297 would
        // otherwise typically narrow to 1 and remove object 1.
        if (id >= 1 && id <= static_cast<lua_Integer>(0x7fffffff))
            g_engine->removeObject(static_cast<int>(id));
        // The registry entry goes even when no object had that id.
        lua_getglobal(L, "vl");
        lua_getfield(L, -1, "_objects");
        lua_pushinteger(L, id);
        lua_pushnil(L);
        lua_settable(L, -3);
        lua_pop(L, 2);
    }
    // The handle becomes an empty table: neither id nor methods.
    if (lua_type(L, 1) == LUA_TTABLE)
    {
        lua_pushnil(L);
        // Lua allows existing fields to be set to nil during a lua_next traversal, so the table
        // can be emptied in the same pass.
        while (lua_next(L, 1) != 0)
        {
            lua_pop(L, 1);
            // lua_rawset consumes the key it is given, while the next lua_next needs it, so a copy
            // is spent and the original stays on top.
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, 1);
        }
    }
    return 0;
}

// The flag must be a real boolean; a number or nil leaves the visibility as it was. The handle is
// looked up before that test.
int setVisible(lua_State* L)
{
    if (lua_gettop(L) != 2)
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o == nullptr || !isArg(L, 2, BOOLEAN))
        return 0;
    o->setVisible(lua_toboolean(L, 2) != 0);
    return 0;
}

int addForce(lua_State* L)
{
    return applyVec3(L, &Engine::Object::addForce);
}

int addForceRel(lua_State* L)
{
    return applyVec3(L, &Engine::Object::addForceRel);
}

int addTorque(lua_State* L)
{
    return applyVec3(L, &Engine::Object::addTorque);
}

int addTorqueRel(lua_State* L)
{
    return applyVec3(L, &Engine::Object::addTorqueRel);
}

int setColor(lua_State* L)
{
    // The colour is tested before the handle is read.
    if (!checkArgs(L, {ANY, NUMBER, NUMBER, NUMBER}))
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o != nullptr)
        o->setColor(toFloat(L, 2), toFloat(L, 3), toFloat(L, 4));
    return 0;
}

int setTransparency(lua_State* L)
{
    if (!checkArgs(L, {ANY, NUMBER}))
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o != nullptr)
        o->setTransparency(toFloat(L, 2));
    return 0;
}

int setGravityMode(lua_State* L)
{
    if (!checkArgs(L, {ANY, BOOLEAN}))
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o != nullptr)
        o->setGravityMode(lua_toboolean(L, 2) != 0);
    return 0;
}

// The second table is another handle, of which only the id is used, as the texture name. If no id
// can be read from it, the object keeps its present texture.
int setTexture(lua_State* L)
{
    if (!checkArgs(L, {TABLE, TABLE}))
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o == nullptr)
        return 0;
    lua_Integer texture = 0;
    if (getHandleId(L, 2, &texture))
        o->setTexture(static_cast<GLuint>(texture));
    return 0;
}

int setTextureScale(lua_State* L)
{
    if (!checkArgs(L, {TABLE, NUMBER}))
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o != nullptr)
        o->setTextureScale(toFloat(L, 2));
    return 0;
}

int setMass(lua_State* L)
{
    if (!checkArgs(L, {TABLE, NUMBER}))
        return 0;
    Engine::Object* o = getObject(L, 1);
    if (o != nullptr)
        o->setMass(toFloat(L, 2));
    return 0;
}

// Pushes a number in every case, so a script can calculate with the result unchecked; 0 also
// stands for a wrong argument count or an object that is gone.
int getMass(lua_State* L)
{
    Engine::Object* o = lua_gettop(L) == 1 ? tableHandle(L) : nullptr;
    lua_pushnumber(L, o != nullptr ? o->getMass() : 0.0);
    return 1;
}

// Returns six numbers, the three lower bounds and then the three upper ones, the order getSize
// relies on. Failure gives a single nil, so testing the first result is enough.
int getAABB(lua_State* L)
{
    Engine::Object* o = lua_gettop(L) == 1 ? tableHandle(L) : nullptr;
    if (o == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    const float* aabb = o->getAABB();
    for (int i = 0; i < 6; i++)
        lua_pushnumber(L, aabb[i]);
    return 6;
}

int getSize(lua_State* L)
{
    Engine::Object* o = lua_gettop(L) == 1 ? tableHandle(L) : nullptr;
    if (o == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    // Each extent is the upper bound minus the lower one on the same axis, three places apart:
    // bounds -1, 0, -2, 1, 3, 2 give 2, 3, 4.
    const float* aabb = o->getAABB();
    for (int i = 0; i < 3; i++)
        lua_pushnumber(L, aabb[i + 3] - aabb[i]);
    return 3;
}

} // namespace object
} // namespace vl
