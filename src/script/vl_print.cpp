/*
 * Writes Lua values as text to standard output and gives scripts functions to print, to step
 * through a table and to name a value's type. A printed value passes through print_val to
 * writeValue, which hands tables to writeTable; that calls back for each key and value, so nested
 * tables unfold recursively. Both share one list of open tables per printed value. They walk the
 * caller's Lua stack and must leave it balanced, or the traversal further out loses its key.
 */
#include "script/vl.h"

#include <iostream>
#include <vector>

namespace vl
{

namespace
{

// The tables being written, outermost first, so that a table that holds
// itself (directly or further down) is not entered again.
typedef std::vector<const void*> Nesting;

void writeTable(lua_State* L, int index, Nesting& nesting);

void writeValue(lua_State* L, int index, Nesting& nesting)
{
    switch (lua_type(L, index))
    {
    case LUA_TNUMBER:
        // lua_tonumber, never lua_tostring: a number key must stay a number
        // or the traversal of its table breaks.
        std::cout << static_cast<double>(lua_tonumber(L, index));
        break;
    case LUA_TSTRING:
        // Written as a C string, so the text ends at its first zero byte.
        std::cout << lua_tostring(L, index);
        break;
    case LUA_TTABLE:
        writeTable(L, index, nesting);
        break;
    case LUA_TFUNCTION:
        std::cout << "<function>";
        break;
    case LUA_TUSERDATA:
        std::cout << "<userdata>";
        break;
    case LUA_TLIGHTUSERDATA:
        std::cout << "<lightuserdata>";
        break;
    case LUA_TTHREAD:
        std::cout << "<thread>";
        break;
    default: // nil, boolean, none
        break;
    }
}

// The table {10, 20} comes out as { [1] => 10, [2] => 20 }.
void writeTable(lua_State* L, int index, Nesting& nesting)
{
    const void* table = lua_topointer(L, index);
    bool entered = false;
    for (const void* outer : nesting)
        entered = entered || outer == table;
    // The key, the value and the copy of the key that lua_next consumes.
    if (entered || !lua_checkstack(L, 3))
    {
        std::cout << "<table>";
        return;
    }
    // A relative index would shift as keys and values are pushed, so it is made absolute first: -1
    // with five values on the stack becomes 5.
    if (index < 0)
        index = lua_gettop(L) + index + 1;

    nesting.push_back(table);
    std::cout << "{ ";
    bool first = true;
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        if (!first)
            std::cout << ", ";
        first = false;
        std::cout << "[";
        writeValue(L, -2, nesting);
        std::cout << "] => ";
        writeValue(L, -1, nesting);
        lua_pop(L, 1);
    }
    std::cout << " }";
    // Only enclosing tables stay listed, so a table held twice side by side is written in full
    // both times.
    nesting.pop_back();
}

} // namespace

void print_val(lua_State* L, int index)
{
    Nesting nesting;
    writeValue(L, index, nesting);
}

// Nothing separates the arguments: 1 and 2 are written as 12.
int print(lua_State* L)
{
    int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i)
        print_val(L, i);
    return 0;
}

int println(lua_State* L)
{
    print(L);
    std::cout << std::endl;
    return 0;
}

int next(lua_State* L)
{
    int n = lua_gettop(L);
    if ((n != 1 && n != 2) || lua_type(L, 1) != LUA_TTABLE)
    {
        lua_pushnil(L);
        return 1;
    }
    if (n == 1)
        lua_pushnil(L);
    else
        lua_pushvalue(L, 2);
    // lua_next replaces the key with the following pair; a nil key starts the traversal, and the
    // end of the table gives a single nil.
    if (lua_next(L, 1) != 0)
        return 2;
    lua_pushnil(L);
    return 1;
}

// Any argument count other than one yields "nil", the same name as for a nil value.
int type(lua_State* L)
{
    const char* name = "nil";
    if (lua_gettop(L) == 1)
    {
        switch (lua_type(L, 1))
        {
        case LUA_TBOOLEAN:
            name = "boolean";
            break;
        case LUA_TNUMBER:
            name = "number";
            break;
        case LUA_TSTRING:
            name = "string";
            break;
        case LUA_TTABLE:
            name = "table";
            break;
        case LUA_TFUNCTION:
            name = "function";
            break;
        case LUA_TTHREAD:
            name = "thread";
            break;
        case LUA_TUSERDATA:
        case LUA_TLIGHTUSERDATA:
            name = "userdata";
            break;
        default:
            break;
        }
    }
    lua_pushstring(L, name);
    return 1;
}

} // namespace vl
