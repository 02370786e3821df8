// Scene-object factories, handle registration and the whole-scene functions.

#include "script/vl_object.h"

#include <string>

#include "engine/EngineObject.h"
#include "script/vl.h"

namespace vl
{

namespace
{

// The handle's methods in the order scripts see them set.
const Method methods[] = {
    {"draw", object::draw},
    {"setPosition", object::setPosition},
    {"getPosition", object::getPosition},
    {"setRotation", object::setRotation},
    {"clone", object::clone},
    {"destroy", object::destroy},
    {"setVisible", object::setVisible},
    {"addForce", object::addForce},
    {"addForceRel", object::addForceRel},
    {"addTorque", object::addTorque},
    {"addTorqueRel", object::addTorqueRel},
    {"setColor", object::setColor},
    {"setTransparency", object::setTransparency},
    {"setGravityMode", object::setGravityMode},
    {"setTexture", object::setTexture},
    {"setTextureScale", object::setTextureScale},
    {"setMass", object::setMass},
    {"getMass", object::getMass},
    {"getAABB", object::getAABB},
    {"getSize", object::getSize},
};

// The numbers of a primitive's arguments, in argument order.
refptr<std::vector<float> > numberArgs(lua_State* L, int first, int last)
{
    refptr<std::vector<float> > params(new std::vector<float>());
    for (int i = first; i <= last; i++)
        params->push_back(toFloat(L, i));
    return params;
}

} // namespace

namespace object
{

Engine::Object* getObject(lua_State* L, int index)
{
    int id = 0;
    if (!getRegistryId(L, index, &id))
        return nullptr;
    return g_engine->getObject(id);
}

} // namespace object

void createLuaObject(lua_State* L, int id)
{
    pushHandle(L, id, methods);
    int handle = lua_gettop(L);
    // May raise Lua's indexing error when the script replaced vl or
    // vl._objects; the object then stays registered without a handle.
    lua_getglobal(L, "vl");
    lua_getfield(L, -1, "_objects");
    lua_pushinteger(L, id);
    lua_pushvalue(L, handle);
    lua_settable(L, -3);
    lua_settop(L, handle);
}

void addManagedObject(lua_State* L, bool is_static, bool is_reference, bool enable_blending,
                      OdeWorld::GeomType type, refptr<std::vector<float> > params)
{
    int id = g_engine->addObject(is_static, is_reference, enable_blending, type, params);
    createLuaObject(L, id);
}

namespace
{
// A box, sphere or capsule: its size numbers are arguments 1 to numbers and
// the static, reference and blending flags follow them. Nil when the
// arguments did not check.
int createPrimitive(lua_State* L, bool argsChecked, OdeWorld::GeomType type, int numbers)
{
    if (!argsChecked)
    {
        lua_pushnil(L);
        return 1;
    }
    addManagedObject(L, lua_toboolean(L, numbers + 1) != 0, lua_toboolean(L, numbers + 2) != 0,
                     lua_toboolean(L, numbers + 3) != 0, type, numberArgs(L, 1, numbers));
    return 1;
}
} // namespace

int createBoxSpecify(lua_State* L)
{
    return createPrimitive(L, checkArgs(L, {NUMBER, NUMBER, NUMBER, BOOLEAN, BOOLEAN, BOOLEAN}),
                           OdeWorld::GEOM_BOX, 3);
}

int createSphereSpecify(lua_State* L)
{
    return createPrimitive(L, checkArgs(L, {NUMBER, BOOLEAN, BOOLEAN, BOOLEAN}),
                           OdeWorld::GEOM_SPHERE, 1);
}

int createCapsuleSpecify(lua_State* L)
{
    return createPrimitive(L, checkArgs(L, {NUMBER, NUMBER, BOOLEAN, BOOLEAN, BOOLEAN}),
                           OdeWorld::GEOM_CAPSULE, 2);
}

int createPlaneSpecify(lua_State* L)
{
    int n = lua_gettop(L);
    if (n != 6 && n != 8)
    {
        lua_pushnil(L);
        return 1;
    }
    for (int i = 1; i <= n - 2; i++)
    {
        if (!isArg(L, i, NUMBER))
        {
            lua_pushnil(L);
            return 1;
        }
    }
    // The two flags are taken by truth; planes are never static anyway.
    addManagedObject(L, true, lua_toboolean(L, n - 1) != 0, lua_toboolean(L, n) != 0,
                     OdeWorld::GEOM_PLANE, numberArgs(L, 1, n - 2));
    return 1;
}

int loadModelSpecify(lua_State* L)
{
    if (!checkArgs(L, {STRING, NUMBER, BOOLEAN, BOOLEAN, BOOLEAN}))
    {
        lua_pushnil(L);
        return 1;
    }
    // Up to the first zero byte.
    std::string name(lua_tostring(L, 1));
    int id = g_engine->loadModel(name, lua_toboolean(L, 3) != 0, lua_toboolean(L, 4) != 0,
                                 lua_toboolean(L, 5) != 0, toFloat(L, 2));
    if (id > 0)
        createLuaObject(L, id);
    else
        lua_pushnil(L);
    return 1;
}

int drawObjects(lua_State*)
{
    g_engine->drawObjects();
    return 0;
}

int clearWorld(lua_State*)
{
    // vl._objects keeps its handles; their ids are never given out again.
    g_engine->clearWorld();
    return 0;
}

} // namespace vl
