// The pick ray from the camera through a window pixel, and the engine's
// hits on it.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>

#include "PickFixture.h"
#include "engine/EngineObject.h"
#include "engine/EnginePickedObject.h"

namespace
{

const double kPi = 3.14159265358979323846;

struct Vec
{
    double x, y, z;
};

Vec unit(Vec v)
{
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec{v.x / l, v.y / l, v.z / l};
}

// Eye-to-screen distance of a 240 pixel high window.
const double kScreen = 120.0 / std::tan(kPi / 6);

class PickRay : public PickFixture
{
protected:
    void expectRay(const std::string& camera, int x, int y, Vec eye, Vec dir)
    {
        SCOPED_TRACE(camera + " at " + std::to_string(x) + ", " + std::to_string(y));
        if (!camera.empty())
            lua(camera);
        float o[3] = {-7, -7, -7}, d[3] = {-7, -7, -7};
        ASSERT_TRUE(m_engine->pickRay(x, y, o, d));
        EXPECT_NEAR(eye.x, o[0], 1e-6);
        EXPECT_NEAR(eye.y, o[1], 1e-6);
        EXPECT_NEAR(eye.z, o[2], 1e-6);
        EXPECT_NEAR(dir.x, d[0], 1e-6);
        EXPECT_NEAR(dir.y, d[1], 1e-6);
        EXPECT_NEAR(dir.z, d[2], 1e-6);
    }
};

TEST_F(PickRay, LeavesTheEyeThroughThePixel)
{
    ASSERT_TRUE(load(""));
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    struct Case
    {
        const char* camera;
        int x, y;
        Vec eye, dir;
    } cases[] = {
        // Default camera: eye (0, -1, 0) looking at the origin, z up.
        {"", 160, 120, {0, -1, 0}, {0, 1, 0}},
        {"", 160, 240, {0, -1, 0}, {0, c30, s30}},
        {"", 160, 0, {0, -1, 0}, {0, c30, -s30}},
        {"", 0, 120, {0, -1, 0}, unit({-160, kScreen, 0})},
        {"", 320, 240, {0, -1, 0}, unit({160, kScreen, 120})},
        // Only the direction to the centre counts, not its distance.
        {"vl.setCamera(0, -1, 0, 0, 99, 0, 0, 0, 1)", 160, 240, {0, -1, 0}, {0, c30, s30}},
        // An up vector off the perpendicular still gives the true up.
        {"vl.setCamera(0, -1, 0, 0, 0, 0, 0, 1, 1)", 160, 240, {0, -1, 0}, {0, c30, s30}},
        {"vl.setCamera(5, 5, 5, 0, 0, 0, 0, 0, 1)", 160, 120, {5, 5, 5}, unit({-1, -1, -1})},
        // Looking along +x with z up, the right-hand side is -y.
        {"vl.setCamera(2, 0, 0, 3, 0, 0, 0, 0, 1)", 320, 120, {2, 0, 0}, unit({kScreen, -160, 0})},
        // Upside down.
        {"vl.setCamera(0, -1, 0, 0, 0, 0, 0, 0, -1)", 160, 240, {0, -1, 0}, {0, c30, -s30}},
    };
    for (const Case& c : cases)
        expectRay(c.camera, c.x, c.y, c.eye, c.dir);
}

class PickRayOddWindow : public PickRay
{
protected:
    int windowWidth() const override { return 321; }
    int windowHeight() const override { return 241; }
};

TEST_F(PickRayOddWindow, CentreIsTheIntegerHalf)
{
    ASSERT_TRUE(load(""));
    expectRay("", 160, 120, {0, -1, 0}, {0, 1, 0});
    expectRay("", 161, 121, {0, -1, 0}, unit({1, kScreen + 0.5 / std::tan(kPi / 6), 1}));
}

class PickRayCamera : public PickFixture
{
};

// Cameras that give no rotation, and values that give no ray. A sphere
// around the eye would be hit by any ray at all.
TEST_F(PickRayCamera, DegenerateCameraFindsNothing)
{
    ASSERT_TRUE(load("around = vl.createSphere(50, {static = true})\n"));
    Engine::Object* around = m_engine->getObject(1);
    ASSERT_NE(nullptr, around);
    ASSERT_EQ(1u, m_engine->pickObjects(160, 120)->size());

    const char* cameras[] = {
        "vl.setCamera(0, -1, 0, 0, 0, 0, 0, 3, 0)",  // up along the view
        "vl.setCamera(0, -1, 0, 0, 0, 0, 0, -1, 0)", // up against it
        "vl.setCamera(0, -1, 0, 0, 0, 0, 0, 0, 0)",  // no up at all
        "vl.setCamera(1, 2, 3, 1, 2, 3, 0, 0, 1)",   // eye on the centre
        "vl.setCamera(0/0, -1, 0, 0, 0, 0, 0, 0, 1)",
        "vl.setCamera(0, -1, 0, 1/0, 0, 0, 0, 0, 1)",
        "vl.setCamera(0, -1, 0, 0, 0, 0, 0, 0/0, 1)",
        "vl.setCamera(0, -1e300, 0, 0, 0, 0, 0, 0, 1)", // beyond float
    };
    for (const char* camera : cameras)
    {
        SCOPED_TRACE(camera);
        lua(camera);
        testing::internal::CaptureStderr();
        float o[3] = {-7, -7, -7}, d[3] = {-7, -7, -7};
        EXPECT_FALSE(m_engine->pickRay(160, 120, o, d));
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(-7, o[i]);
            EXPECT_EQ(-7, d[i]);
        }
        EXPECT_TRUE(m_engine->pickObjects(160, 120)->empty());
        EXPECT_TRUE(m_engine->pickOne(160, 120, around).isNull());
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
    }
    // And back to a camera that sees.
    lua("vl.setCamera(0, -1, 0, 0, 0, 0, 0, 0, 1)");
    EXPECT_FALSE(m_engine->pickOne(160, 120, around).isNull());
}

