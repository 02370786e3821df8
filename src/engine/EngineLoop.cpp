#include "engine/Engine.h"

#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <unistd.h>

#include "engine/EngineHandlerCall.h"

namespace
{
// The frame period in milliseconds.
const Uint32 kFramePeriod = 25;
// The most 1 ms physics steps one update catches up. Without a bound, a
// world that costs more than real time to step makes every frame later than
// the one before; beyond it the missed time is dropped, as missed frame
// ticks are, and the world runs slower than real time instead.
const Uint32 kMaxCatchUpSteps = 100;

// The frame timer's view of the engine. The callback runs wholly under the
// lock, so once run() has cleared the target no callback can touch the
// engine any more, even one SDL started just before the timer was removed.
std::mutex g_timer_lock;
Engine* g_timer_target = nullptr;
// Tick count at which the next update is due. Timers only fire on a coarse
// grid and late, so each callback asks for exactly the wait to this point:
// the ticks keep an absolute 25 ms schedule instead of drifting.
Uint32 g_next_due = 0;
} // namespace

Uint32 Engine::updateCallback(Uint32 interval, void* param)
{
    std::lock_guard<std::mutex> lock(g_timer_lock);
    if (g_timer_target == nullptr || g_timer_target != param)
        return 0; // the loop is gone: stop firing
    return static_cast<Engine*>(param)->updateCallback(interval);
}

Uint32 Engine::updateCallback(Uint32 interval)
{
    // SDL hands back the wait last asked for, rounded to its timer grid; the
    // schedule advances by the frame period whatever that was.
    (void)interval;
    if (m_drawing.load())
    {
        // A frame is still running: hold this tick back and look again soon
        // instead of losing it, so a frame that ends late does not cost the
        // next one a whole period. The schedule does not move meanwhile.
        return 1;
    }
    SDL_PushEvent(&m_update_event); // a full queue drops this tick
    Uint32 now = SDL_GetTicks();
    g_next_due += kFramePeriod;
    Sint32 wait = static_cast<Sint32>(g_next_due - now);
    if (wait <= 0)
    {
        // Further behind than a whole period (slow frames): skip the missed
        // ticks rather than firing a burst, keeping the schedule's phase.
        Uint32 behind = now - g_next_due;
        g_next_due += (behind / kFramePeriod + 1) * kFramePeriod;
        wait = static_cast<Sint32>(g_next_due - now);
    }
    return static_cast<Uint32>(wait);
}

