// vl.loadSound and the methods of sound handles. Every method finds its
// sound only through the handle's id and holds the engine's reference to it
// in a local refptr, so the reference goes on every way out, also when Lua
// unwinds through the method.

#include "script/vl_sound.h"

#include <string>

#include "av/AVSound.h"
#include "engine/Engine.h"
#include "script/vl.h"

namespace vl
{

namespace
{

// The handle's methods in the order scripts see them set.
const Method methods[] = {
    {"play", sound::play},
    {"resume", sound::resume},
    {"stop", sound::stop},
    {"loop", sound::loop},
    {"loopForever", sound::loopForever},
    {"getVolume", sound::getVolume},
    {"setVolume", sound::setVolume},
};

// The sound of a method's handle when the arguments check: exactly the
// kinds given, the first a table.
refptr<AV::Sound> handleSound(lua_State* L, std::initializer_list<ArgKind> kinds)
{
    if (!checkArgs(L, kinds))
        return refptr<AV::Sound>();
    return sound::getSound(L, 1);
}

} // namespace

int loadSound(lua_State* L)
{
    if (!checkArgs(L, {STRING}))
    {
        lua_pushnil(L);
        return 1;
    }
    int id = g_engine->loadSound(std::string(lua_tostring(L, 1)));
    if (id < 1)
    {
        lua_pushnil(L);
        return 1;
    }
    pushHandle(L, id, methods);
    return 1;
}

namespace sound
{

refptr<AV::Sound> getSound(lua_State* L, int index)
{
    int id = 0;
    if (!getRegistryId(L, index, &id))
        return refptr<AV::Sound>(static_cast<AV::Sound*>(nullptr));
    return g_engine->getSound(id);
}

int play(lua_State* L)
{
    refptr<AV::Sound> s = handleSound(L, {TABLE});
    if (!s.isNull())
        s->play();
    return 0;
}

int resume(lua_State* L)
{
    refptr<AV::Sound> s = handleSound(L, {TABLE});
    if (!s.isNull())
        s->resume();
    return 0;
}

int stop(lua_State* L)
{
    refptr<AV::Sound> s = handleSound(L, {TABLE});
    if (!s.isNull())
        s->stop();
    return 0;
}

int loop(lua_State* L)
{
    refptr<AV::Sound> s = handleSound(L, {TABLE, NUMBER});
    if (s.isNull())
        return 0;
    // A count beyond int keeps its side instead of wrapping round to another
    // count: far above, it is endless; far below, or not a number, once.
    s->loop(toInt(L, 2));
    return 0;
}

int loopForever(lua_State* L)
{
    refptr<AV::Sound> s = handleSound(L, {TABLE});
    if (!s.isNull())
        s->loop(AV::Sound::kEndless);
    return 0;
}

int getVolume(lua_State* L)
{
    refptr<AV::Sound> s = handleSound(L, {TABLE});
    if (s.isNull())
        return 0;
    lua_pushnumber(L, s->getVolume());
    return 1;
}

int setVolume(lua_State* L)
{
    refptr<AV::Sound> s = handleSound(L, {TABLE, NUMBER});
    if (!s.isNull())
        s->setVolume(toFloat(L, 2));
    return 0;
}

} // namespace sound
} // namespace vl
