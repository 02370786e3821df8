// Drawing of scene objects: primitives compile their own display list from
// their kind, parameters, colour, texture and blending flag; every object is
// drawn by one list call under its physics pose.

#include "engine/EngineObject.h"

#include <GL/glu.h>

#include <cmath>

namespace
{

struct Side
{
    float normal[3];
    // The corners run counter-clockwise seen from outside, which OpenGL by default takes as the
    // front, the side render() sets the material for.
    float corners[4][3];
};

// The six faces of a box: a normal and four corner signs each; a vertex is
// the sign times half the size along each axis.
const Side sides[6] = {
    {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
    {{-1, 0, 0}, {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}}},
    {{0, 1, 0}, {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
};

// Entry c belongs to corner c of each face, so at texture scale 1 a face shows the texture exactly
// once.
const float side_texcoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// What every object leaves behind: the front material, normal and texture
// coordinate that OpenGL starts with and that nothing else in a frame sets,
// so that a model without materials or normals, a textured primitive's
// transparent parts and the lit 2D shapes look the same whatever was drawn
// before them. They are set again rather than saved and restored with the
// attribute stack: Mesa's attribute stack forgets changes to them made
// around a nested push (the capsule's, a model material's) and so would not
// restore them.
const GLfloat kDefaultAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
const GLfloat kDefaultDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
const GLfloat kDefaultSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};

void resetVertexState()
{
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord4f(0.0f, 0.0f, 0.0f, 1.0f);
}

// What an untextured primitive's colour sets.
void resetColourMaterial()
{
    glMaterialfv(GL_FRONT, GL_AMBIENT, kDefaultAmbient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kDefaultDiffuse);
}

// A model's materials set any of these. Their own attribute pop does not
// always restore them either: Mesa keeps a material that no face followed.
void resetModelState()
{
    resetColourMaterial();
    glMaterialfv(GL_FRONT, GL_SPECULAR, kDefaultSpecular);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
    resetVertexState();
}

} // namespace

void cross_product(float* result, float* a, float* b)
{
    result[0] = a[1] * b[2] - a[2] * b[1];
    result[1] = a[2] * b[0] - a[0] * b[2];
    result[2] = a[0] * b[1] - a[1] * b[0];
}

void normalize(float* v)
{
    float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (std::fabs(len2 - 1.0f) < 0.0001f)
        return;
    // (3, 0, 4) has the squared length 25 and becomes (0.6, 0, 0.8). The length is the divisor, so
    // v must not be zero.
    float len = std::sqrt(len2);
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

void Engine::Object::setTexture(GLuint texture)
{
    // A model's look lies in a list it may share with its clones, so a texture is accepted for
    // primitives only. The texture itself is not owned: the destructor leaves it alone.
    if (!m_is_managed)
        return;
    m_texture = texture;
    render();
}

void Engine::Object::render()
{
    if (!m_is_managed || m_is_reference)
        return;

    GLUquadric* quadric = gluNewQuadric();
    if (m_display_list == 0)
        m_display_list = glGenLists(1);
    checkGLErrorLine("render", 1426);
    glNewList(m_display_list, GL_COMPILE);

    if (m_enable_blending)
    {
        glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    else
    {
        glPushAttrib(GL_ENABLE_BIT);
    }

    if (m_texture != 0)
    {
        gluQuadricTexture(quadric, GL_TRUE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_texture);
    }
    else
    {
        glDisable(GL_TEXTURE_2D);
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, m_color);
    }

    const std::vector<float>& a = *m_args;
    switch (m_geom_type)
    {
    case OdeWorld::GEOM_BOX:
        renderBox();
        break;
    case OdeWorld::GEOM_SPHERE:
        gluSphere(quadric, a[0], 16, 8);
        break;
    case OdeWorld::GEOM_PLANE:
        renderPlane();
        break;
    case OdeWorld::GEOM_CYLINDER:
        renderCylinder(quadric);
        break;
    case OdeWorld::GEOM_CAPSULE:
        renderCapsule(quadric);
        break;
    }

    // A primitive sets no material but its colour.
    if (m_texture == 0)
        resetColourMaterial();
    resetVertexState();

    gluDeleteQuadric(quadric);
    glPopAttrib();
    glEndList();
    checkGLErrorLine("render", 1622);
}

void Engine::Object::renderBox()
{
    const std::vector<float>& a = *m_args;
    glBegin(GL_QUADS);
    for (const Side& side : sides)
    {
        glNormal3fv(side.normal);
        for (int c = 0; c < 4; c++)
        {
            if (m_texture != 0)
                glTexCoord2f(side_texcoords[c][0] * m_texture_scale,
                             side_texcoords[c][1] * m_texture_scale);
            // With a size of 4, the sign -1 gives 4 * -1 * 0.5 = -2, so the box is centred on the
            // origin.
            glVertex3f(a[0] * side.corners[c][0] * 0.5f, a[1] * side.corners[c][1] * 0.5f,
                       a[2] * side.corners[c][2] * 0.5f);
        }
    }
    glEnd();
}

// Draws a finite patch of the endless plane: n is its normal, r and q span it, and c is its
// middle. r cross q points along n, so the patch's front faces the normal's side.
void Engine::Object::renderPlane()
{
    const std::vector<float>& a = *m_args;
    float n[3], r[3], q[3], c[3];

    if (a.size() == 6)
    {
        // A point and Euler angles: the plane's normal is its local z axis.
        dMatrix3 R;
        dRFromEulerAngles(R, a[3], a[4], a[5]);
        const dReal ez[3] = {0, 0, 1}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
        dReal vn[3], vr[3], vq[3];
        // The products pick out the rotated axes. ODE pads each matrix row to four values, so R
        // cannot be indexed as a plain 3 x 3 array.
        dMultiply0(vn, R, ez, 3, 3, 1);
        dMultiply0(vr, R, ex, 3, 3, 1);
        dMultiply0(vq, R, ey, 3, 3, 1);
        for (int i = 0; i < 3; i++)
        {
            n[i] = static_cast<float>(vn[i]);
            r[i] = static_cast<float>(vr[i]);
            q[i] = static_cast<float>(vq[i]);
            c[i] = a[i];
        }
    }
    else
    {
        // The equation a x + b y + c z = d.
        n[0] = a[0];
        n[1] = a[1];
        n[2] = a[2];
        float d = a[3];
        // The early return below is harmless to the list: render() still closes it, just without
        // geometry.
        float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // No direction: nothing to draw (nothing collides with it either).
        if (!(len2 > 0.0f) || !std::isfinite(len2) || !std::isfinite(d))
            return;
        if (std::fabs(len2 - 1.0f) >= 0.0001f)
        {
            // Dividing n and d alike keeps the plane: (0, 0, 2) with d = 6 becomes (0, 0, 1) with
            // d = 3.
            float len = std::sqrt(len2);
            for (int i = 0; i < 3; i++)
                n[i] /= len;
            d /= len;
        }
        // The axis of the smallest component keeps r and q away from zero.
        float e[3] = {0, 0, 0};
        int smallest = 0;
        for (int i = 1; i < 3; i++)
            if (std::fabs(n[i]) < std::fabs(n[smallest]))
                smallest = i;
        e[smallest] = 1;
        // For n = (0, 0, 1) the axis is x, which gives r = (0, 1, 0) and q = (-1, 0, 0). On a
        // tilted plane r and q are somewhat shorter than 1, and the patch shrinks with them.
        cross_product(r, n, e);
        cross_product(q, n, r);
        // With a unit normal, d * n is the plane's point nearest the origin, so the patch is
        // centred there.
        for (int i = 0; i < 3; i++)
            c[i] = d * n[i];
    }

    glNormal3fv(n);
    // Ten strips, each 100 wide, cover u from -500 to 500; eleven vertex pairs make the ten quads
    // of a strip.
    for (int i = 0; i < 10; i++)
    {
        glBegin(GL_QUAD_STRIP);
        float u = 100.0f * i - 500.0f;
        for (int k = 0; k <= 10; k++)
        {
            float v = 100.0f * k - 500.0f;
            // The texture scale acts along the strip only: at scale 2 the texture coordinate
            // advances by 2 per quad, while across the strip it runs from 0 to 1.
            glTexCoord2f(0, k * m_texture_scale);
            glVertex3f(c[0] + u * r[0] + v * q[0], c[1] + u * r[1] + v * q[1],
                       c[2] + u * r[2] + v * q[2]);
            glTexCoord2f(1, k * m_texture_scale);
            glVertex3f(c[0] + (u + 100) * r[0] + v * q[0], c[1] + (u + 100) * r[1] + v * q[1],
                       c[2] + (u + 100) * r[2] + v * q[2]);
        }
        glEnd();
    }
}

void Engine::Object::renderCylinder(void* q)
{
    GLUquadric* quadric = static_cast<GLUquadric*>(q);
    const std::vector<float>& a = *m_args;
    glPushMatrix();
    // gluCylinder() starts at z = 0 and grows upward, so half the length is taken off first: a
    // length of 4 spans -2 to 2.
    glTranslatef(0, 0, -a[1] / 2);
    gluCylinder(quadric, a[0], a[0], a[1], 12, 1);
    gluDisk(quadric, 0, a[0], 12, 4);
    glTranslatef(0, 0, a[1]);
    gluDisk(quadric, 0, a[0], 12, 4);
    glPopMatrix();
}

void Engine::Object::renderCapsule(void* q)
{
    GLUquadric* quadric = static_cast<GLUquadric*>(q);
    const std::vector<float>& a = *m_args;
    // This group holds the clip planes and their switches, so the pop at the end removes the
    // clipping again.
    glPushAttrib(GL_TRANSFORM_BIT);
    glPushMatrix();
    glTranslatef(0, 0, -a[1] / 2);
    gluCylinder(quadric, a[0], a[0], a[1], 12, 1);
    // Each end sphere is cut at the capsule's middle so only its cap shows.
    GLdouble lower[4] = {0, 0, -1, a[1] / 2.0};
    // OpenGL fixes a clip plane under the matrix current at this call, here with the origin at the
    // lower end. For length 4 the plane keeps z <= 2, which is everything below the capsule's
    // middle. The cylinder is drawn earlier so that it is not cut.
    glClipPlane(GL_CLIP_PLANE0, lower);
    glEnable(GL_CLIP_PLANE0);
    gluSphere(quadric, a[0], 12, 8);
    glTranslatef(0, 0, a[1]);
    GLdouble upper[4] = {0, 0, 1, a[1] / 2.0};
    // The same plane is set again after the move to the upper end; now it keeps z >= -2, the half
    // above the middle.
    glClipPlane(GL_CLIP_PLANE0, upper);
    gluSphere(quadric, a[0], 12, 8);
    glPopMatrix();
    glPopAttrib();
}

void Engine::Object::draw()
{
    if (m_is_reference || !m_visible)
        return;
    checkGLErrorLine("draw", 1690);

    bool pushed = false;
    if (m_ode_object != nullptr)
    {
        const dReal* pos = m_ode_object->getPosition();
        const dReal* R = m_ode_object->getRotation();
        if (pos != nullptr && R != nullptr)
        {
            OdeWorld::pushTransform(pos, R);
            pushed = true;
        }
    }
    if (m_is_scaled)
    {
        glPushAttrib(GL_TRANSFORM_BIT);
        glEnable(GL_NORMALIZE);
        glPushMatrix();
        glScalef(m_scale, m_scale, m_scale);
    }
    checkGLErrorLine("draw", 1706);
    glCallList(m_display_list);
    if (!m_is_managed)
        resetModelState();
    checkGLErrorLine("draw", 1708);
    if (m_is_scaled)
    {
        glPopMatrix();
        glPopAttrib();
    }
    if (pushed)
        glPopMatrix();
    checkGLErrorLine("draw", 1718);
}
