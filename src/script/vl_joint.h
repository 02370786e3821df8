#ifndef VORLUNE_SCRIPT_VL_JOINT_H
#define VORLUNE_SCRIPT_VL_JOINT_H

// Joint handles as scripts see them. A hinge's handle holds only its `id`;
// an angular motor's holds its `id` and eight methods, in the order below.
// The factories _createHinge and _createAMotor are declared in script/vl.h.
//
// The methods demand their count and kinds, then read the handle's `id`;
// the values a motor cannot take are refused by the engine, silently.

#include <lua.hpp>

namespace vl
{
namespace joint
{

int setAMotorLoStop(lua_State* L);
int setAMotorHiStop(lua_State* L);
int setAMotorVel(lua_State* L);
int setAMotorFMax(lua_State* L);
int setAMotorBounce(lua_State* L);
int setAMotorAxis(lua_State* L);
int setAMotorNumAxes(lua_State* L);
int setAMotorAngle(lua_State* L);

} // namespace joint
} // namespace vl

#endif
