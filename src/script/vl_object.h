#ifndef VORLUNE_SCRIPT_VL_OBJECT_H
#define VORLUNE_SCRIPT_VL_OBJECT_H

// Scene-object handles as scripts see them: a plain table with the object's
// `id` and twenty methods, kept in vl._objects under the id. The factories,
// drawObjects and clearWorld are declared in script/vl.h.

#include <lua.hpp>

#include <vector>

#include "engine/Engine.h"
#include "foundation/refptr.h"
#include "physics/OdeWorld.h"

namespace vl
{

// Builds the handle table for id (id first, then the methods in their fixed
// order), stores it in vl._objects[id] (vl and _objects looked up now) and
// leaves exactly that table pushed.
void createLuaObject(lua_State* L, int id);

// Registers a primitive with the engine and pushes its new handle.
void addManagedObject(lua_State* L, bool is_static, bool is_reference, bool enable_blending,
                      OdeWorld::GeomType type, refptr<std::vector<float> > params);

namespace object
{

// The object named by the field "id" of the value at index, read as
// value.id reads it (a number there makes Lua raise its indexing error);
// null when the field is no number or names no registered object.
Engine::Object* getObject(lua_State* L, int index);

// The methods of a handle, in the order they are set on it.
int draw(lua_State* L);
int setPosition(lua_State* L);
int getPosition(lua_State* L);
int setRotation(lua_State* L);
int clone(lua_State* L);
int destroy(lua_State* L);
int setVisible(lua_State* L);
int addForce(lua_State* L);
int addForceRel(lua_State* L);
int addTorque(lua_State* L);
int addTorqueRel(lua_State* L);
int setColor(lua_State* L);
int setTransparency(lua_State* L);
int setGravityMode(lua_State* L);
int setTexture(lua_State* L);
int setTextureScale(lua_State* L);
int setMass(lua_State* L);
int getMass(lua_State* L);
int getAABB(lua_State* L);
int getSize(lua_State* L);

} // namespace object
} // namespace vl

#endif