// Hits name their scene objects by id, nearest first; pickOne sees only
// the object it is given.
TEST_F(PickRayCamera, HitsNameTheirObjects)
{
    ASSERT_TRUE(load(R"(
local function sphere(y, options)
  local s = vl.createSphere(0.5, options)
  s:setPosition(0, y, 0)
  return s
end
far = sphere(8)                          -- id 1
near = sphere(3)                         -- id 2
aside = sphere(0)                        -- id 3
aside:setPosition(4, 0, 0)
template = sphere(5, {reference = true}) -- id 4
copy = template:clone()                  -- id 5
copy:setPosition(0, 5.5, 0)
)"));
    refptr<std::vector<refptr<Engine::PickedObject> > > hits = m_engine->pickObjects(160, 120);
    struct Expect
    {
        int id;
        float dist;
    } expected[] = {{2, 3.5f}, {5, 6.0f}, {1, 8.5f}};
    ASSERT_EQ(3u, hits->size());
    for (int i = 0; i < 3; ++i)
    {
        const Engine::PickedObject& h = *(*hits)[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].id, h.id);
        EXPECT_NEAR(expected[i].dist, h.dist, 1e-5);
        EXPECT_NEAR(0, h.pos[0], 1e-5);
        EXPECT_NEAR(expected[i].dist - 1, h.pos[1], 1e-5);
        EXPECT_NEAR(0, h.pos[2], 1e-5);
        EXPECT_NEAR(-1, h.normal[1], 1e-5);
    }

    // The farther sphere on its own is still hit, behind the nearer one.
    refptr<Engine::PickedObject> one = m_engine->pickOne(160, 120, m_engine->getObject(1));
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(1, one->id);
    EXPECT_NEAR(8.5f, one->dist, 1e-5);
    // Missed although others lie on the ray; a template is never hit.
    EXPECT_TRUE(m_engine->pickOne(160, 120, m_engine->getObject(3)).isNull());
    EXPECT_TRUE(m_engine->pickOne(160, 120, m_engine->getObject(4)).isNull());
    // Off to the right, the ray finds the sphere beside the eye's line.
    refptr<std::vector<refptr<Engine::PickedObject> > > right = m_engine->pickObjects(
        160 + static_cast<int>(std::lround(4 * kScreen)), 120);
    ASSERT_EQ(1u, right->size());
    EXPECT_EQ(3, (*right)[0]->id);
}

// What is drawn at a pixel is what the ray through it meets: a sphere up
// and to the right is drawn, and picked, there and not at the mirrored
// pixels.
TEST_F(PickRayCamera, PicksWhereTheObjectIsDrawn)
{
    ASSERT_TRUE(load("s = vl.createSphere(0.3, {static = true})\n"
                     "s:setPosition(1.5, 4, 1)\n"
                     "s:setColor(1, 1, 1)\n"));
    m_engine->setAutoEndFrame(false);
    m_engine->update_event();
    // Five ahead of the eye, 1.5 right and 1 up.
    const int x = 160 + static_cast<int>(std::lround(1.5 / 5 * kScreen));
    const int y = 120 + static_cast<int>(std::lround(1.0 / 5 * kScreen));
    struct Case
    {
        int x, y;
        bool hit;
    } cases[] = {{x, y, true}, {320 - x, y, false}, {x, 240 - y, false}, {320 - x, 240 - y, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        unsigned char p[4] = {0, 0, 0, 0};
        glReadBuffer(GL_BACK);
        glReadPixels(c.x, c.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        EXPECT_EQ(c.hit, p[0] + p[1] + p[2] > 0) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        EXPECT_EQ(c.hit, m_engine->pickObjects(c.x, c.y)->size() == 1u);
    }
}

} // namespace
