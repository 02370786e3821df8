/*
 * Connects input events to script functions. A handler is stored in a Lua global named
 * "__vl_event_" plus the event name, and a flag beside it says whether it may be called. Handlers
 * come either from a scan for well-known global functions or from the script registering them at
 * run time. The event methods test the flag, push the arguments in order and leave the protected
 * call to callHandlerGlobal; the key events also keep the set of held keys, whether or not a
 * handler exists.
 */
#include "engine/Engine.h"

#include <cstring>

#include "engine/EngineHandlerCall.h"

// Each flag is decided anew from the globals as they are now, so a handler registered at run time
// is dropped if no global function of the matching name exists. A script function init_event, for
// example, ends up in "__vl_event_init".
void Engine::checkForAllHandlerFunctions()
{
    checkForFunctionFull("init_event", "init", m_has_init_handler);
    checkForFunctionFull("reinit_event", "reinit", m_has_reinit_handler);
    checkForFunctionFull("update_event", "update", m_has_update_handler);
    checkForFunctionFull("update_overlay_event", "update_overlay", m_has_update_overlay_handler);
    checkForFunctionFull("key_down_event", "key_down", m_has_key_down_handler);
    checkForFunctionFull("key_up_event", "key_up", m_has_key_up_handler);
    checkForFunctionFull("mousebutton_down_event", "mousebutton_down",
                         m_has_mousebutton_down_handler);
    checkForFunctionFull("mousebutton_up_event", "mousebutton_up", m_has_mousebutton_up_handler);
    checkForFunctionFull("mouse_motion_event", "mouse_motion", m_has_mouse_motion_handler);
}

void Engine::checkForFunctionFull(const std::string& function_name, const std::string& event_name,
                                  bool& flag)
{
    lua_State* L = m_lua_state;
    lua_getfield(L, LUA_GLOBALSINDEX, function_name.c_str());
    if (lua_type(L, -1) == LUA_TFUNCTION)
    {
        // The function is at the top of the stack, hence -1. The call leaves it there, so the pop
        // after it is still needed to keep the stack balanced.
        doRegisterHandlerFull(-1, "__vl_event_" + event_name, flag);
        lua_pop(L, 1);
    }
    else
    {
        lua_pop(L, 1);
        flag = false;
    }
}

void Engine::doRegisterHandlerFull(int index, const std::string& global_name, bool& flag)
{
    lua_State* L = m_lua_state;
    // lua_setfield pops the value it stores, so it is given a copy and the caller's stack stays as
    // it was.
    lua_pushvalue(L, index);
    lua_setfield(L, LUA_GLOBALSINDEX, global_name.c_str());
    flag = true;
}

namespace
{
// The flag of one of the events a script may set and clear at run time, or
// null for any other name.
bool* runtimeHandlerFlag(const char* name, bool& update, bool& update_overlay, bool& key_down,
                         bool& key_up, bool& mousebutton_down, bool& mousebutton_up,
                         bool& mouse_motion)
{
    struct Entry
    {
        const char* name;
        bool* flag;
    };
    // init and reinit are left out, so a script cannot set or clear those two through the run-time
    // calls. Names must match exactly, including case.
    const Entry entries[] = {{"update", &update},
                             {"update_overlay", &update_overlay},
                             {"key_down", &key_down},
                             {"key_up", &key_up},
                             {"mousebutton_down", &mousebutton_down},
                             {"mousebutton_up", &mousebutton_up},
                             {"mouse_motion", &mouse_motion}};
    for (const Entry& e : entries)
        if (std::strcmp(name, e.name) == 0)
            return e.flag;
    return nullptr;
}
} // namespace

// Wrong arguments and unknown event names are ignored without an error, and the script gets no
// results either way. A second registration for the same event replaces the first function.
int Engine::registerEventHandler(lua_State* L)
{
    if (lua_gettop(L) != 2 || !lua_isstring(L, 1) || lua_type(L, 2) != LUA_TFUNCTION)
        return 0;
    size_t len = 0;
    const char* name = lua_tolstring(L, 1, &len);
    if (std::strlen(name) != len)
        return 0; // a zero byte inside makes it no event name
    bool* flag = runtimeHandlerFlag(name, m_has_update_handler, m_has_update_overlay_handler,
                                    m_has_key_down_handler, m_has_key_up_handler,
                                    m_has_mousebutton_down_handler, m_has_mousebutton_up_handler,
                                    m_has_mouse_motion_handler);
    if (flag != nullptr)
        doRegisterHandlerFull(2, std::string("__vl_event_") + name, *flag);
    return 0;
}

