#include <gtest/gtest.h>

#include <sstream>
#include <cstdlib>

#include "support/GLWindowTest.h"
#include "ModelTestSupport.h"
#include "models/WFObj.h"

using namespace modeltest;

namespace
{
class RenderTest : public GLWindowTest
{
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        setPixelProjection();
        glCalls().reset();
    }
    GLuint compile(const std::string& text, bool textured = true, bool blend = false)
    {
        std::istringstream in(text);
        obj.load(in, static_cast<unsigned int>(text.size()));
        return obj.render(textured, blend);
    }
    WFObj obj;
};
} // namespace

TEST_F(RenderTest, Probe)
{
    GLuint list = compile(std::string("v 10 10 0\nv 50 10 0\nv 50 50 0\nv 10 50 0\nv 30 70 0\n") +
                          getenv("PROBE"));
    for (const FeedbackPrimitive& p : feedback(list))
    {
        printf("token %x n=%zu:", p.token, p.vertices.size());
        for (auto& v : p.vertices)
            printf(" (%g %g %g)", v.x, v.y, v.z);
        printf("\n");
    }
    for (GLenum b : glCalls().begins)
        printf("begin %x\n", b);
}

TEST_F(RenderTest, Probe2)
{
    printf("%s | %s\n", glGetString(GL_VERSION), glGetString(GL_RENDERER));
    int mode = atoi(getenv("MODE"));
    GLuint list = glGenLists(1);
    if (mode != 2) glNewList(list, GL_COMPILE);
    auto body = [] {
        glBegin(GL_TRIANGLES);
        glVertex3f(10, 10, 0); glVertex3f(50, 10, 0); glVertex3f(50, 50, 0);
        glEnd();
        glBegin(GL_POLYGON);
        glVertex3f(110, 10, 0); glVertex3f(150, 10, 0); glVertex3f(150, 50, 0); glVertex3f(110, 50, 0); glVertex3f(130, 70, 0);
        glEnd();
    };
    std::vector<GLfloat> buf(1 << 16);
    if (mode == 2) {
        glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D, buf.data());
        glRenderMode(GL_FEEDBACK);
        body();
        printf("immediate n=%d\n", glRenderMode(GL_RENDER));
        return;
    }
    body();
    glEndList();
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), mode ? GL_3D : GL_3D_COLOR_TEXTURE, buf.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(list);
    printf("list n=%d\n", glRenderMode(GL_RENDER));
}
