// The overlay pass and the 2D primitives scripts draw with. The primitives
// draw in whatever projection and model-view matrix are current: window
// pixels inside the overlay handler, the scene's coordinates elsewhere. Each
// saves what it changes, except what its callers rely on staying set (the
// colour, and the point size of drawPoint).

#include "engine/Engine.h"

#include <cmath>

#include "engine/EngineArc.h"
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
    // The frame's camera matrix is not kept: the scene is drawn already.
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

void Engine::drawLine(float r, float g, float b, float x1, float y1, float x2, float y2,
                      float width)
{
    checkGLErrorLine("drawLine", 778);
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(width);
    glBegin(GL_LINES);
    glColor3f(r, g, b);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glEnd();
    glPopAttrib();
    checkGLErrorLine("drawLine", 788);
}

namespace
{
// A width x height rectangle centred on (x, y), turned by rotation degrees:
// its four corners counter-clockwise from the bottom-left, as mode, with
// smooth enabled for it. The outline and the filled form differ only in
// those and in their check points.
void rectangle(GLenum smooth, GLenum mode, float r, float g, float b, float width, float height,
               float x, float y, float rotation)
{
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(smooth);
    glPushMatrix();
    glTranslatef(x, y, 0);
    glRotatef(rotation, 0, 0, 1);
    glBegin(mode);
    glColor3f(r, g, b);
    float hw = width / 2;
    float hh = height / 2;
    glVertex2f(-hw, -hh);
    glVertex2f(hw, -hh);
    glVertex2f(hw, hh);
    glVertex2f(-hw, hh);
    glEnd();
    glPopMatrix();
    glPopAttrib();
}
} // namespace

// Outlined with the current line width, which drawLine never leaves changed.
void Engine::drawRect(float r, float g, float b, float width, float height, float x, float y,
                      float rotation)
{
    checkGLErrorLine("drawRect", 794);
    rectangle(GL_LINE_SMOOTH, GL_LINE_LOOP, r, g, b, width, height, x, y, rotation);
    checkGLErrorLine("drawRect", 809);
}

void Engine::fillRect(float r, float g, float b, float width, float height, float x, float y,
                      float rotation)
{
    checkGLErrorLine("fillRect", 815);
    rectangle(GL_POLYGON_SMOOTH, GL_QUADS, r, g, b, width, height, x, y, rotation);
    checkGLErrorLine("fillRect", 830);
}

// The texture's own colours replace the fragment's; its alpha blends. The
// number is bound as given: it need not be a texture of the cache.
void Engine::drawImage(float width, float height, float x, float y, int texture, float rotation)
{
    checkGLErrorLine("drawImage", 836);
    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glEnable(GL_POLYGON_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glPushMatrix();
    glTranslatef(x, y, 0);
    glRotatef(rotation, 0, 0, 1);
    float hw = width / 2;
    float hh = height / 2;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-hw, -hh);
    glTexCoord2f(1, 0);
    glVertex2f(hw, -hh);
    glTexCoord2f(1, 1);
    glVertex2f(hw, hh);
    glTexCoord2f(0, 1);
    glVertex2f(-hw, hh);
    glEnd();
    glPopMatrix();
    glPopAttrib();
    checkGLErrorLine("drawImage", 861);
}

// The point size is not saved: it stays set for whatever is drawn next.
void Engine::drawPoint(float size, float r, float g, float b, float x, float y, float z)
{
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glColor3f(r, g, b);
    glPointSize(size);
    glBegin(GL_POINTS);
    glVertex3f(x, y, z);
    glEnd();
    glPopAttrib();
}

// Lighting is left as it is, so with lighting on the colour does not show.
void Engine::drawArc(float r, float g, float b, float x, float y, float radius, float a1,
                     float a2)
{
    ArcVertices arc;
    if (!arc.plan(a1, a2))
        return;
    glPushMatrix();
    glTranslatef(x, y, 0);
    glColor3f(r, g, b);
    glBegin(GL_LINE_STRIP);
    arc.forEach(radius, [](float vx, float vy) { glVertex2f(vx, vy); });
    glEnd();
    glPopMatrix();
}

void Engine::fillArc(float r, float g, float b, float x, float y, float radius, float a1,
                     float a2)
{
    ArcVertices arc;
    if (!arc.plan(a1, a2))
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glPushMatrix();
    glTranslatef(x, y, 0);
    glColor3f(r, g, b);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(0, 0);
    arc.forEach(radius, [](float vx, float vy) { glVertex2f(vx, vy); });
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

void Engine::getScreenSize(int* width, int* height)
{
    *width = m_av.getWidth();
    *height = m_av.getHeight();
}

// Scripts own their lists: the engine neither records nor deletes them, and
// a list left open takes in everything drawn until it is closed.
GLuint Engine::startList()
{
    GLuint id = glGenLists(1);
    glNewList(id, GL_COMPILE);
    return id;
}

void Engine::endList()
{
    glEndList();
}

void Engine::callList(GLuint list)
{
    glCallList(list);
}

// Looked up like any resource but without the name test, so a texture name
// may hold subdirectories. The mode is carried by the cache, not used.
GLuint Engine::loadTexture(const char* name)
{
    FileLoader::Path path("", name);
    return m_texture_cache.load(path, *m_file_loader, true, GL_DECAL, 1);
}
