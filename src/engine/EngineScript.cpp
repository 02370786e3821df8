#include "engine/Engine.h"

#include <FTGL/ftgl.h>

#include <iostream>

#include "engine/EngineHandlerCall.h"
#include "script/vl.h"

void Engine::registerLibraries()
{
    lua_State* L = m_lua_state;
    lua_CFunction openers[] = {luaopen_string, luaopen_math, luaopen_table};
    for (lua_CFunction opener : openers)
    {
        lua_pushcclosure(L, opener, 0);
        lua_pcall(L, 0, 0, 0);
    }
    // The library script's status is of no interest: a broken one is silent.
    vl::register_functions(L);
}

bool Engine::load(const char* path)
{
    m_program_path = path;
    m_program_directory = directoryOf(m_program_path);

    std::string fontPath = locateResource("FreeSans.ttf");
    if (fontPath.empty())
    {
        std::cerr << "Couldn't locate FreeSans.ttf" << std::endl;
        return false;
    }
    m_font = new FTBufferFont(fontPath.c_str());
    m_font_size = -1;
    if (m_font->Error() != 0)
        std::cerr << "Error loading font '" << fontPath << "'" << std::endl;
    // The font sets up its texture slots at once; made here, outside any
    // display list, that set-up runs now instead of being recorded.
    glPushAttrib(GL_TEXTURE_BIT);
    m_list_font = new FTBufferFont(fontPath.c_str());
    glPopAttrib();

    lua_State* L = m_lua_state;
    if (L == nullptr)
    {
        // Nothing can run without a state; report it like Lua's memory error.
        std::cerr << "Engine: Error: not enough memory" << std::endl;
        std::cerr << "Error loading '" << path << "'" << std::endl;
        std::cerr << "Exiting." << std::endl;
        return false;
    }

    int status = luaL_loadfile(L, path);
    if (status != 0)
    {
        reportErrors(status);
        std::cerr << "Error loading '" << path << "'" << std::endl;
        std::cerr << "Exiting." << std::endl;
        return false;
    }

    lua_sethook(L, ::debug_hook, LUA_MASKCOUNT, 250000000);

    status = lua_pcall(L, 0, 0, 0);
    if (status != 0)
    {
        reportErrors(status);
        return false;
    }

    checkForAllHandlerFunctions();

    if (m_has_init_handler)
        callHandlerGlobal(*this, L, "__vl_event_init", 0);
    return true;
}

bool Engine::importFullPath(const char* path)
{
    lua_State* L = m_lua_state;
    int status = luaL_loadfile(L, path);
    if (status != 0)
    {
        // The compiler's message stays unprinted; the status tells the kind.
        lua_pop(L, 1);
        std::cerr << "Error " << status << " loading '" << path << "'" << std::endl;
        return false;
    }
    status = lua_pcall(L, 0, 0, 0);
    if (status != 0)
    {
        reportErrors(status);
        return false;
    }
    return true;
}

void Engine::reloadProgram()
{
    importFullPath(m_program_path.c_str());
    checkForAllHandlerFunctions();
    if (m_has_reinit_handler)
        callHandlerGlobal(*this, m_lua_state, "__vl_event_reinit", 0);
}

void Engine::reportErrors(int status)
{
    if (status == 0)
        return;
    lua_State* L = m_lua_state;
    size_t len = 0;
    const char* msg = lua_tolstring(L, -1, &len);
    std::cerr << "Engine: Error: ";
    if (msg != nullptr)
        std::cerr.write(msg, static_cast<std::streamsize>(len));
    std::cerr << std::endl;
    // Popped last, because msg points into the string on the stack.
    lua_pop(L, 1);
}
