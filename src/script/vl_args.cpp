#include "script/vl.h"

namespace vl
{

bool isArg(lua_State* L, int index, ArgKind kind)
{
    switch (kind)
    {
    case NUMBER:
        return lua_isnumber(L, index) != 0;
    case STRING:
        return lua_isstring(L, index) != 0;
    case BOOLEAN:
        return lua_type(L, index) == LUA_TBOOLEAN;
    case TABLE:
        return lua_type(L, index) == LUA_TTABLE;
    case FUNCTION:
        return lua_type(L, index) == LUA_TFUNCTION;
    case ANY:
        return true;
    }
    return false;
}

bool checkArgs(lua_State* L, std::initializer_list<ArgKind> kinds)
{
    if (lua_gettop(L) != static_cast<int>(kinds.size()))
        return false;
    int index = 1;
    for (ArgKind kind : kinds)
    {
        if (!isArg(L, index, kind))
            return false;
        ++index;
    }
    return true;
}

float toFloat(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

void pushHandle(lua_State* L, lua_Integer id)
{
    lua_createtable(L, 0, 1);
    lua_pushinteger(L, id);
    lua_setfield(L, -2, "id");
}

bool getHandleId(lua_State* L, int index, lua_Integer* id)
{
    lua_getfield(L, index, "id");
    bool found = lua_isnumber(L, -1) != 0;
    if (found)
        *id = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return found;
}

} // namespace vl
