// The joint factories and the methods of an angular motor's handle. Ends are
// resolved like any object handle; an end that names no registered object,
// or an object without a body, is the static world.

#include "script/vl_joint.h"

#include "engine/Engine.h"
#include "script/vl.h"
#include "script/vl_object.h"

namespace vl
{

namespace
{

// The motor handle's methods in the order scripts see them set.
const Method motorMethods[] = {
    {"setLoStop", joint::setAMotorLoStop},
    {"setHiStop", joint::setAMotorHiStop},
    {"setVel", joint::setAMotorVel},
    {"setFMax", joint::setAMotorFMax},
    {"setBounce", joint::setAMotorBounce},
    {"setAxis", joint::setAMotorAxis},
    {"setNumAxes", joint::setAMotorNumAxes},
    {"setAngle", joint::setAMotorAngle},
};

// Resolves both ends, the second also when the first names an object (either
// may raise Lua's indexing error). False when neither names one.
bool jointEnds(lua_State* L, Engine::Object** o1, Engine::Object** o2)
{
    *o1 = object::getObject(L, 1);
    *o2 = object::getObject(L, 2);
    return *o1 != nullptr || *o2 != nullptr;
}

typedef void (Engine::*MotorParam)(int, float);

// m:setX(value) for the five parameters of the first axis group.
int setParam(lua_State* L, MotorParam op)
{
    if (!checkArgs(L, {TABLE, NUMBER}))
        return 0;
    int id = 0;
    if (getRegistryId(L, 1, &id))
        (g_engine->*op)(id, toFloat(L, 2));
    return 0;
}

} // namespace

int _createHinge(lua_State* L)
{
    if (!checkArgs(L, {ANY, ANY, NUMBER, NUMBER, NUMBER, NUMBER, NUMBER, NUMBER}))
    {
        lua_pushnil(L);
        return 1;
    }
    Engine::Object* o1 = nullptr;
    Engine::Object* o2 = nullptr;
    if (!jointEnds(L, &o1, &o2))
    {
        lua_pushnil(L);
        return 1;
    }
    int id = g_engine->addHinge(o1, o2, toFloat(L, 3), toFloat(L, 4), toFloat(L, 5),
                                toFloat(L, 6), toFloat(L, 7), toFloat(L, 8));
    if (id == 0)
        lua_pushnil(L);
    else
        pushHandle(L, id);
    return 1;
}

int _createAMotor(lua_State* L)
{
    if (lua_gettop(L) != 2)
    {
        lua_pushnil(L);
        return 1;
    }
    Engine::Object* o1 = nullptr;
    Engine::Object* o2 = nullptr;
    if (!jointEnds(L, &o1, &o2))
    {
        lua_pushnil(L);
        return 1;
    }
    int id = g_engine->addAMotor(o1, o2);
    if (id == 0)
    {
        lua_pushnil(L);
        return 1;
    }
    pushHandle(L, id, motorMethods);
    return 1;
}

namespace joint
{

int setAMotorLoStop(lua_State* L)
{
    return setParam(L, &Engine::setAMotorLoStop);
}

int setAMotorHiStop(lua_State* L)
{
    return setParam(L, &Engine::setAMotorHiStop);
}

int setAMotorVel(lua_State* L)
{
    return setParam(L, &Engine::setAMotorVel);
}

int setAMotorFMax(lua_State* L)
{
    return setParam(L, &Engine::setAMotorFMax);
}

int setAMotorBounce(lua_State* L)
{
    return setParam(L, &Engine::setAMotorBounce);
}

int setAMotorAxis(lua_State* L)
{
    if (!checkArgs(L, {TABLE, NUMBER, NUMBER, NUMBER, NUMBER, NUMBER}))
        return 0;
    int id = 0;
    if (getRegistryId(L, 1, &id))
        g_engine->setAMotorAxis(id, toInt(L, 2), toInt(L, 3), toFloat(L, 4), toFloat(L, 5),
                                toFloat(L, 6));
    return 0;
}

int setAMotorNumAxes(lua_State* L)
{
    if (!checkArgs(L, {TABLE, NUMBER}))
        return 0;
    int id = 0;
    if (getRegistryId(L, 1, &id))
        g_engine->setAMotorNumAxes(id, toInt(L, 2));
    return 0;
}

int setAMotorAngle(lua_State* L)
{
    if (!checkArgs(L, {TABLE, NUMBER, NUMBER}))
        return 0;
    int id = 0;
    if (getRegistryId(L, 1, &id))
        g_engine->setAMotorAngle(id, toInt(L, 2), toFloat(L, 3));
    return 0;
}

} // namespace joint
} // namespace vl
