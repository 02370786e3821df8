/*
 * Builds the id tables that scripts hold as handles and reads ids back, with a range check for
 * registry ids.
 */
#include "script/vl.h"

namespace vl
{

void pushHandle(lua_State* L, lua_Integer id)
{
    lua_createtable(L, 0, 1);
    lua_pushinteger(L, id);
    lua_setfield(L, -2, "id");
}

void pushHandle(lua_State* L, lua_Integer id, const Method* methods, int count)
{
    // Reserves room for id plus the methods, so three methods presize four fields.
    lua_createtable(L, 0, count + 1);
    lua_pushinteger(L, id);
    lua_setfield(L, -2, "id");
    for (int i = 0; i < count; ++i)
    {
        lua_pushcfunction(L, methods[i].function);
        lua_setfield(L, -2, methods[i].name);
    }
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

bool getRegistryId(lua_State* L, int index, int* id)
{
    lua_Integer value = 0;
    // Tested before narrowing, since 4294967297 could otherwise become 1; on failure the caller's
    // *id stays untouched.
    if (!getHandleId(L, index, &value) || value < 1 || value > INT_MAX)
        return false;
    *id = static_cast<int>(value);
    return true;
}

} // namespace vl
