// The drawing functions of the table: textures, text, 2D shapes, images and
// raw display lists. Each tests its whole argument list before reading any
// of it and then calls the engine operation of the same kind.

#include "script/vl.h"

#include "engine/Engine.h"

#include <climits>

namespace vl
{

namespace
{

// True when there are min or max arguments (max = min + 1 for a trailing
// optional number) and every one is a number.
bool numbers(lua_State* L, int min, int max)
{
    int n = lua_gettop(L);
    if (n != min && n != max)
        return false;
    for (int i = 1; i <= n; ++i)
        if (!lua_isnumber(L, i))
            return false;
    return true;
}

// The optional trailing number at index, or fallback when it is absent.
float optional(lua_State* L, int index, float fallback)
{
    return lua_gettop(L) >= index ? toFloat(L, index) : fallback;
}

} // namespace

int loadTexture(lua_State* L)
{
    if (checkArgs(L, {STRING}))
    {
        // A number is looked up in its string form ("5" for 5).
        GLuint texture = g_engine->loadTexture(lua_tostring(L, 1));
        if (texture != 0)
        {
            pushHandle(L, static_cast<lua_Integer>(texture));
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

// Any arguments are ignored.
int getScreenSize(lua_State* L)
{
    int width = 0;
    int height = 0;
    g_engine->getScreenSize(&width, &height);
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    return 2;
}

// The position is made whole first, so text always starts on a pixel.
int drawText(lua_State* L)
{
    if (!checkArgs(L, {STRING, NUMBER, NUMBER, NUMBER, NUMBER, NUMBER, NUMBER}))
        return 0;
    float y = static_cast<float>(lua_tointeger(L, 7));
    float x = static_cast<float>(lua_tointeger(L, 6));
    int size = toInt(L, 5);
    float b = toFloat(L, 4);
    float g = toFloat(L, 3);
    float r = toFloat(L, 2);
    g_engine->drawText(lua_tostring(L, 1), r, g, b, size, x, y);
    return 0;
}

// Always two numbers: 0, 0 for wrong arguments.
int getTextSize(lua_State* L)
{
    float width = 0;
    float height = 0;
    if (checkArgs(L, {STRING, NUMBER}))
    {
        int size = toInt(L, 2);
        g_engine->getTextSize(lua_tostring(L, 1), size, &width, &height);
    }
    lua_pushnumber(L, width);
    lua_pushnumber(L, height);
    return 2;
}

int drawLine(lua_State* L)
{
    if (!numbers(L, 7, 8))
        return 0;
    float width = optional(L, 8, 1.0f);
    float y2 = toFloat(L, 7);
    float x2 = toFloat(L, 6);
    float y1 = toFloat(L, 5);
    float x1 = toFloat(L, 4);
    float b = toFloat(L, 3);
    float g = toFloat(L, 2);
    float r = toFloat(L, 1);
    g_engine->drawLine(r, g, b, x1, y1, x2, y2, width);
    return 0;
}

int drawPoint(lua_State* L)
{
    if (!numbers(L, 6, 7))
        return 0;
    float z = optional(L, 7, 0.0f);
    float y = toFloat(L, 6);
    float x = toFloat(L, 5);
    float b = toFloat(L, 4);
    float g = toFloat(L, 3);
    float r = toFloat(L, 2);
    float size = toFloat(L, 1);
    g_engine->drawPoint(size, r, g, b, x, y, z);
    return 0;
}

namespace
{
// drawRect and fillRect share their arguments.
int rect(lua_State* L, void (Engine::*draw)(float, float, float, float, float, float, float,
                                            float))
{
    if (!numbers(L, 7, 8))
        return 0;
    float rotation = optional(L, 8, 0.0f);
    float y = toFloat(L, 7);
    float x = toFloat(L, 6);
    float height = toFloat(L, 5);
    float width = toFloat(L, 4);
    float b = toFloat(L, 3);
    float g = toFloat(L, 2);
    float r = toFloat(L, 1);
    (g_engine->*draw)(r, g, b, width, height, x, y, rotation);
    return 0;
}

// The arc functions: eight numbers, or six for a whole circle.
int arc(lua_State* L, void (Engine::*draw)(float, float, float, float, float, float, float,
                                           float),
        bool circle)
{
    int count = circle ? 6 : 8;
    if (!numbers(L, count, count))
        return 0;
    float a2 = circle ? 360.0f : toFloat(L, 8);
    float a1 = circle ? 0.0f : toFloat(L, 7);
    float radius = toFloat(L, 6);
    float y = toFloat(L, 5);
    float x = toFloat(L, 4);
    float b = toFloat(L, 3);
    float g = toFloat(L, 2);
    float r = toFloat(L, 1);
    (g_engine->*draw)(r, g, b, x, y, radius, a1, a2);
    return 0;
}
} // namespace

int drawRect(lua_State* L)
{
    return rect(L, &Engine::drawRect);
}

int fillRect(lua_State* L)
{
    return rect(L, &Engine::fillRect);
}

int drawArc(lua_State* L)
{
    return arc(L, &Engine::drawArc, false);
}

int fillArc(lua_State* L)
{
    return arc(L, &Engine::fillArc, false);
}

int drawCircle(lua_State* L)
{
    return arc(L, &Engine::drawArc, true);
}

int fillCircle(lua_State* L)
{
    return arc(L, &Engine::fillArc, true);
}

// Any table with a numeric `id` serves as the texture; the stack is left
// as it was found.
int drawImage(lua_State* L)
{
    int n = lua_gettop(L);
    if (n != 5 && n != 6)
        return 0;
    for (int i = 1; i <= n; ++i)
    {
        bool ok = i == 5 ? lua_type(L, i) == LUA_TTABLE : lua_isnumber(L, i) != 0;
        if (!ok)
            return 0;
    }
    lua_Integer id = 0;
    // An id beyond the int range names no texture; it does not wrap round.
    if (!getHandleId(L, 5, &id) || id > INT_MAX || id < INT_MIN)
        return 0;
    float rotation = optional(L, 6, 0.0f);
    int texture = static_cast<int>(id);
    float y = toFloat(L, 4);
    float x = toFloat(L, 3);
    float height = toFloat(L, 2);
    float width = toFloat(L, 1);
    g_engine->drawImage(width, height, x, y, texture, rotation);
    return 0;
}

int startList(lua_State* L)
{
    lua_pushnumber(L, g_engine->startList());
    return 1;
}

int endList(lua_State*)
{
    g_engine->endList();
    return 0;
}

int callList(lua_State* L)
{
    if (checkArgs(L, {NUMBER}))
        g_engine->callList(static_cast<GLuint>(toInt(L, 1)));
    return 0;
}

} // namespace vl