int Engine::clearEventHandler(lua_State* L)
{
    if (lua_gettop(L) != 1 || !lua_isstring(L, 1))
        return 0;
    size_t len = 0;
    const char* name = lua_tolstring(L, 1, &len);
    // "update" followed by a zero byte and "x" has length 8 but strlen 6, so it is ignored and not
    // mistaken for "update".
    if (std::strlen(name) != len)
        return 0;
    bool* flag = runtimeHandlerFlag(name, m_has_update_handler, m_has_update_overlay_handler,
                                    m_has_key_down_handler, m_has_key_up_handler,
                                    m_has_mousebutton_down_handler, m_has_mousebutton_up_handler,
                                    m_has_mouse_motion_handler);
    // Lowering the flag is enough to stop the calls; the function stays in its global until
    // another registration replaces it.
    if (flag != nullptr)
        *flag = false;
    return 0;
}

void Engine::key_down_event(int keysym)
{
    // SDL 1.2 reports no codes beyond the table; anything else is dropped.
    if (keysym < 0 || keysym > 323)
        return;
    const char* name = sdl_keymap[keysym];
    // Recorded before the handler runs, so isKeyDown already answers true for this key inside it.
    m_keys_down[name] = true;
    if (m_has_key_down_handler)
    {
        lua_pushstring(m_lua_state, name);
        callHandlerGlobal(*this, m_lua_state, "__vl_event_key_down", 1);
    }
}

void Engine::key_up_event(int keysym)
{
    if (keysym < 0 || keysym > 323)
        return;
    const char* name = sdl_keymap[keysym];
    // Removed before the handler runs, so inside it the key already counts as released. Erasing a
    // name that is not there does nothing.
    m_keys_down.erase(name);
    if (m_has_key_up_handler)
    {
        lua_pushstring(m_lua_state, name);
        callHandlerGlobal(*this, m_lua_state, "__vl_event_key_up", 1);
    }
}

bool Engine::isKeyDown(const std::string& name)
{
    // Being in the map is what counts as down. Using find instead of the index operator keeps a
    // query from adding an entry and so marking the key as held.
    return m_keys_down.find(name) != m_keys_down.end();
}

void Engine::mouse_motion_event(int x, int y, int xrel, int yrel)
{
    if (!m_has_mouse_motion_handler)
        return;
    lua_State* L = m_lua_state;
    lua_pushnumber(L, x);
    // SDL counts y from the top, scripts from the bottom: in a window 600 high, y 100 becomes 500.
    // The relative motion below changes sign for the same reason, so moving up is positive.
    lua_pushnumber(L, m_av.getHeight() - y);
    lua_pushnumber(L, xrel);
    lua_pushnumber(L, -yrel);
    callHandlerGlobal(*this, L, "__vl_event_mouse_motion", 4);
}

void Engine::mousebutton_down_event(int button, int x, int y)
{
    if (!m_has_mousebutton_down_handler)
        return;
    lua_State* L = m_lua_state;
    // The pushes follow the order of the handler's parameters: button, x, y. The 3 passed below
    // must match their number, since callHandlerGlobal uses it to slide the function beneath them.
    lua_pushinteger(L, button);
    lua_pushnumber(L, x);
    lua_pushnumber(L, m_av.getHeight() - y);
    callHandlerGlobal(*this, L, "__vl_event_mousebutton_down", 3);
}

void Engine::mousebutton_up_event(int button, int x, int y)
{
    if (!m_has_mousebutton_up_handler)
        return;
    lua_State* L = m_lua_state;
    lua_pushinteger(L, button);
    lua_pushnumber(L, x);
    lua_pushnumber(L, m_av.getHeight() - y);
    callHandlerGlobal(*this, L, "__vl_event_mousebutton_up", 3);
}
