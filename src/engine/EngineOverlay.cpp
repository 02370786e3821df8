#include "engine/Engine.h"

#include "engine/EngineHandlerCall.h"

// The overlay pass of a frame: the script's overlay handler runs under a
// pixel projection with the origin at the bottom-left corner.
void Engine::update_overlay_event()
{
    if (!m_has_update_overlay_handler)
        return;
    checkGLErrorLine("update_overlay_event", 1037);
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    int w = m_av.getWidth();
    int h = m_av.getHeight();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1.01, 1.01);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    lua_State* L = m_lua_state;
    lua_pushnumber(L, w);
    lua_pushnumber(L, h);
    callHandlerGlobal(*this, L, "__vl_event_update_overlay", 2);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    checkGLErrorLine("update_overlay_event", 1062);
}