void Engine::run()
{
    {
        std::lock_guard<std::mutex> lock(g_timer_lock);
        g_timer_target = this;
        g_next_due = SDL_GetTicks() + kFramePeriod;
    }
    SDL_TimerID timer = SDL_AddTimer(kFramePeriod, Engine::updateCallback, this);

    SDL_Event event;
    bool running = true;
    while (running)
    {
        if (SDL_WaitEvent(&event) == 0)
            break;
        m_event_time = SDL_GetTicks();
        switch (event.type)
        {
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym)
            {
            case SDLK_ESCAPE:
                running = false;
                break;
            case SDLK_F1:
                SDL_WM_ToggleFullScreen(m_av.getSurface());
                break;
            case SDLK_F2:
                m_input_grabbed = !m_input_grabbed;
                m_cursor_visible = !m_cursor_visible;
                SDL_ShowCursor((m_cursor_visible || m_script_cursor_visible) ? SDL_ENABLE
                                                                             : SDL_DISABLE);
                SDL_WM_GrabInput(m_input_grabbed ? SDL_GRAB_ON : SDL_GRAB_OFF);
                break;
            case SDLK_F5:
                reloadProgram();
                break;
            default:
                key_down_event(event.key.keysym.sym);
                break;
            }
            break;
        case SDL_KEYUP:
            key_up_event(event.key.keysym.sym);
            break;
        case SDL_MOUSEMOTION:
            mouse_motion_event(event.motion.x, event.motion.y, event.motion.xrel,
                               event.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
            mousebutton_down_event(event.button.button, event.button.x, event.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            mousebutton_up_event(event.button.button, event.button.x, event.button.y);
            break;
        case SDL_QUIT:
            running = false;
            break;
        case SDL_USEREVENT:
            if (event.user.code == USER_EVENT_UPDATE)
                update_event();
            else if (event.user.code == USER_EVENT_EXIT)
                running = false;
            break;
        default:
            break;
        }
    }

    SDL_RemoveTimer(timer);
    std::lock_guard<std::mutex> lock(g_timer_lock);
    g_timer_target = nullptr;
}

void Engine::update_event()
{
    m_drawing = true;
    if (m_auto_physics)
        doPhysics();
    if (m_auto_start_frame)
        startFrame();
    if (m_has_update_handler)
        callHandlerGlobal(*this, m_lua_state, "__vl_event_update", 0);
    if (m_auto_draw_objects)
        drawObjects();
    update_overlay_event();
    if (m_auto_end_frame)
        endFrame();
    m_drawing = false;
}

void Engine::doPhysics()
{
    // One clock for the frame and the script's own doPhysics calls.
    static Uint32 last_updated = 0;
    Uint32 now = SDL_GetTicks();
    if (last_updated != 0)
    {
        Uint32 steps = now - last_updated;
        if (steps > kMaxCatchUpSteps)
            steps = kMaxCatchUpSteps;
        for (Uint32 i = 0; i < steps; ++i)
            m_world.step();
    }
    last_updated = now;
}

void Engine::startFrame()
{
    checkGLErrorLine("startFrame", 426);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(m_eye[0], m_eye[1], m_eye[2], m_center[0], m_center[1], m_center[2], m_up[0],
              m_up[1], m_up[2]);
    checkGLErrorLine("startFrame", 433);
}

void Engine::endFrame()
{
    SDL_GL_SwapBuffers();
}

void Engine::exit()
{
    SDL_PushEvent(&m_exit_event);
}

int Engine::setCamera(lua_State* L)
{
    int n = lua_gettop(L);
    double v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 1; i <= n && i <= 9; ++i)
    {
        int t = lua_type(L, i);
        v[i - 1] = (t == LUA_TNUMBER || t == LUA_TSTRING) ? lua_tonumber(L, i) : 0.0;
    }
    if (n >= 3)
    {
        m_eye[0] = v[0];
        m_eye[1] = v[1];
        m_eye[2] = v[2];
    }
    if (n >= 6)
    {
        m_center[0] = v[3];
        m_center[1] = v[4];
        m_center[2] = v[5];
    }
    if (n >= 9)
    {
        m_up[0] = v[6];
        m_up[1] = v[7];
        m_up[2] = v[8];
    }
    return 0;
}

int Engine::getCamera(lua_State* L)
{
    const double* parts[3] = {m_eye, m_center, m_up};
    for (const double* p : parts)
        for (int i = 0; i < 3; ++i)
            lua_pushnumber(L, p[i]);
    return 9;
}

void Engine::debug_hook(lua_Debug* ar)
{
    (void)ar;
    Uint32 now = SDL_GetTicks();
    if (now - m_event_time > 10000)
    {
        // End at once: the timer and audio threads are still running, and
        // exit handlers tearing down libraries under them can crash the
        // process instead of ending it with the watchdog's status.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        _exit(3);
    }
}

void debug_hook(lua_State* L, lua_Debug* ar)
{
    (void)L;
    if (g_engine != nullptr)
        g_engine->debug_hook(ar);
}

void checkGLErrorLine(const char* name, int line)
{
    GLenum err = glGetError();
    if (err == GL_NO_ERROR)
        return;
    std::cerr << "gl error in " << name << ": " << std::dec << err << " (0x" << std::hex << err
              << std::dec << ") at line " << line << std::endl;
}
