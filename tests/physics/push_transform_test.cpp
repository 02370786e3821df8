#include <cmath>

#include <GL/gl.h>

#include "support/GLWindowTest.h"
#include "physics/OdeWorld.h"

namespace
{

void modelview(GLfloat m[16]) { glGetFloatv(GL_MODELVIEW_MATRIX, m); }

class PushTransformTest : public GLWindowTest
{
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

} // namespace

TEST_F(PushTransformTest, QuarterTurnAboutZ)
{
    // ODE's rotation rows (0, -1, 0), (1, 0, 0), (0, 0, 1); the fourth float
    // of each row is never read.
    const dReal R[12] = {0, -1, 0, 99, 1, 0, 0, 99, 0, 0, 1, 99};
    const dReal pos[3] = {4, 5, 6};
    GLint depth_before = 0, depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);

    OdeWorld::pushTransform(pos, R);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth_before + 1, depth);
    GLfloat m[16];
    modelview(m);
    const GLfloat expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], m[i]) << "index " << i;

    glPopMatrix();
    modelview(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(i % 5 == 0 ? 1.0f : 0.0f, m[i]) << "index " << i;
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_F(PushTransformTest, MultipliesTheCurrentMatrix)
{
    // Identity rotation, position (1, 2, 3), on top of a translation already set.
    const dReal R[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const dReal pos[3] = {1, 2, 3};
    glTranslatef(10, 0, 0);
    OdeWorld::pushTransform(pos, R);
    GLfloat m[16];
    modelview(m);
    EXPECT_FLOAT_EQ(11, m[12]);
    EXPECT_FLOAT_EQ(2, m[13]);
    EXPECT_FLOAT_EQ(3, m[14]);
    EXPECT_FLOAT_EQ(1, m[0]);
    glPopMatrix();
    modelview(m);
    EXPECT_FLOAT_EQ(10, m[12]);
}

TEST_F(PushTransformTest, TakesAnObjectPoseStraight)
{
    dInitODE2(0);
    {
        OdeWorld world;
        OdeWorld::Object* o = world.createObject(false, 1);
        ASSERT_TRUE(o->addBox(refptr<std::vector<float> >(
            new std::vector<float>{1, 1, 1, 0, 0, 0, 0, 0, 0})));
        o->finalize();
        o->setPosition(1, 2, 3);
        // ODE's Euler angles turn by the negative angle: this is the quarter
        // turn with rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
        o->setRotation(0, 0, static_cast<float>(-std::acos(-1.0) / 2));
        OdeWorld::pushTransform(o->getPosition(), o->getRotation());
        GLfloat m[16];
        modelview(m);
        // The object's x axis is drawn along the world's y axis.
        EXPECT_NEAR(0, m[0], 1e-6);
        EXPECT_NEAR(1, m[1], 1e-6);
        EXPECT_NEAR(-1, m[4], 1e-6);
        EXPECT_FLOAT_EQ(3, m[14]);
        glPopMatrix();
        delete o;
    }
    dCloseODE();
}
