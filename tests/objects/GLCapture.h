#ifndef VORLUNE_TESTS_OBJECTS_GLCAPTURE_H
#define VORLUNE_TESTS_OBJECTS_GLCAPTURE_H

// Captures what a stretch of GL drawing emits, in object coordinates, through
// GL feedback mode under an orthographic projection that maps a cube of
// half-size kExtent onto the viewport.

#include <GL/gl.h>

#include <functional>
#include <vector>

namespace glcapture
{

const float kExtent = 2000.0f;

struct Vertex
{
    float x, y, z;
    float s, t;       // texture coordinates (only with textures captured)
    float r, g, b, a; // the colour, lit when lighting is on (likewise)
};

struct Capture
{
    std::vector<Vertex> vertices; // every vertex of every primitive
    int primitives = 0;
};

// Draws with modelview = identity (plus whatever `draw` pushes) and returns
// the vertices GL produced. Restores both matrices afterwards.
inline Capture capture(const std::function<void()>& draw, bool withTexture = false)
{
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-kExtent, kExtent, -kExtent, kExtent, -kExtent, kExtent);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    std::vector<GLfloat> buf(1 << 21);
    GLenum type = withTexture ? GL_3D_COLOR_TEXTURE : GL_3D;
    const int vsize = withTexture ? 11 : 3;
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), type, buf.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    int n = glRenderMode(GL_RENDER);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    Capture c;
    auto toVertex = [&](const GLfloat* p) {
        Vertex v;
        v.x = (2.0f * (p[0] - vp[0]) / vp[2] - 1.0f) * kExtent;
        v.y = (2.0f * (p[1] - vp[1]) / vp[3] - 1.0f) * kExtent;
        // glOrtho maps -z onto increasing depth.
        v.z = -(2.0f * p[2] - 1.0f) * kExtent;
        v.s = withTexture ? p[7] : 0.0f;
        v.t = withTexture ? p[8] : 0.0f;
        v.r = withTexture ? p[3] : 0.0f;
        v.g = withTexture ? p[4] : 0.0f;
        v.b = withTexture ? p[5] : 0.0f;
        v.a = withTexture ? p[6] : 0.0f;
        return v;
    };
    int i = 0;
    while (i < n)
    {
        GLfloat token = buf[i++];
        int count = 0;
        if (token == GL_POLYGON_TOKEN)
            count = static_cast<int>(buf[i++]);
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            count = 2;
        else if (token == GL_POINT_TOKEN)
            count = 1;
        else if (token == GL_PASS_THROUGH_TOKEN)
        {
            ++i;
            continue;
        }
        else
            break;
        ++c.primitives;
        for (int k = 0; k < count; k++, i += vsize)
            c.vertices.push_back(toVertex(&buf[i]));
    }
    return c;
}

struct Extents
{
    float min[3] = {1e30f, 1e30f, 1e30f};
    float max[3] = {-1e30f, -1e30f, -1e30f};
};

inline Extents extents(const Capture& c)
{
    Extents e;
    for (const Vertex& v : c.vertices)
    {
        const float p[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; k++)
        {
            if (p[k] < e.min[k])
                e.min[k] = p[k];
            if (p[k] > e.max[k])
                e.max[k] = p[k];
        }
    }
    return e;
}

} // namespace glcapture

#endif
