#ifndef VORLUNE_TESTS_JOINTS_JOINTTEST_H
#define VORLUNE_TESTS_JOINTS_JOINTTEST_H

// A real engine with a game script, for joints: the scene objects the
// scripts make are reached by their handles, the world is stepped by the
// test, one fixed step at a time.

#include <ode/ode.h>

#include <cmath>
#include <string>

#include "engine/EngineObject.h"
#include "script/EngineFixture.h"

class JointTest : public EngineFixture
{
protected:
    // The scene object of the Lua handle expression.
    Engine::Object* object(const std::string& handle)
    {
        return m_engine->getObject(static_cast<int>(number(handle + ".id")));
    }

    dBodyID body(const std::string& handle)
    {
        Engine::Object* o = object(handle);
        return (o == nullptr || o->getOdeObject() == nullptr) ? nullptr
                                                              : o->getOdeObject()->getBody();
    }

    // The registered joint, or null.
    dJointID joint(int id)
    {
        std::map<int, dJointID>::const_iterator it = m_engine->getJoints().find(id);
        return it == m_engine->getJoints().end() ? nullptr : it->second;
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            m_engine->getWorld().step();
    }

    // Runs a chunk in the engine's state; the status, with Lua's message in
    // *error when it failed.
    int run(const std::string& code, std::string* error = nullptr)
    {
        lua_State* L = m_engine->getLuaState();
        int status = luaL_loadstring(L, code.c_str());
        if (status == 0)
            status = lua_pcall(L, 0, 0, 0);
        if (status != 0)
        {
            const char* message = lua_tostring(L, -1);
            if (error != nullptr)
                *error = message != nullptr ? message : "";
            lua_pop(L, 1);
        }
        EXPECT_EQ(0, lua_gettop(L));
        return status;
    }
};

// The angle of a body's turn about the world z axis.
inline double angleAboutZ(dBodyID b)
{
    const dReal* R = dBodyGetRotation(b);
    return std::atan2(R[4], R[0]);
}

#endif
