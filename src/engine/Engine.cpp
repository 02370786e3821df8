/*
 * Sets up the engine's state around a window that is already open, and takes it down again in a
 * fixed order. The constructor reads the cursor and grab state back from SDL, prepares the two
 * events the loop understands, and creates the Lua state last, once the other fields are set. The
 * destructor works the other way round, starting with Lua.
 */
#include "engine/Engine.h"

#include <FTGL/ftgl.h>

#include <cmath>

#include "av/AVSound.h"
#include "engine/EngineFileLoader.h"
#include "engine/EngineObject.h"

Engine* g_engine = nullptr;

std::string directoryOf(const std::string& path)
{
    // Either separator counts: "games/bin\run" gives "games/bin", while "/run" has its separator
    // at 0 and gives "".
    std::string::size_type pos = path.find_last_of("/\\");
    if (pos == std::string::npos)
        return ".";
    return path.substr(0, pos);
}

namespace
{
SDL_Event makeUserEvent(int code)
{
    SDL_Event e;
    // Clears the whole union, so the user event's data pointers are null too.
    SDL_memset(&e, 0, sizeof e);
    e.type = SDL_USEREVENT;
    e.user.code = code;
    return e;
}
} // namespace

Engine::Engine(const std::string& programPath, AV& av)
    : m_av(av),
      m_cursor_visible(false),
      m_script_cursor_visible(false),
      m_input_grabbed(false),
      m_file_loader(nullptr),
      m_lua_state(nullptr),
      m_next_object_index(1),
      m_next_sound_index(1),
      m_next_joint_index(1),
      m_eye{0.0, -1.0, 0.0},
      m_center{0.0, 0.0, 0.0},
      m_up{0.0, 0.0, 1.0},
      m_drawing(false),
      m_auto_physics(true),
      m_auto_start_frame(true),
      m_auto_end_frame(true),
      m_auto_draw_objects(true),
      m_event_time(0),
      m_font(nullptr),
      m_font_size(-1),
      m_list_font(nullptr),
      m_screen_dist(0.0),
      m_has_init_handler(false),
      m_has_reinit_handler(false),
      m_has_update_handler(false),
      m_has_update_overlay_handler(false),
      m_has_key_down_handler(false),
      m_has_key_up_handler(false),
      m_has_mousebutton_down_handler(false),
      m_has_mousebutton_up_handler(false),
      m_has_mouse_motion_handler(false)
{
    m_file_loader = new EngineFileLoader(this);

    m_event_time = 0;
    m_font = nullptr;

    // The window is open, so this is what the video mode set up.
    m_cursor_visible = (SDL_ShowCursor(SDL_QUERY) == 1);
    m_script_cursor_visible = false;
    // A query changes nothing. F2 in run() flips this flag and m_cursor_visible, so both must
    // start from the real state.
    m_input_grabbed = (SDL_WM_GrabInput(SDL_GRAB_QUERY) == SDL_GRAB_ON);

    // Half of the 60 degree vertical field of view the window sets.
    m_screen_dist = (m_av.getHeight() * 0.5) / std::tan(0.5235987755982988);

    m_engine_path = directoryOf(programPath);

    // Built once and reused: SDL_PushEvent copies the event into its queue.
    m_update_event = makeUserEvent(USER_EVENT_UPDATE);
    m_exit_event = makeUserEvent(USER_EVENT_EXIT);

    m_lua_state = luaL_newstate();
    // luaL_newstate gives null when memory runs out; the engine then exists without a script
    // state.
    if (m_lua_state != nullptr)
        registerLibraries();
}

Engine::~Engine()
{
    // No script function may run while the rest is torn down.
    if (m_lua_state != nullptr)
        lua_close(m_lua_state);
    m_lua_state = nullptr;

    // Runs while m_world still exists, since members are destroyed only after this body ends.
    clearWorld();

    delete m_file_loader;
    m_file_loader = nullptr;

    // Null if no font was created, which delete accepts.
    delete m_font;
    m_font = nullptr;
    delete m_list_font;
    m_list_font = nullptr;

    // Off the mixer before the registry drops the last references.
    for (std::map<int, refptr<AV::Sound> >::iterator it = m_sounds.begin(); it != m_sounds.end();
         ++it)
    {
        if (!it->second.isNull())
            it->second->stop();
    }
}
