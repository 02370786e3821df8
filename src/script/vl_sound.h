#ifndef VORLUNE_SCRIPT_VL_SOUND_H
#define VORLUNE_SCRIPT_VL_SOUND_H

// Sound handles as scripts see them: a plain table with the sound's `id` and
// seven methods, made anew by each successful vl.loadSound (declared in
// script/vl.h). The engine keeps the sound; the handle holds only the id.

#include <lua.hpp>

#include "av/AV.h"
#include "foundation/refptr.h"

namespace vl
{
namespace sound
{

// The sound named by the field "id" of the table at index, or a refptr
// holding no sound when the field is no number or names no registered
// sound. The stack is left as it was. Callers test for a table first and
// keep the result until they return.
refptr<AV::Sound> getSound(lua_State* L, int index);

// The methods of a handle, in the order they are set on it.
int play(lua_State* L);
int resume(lua_State* L);
int stop(lua_State* L);
int loop(lua_State* L);
int loopForever(lua_State* L);
int getVolume(lua_State* L);
int setVolume(lua_State* L);

} // namespace sound
} // namespace vl

#endif
