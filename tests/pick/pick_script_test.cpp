// vl.pickOne and vl.pickObjects: their argument tests and failure results,
// the pick fields in the registered handles, and the error raised when a
// hit has no handle to write into.

#include <gtest/gtest.h>

#include <string>

#include "PickFixture.h"

namespace
{

// With the default camera the window's centre (160, 120) looks along +y.
const char* kScene = R"(
function sphere(r, x, y, z, options)
  local s = vl.createSphere(r, options)
  s:setPosition(x, y, z)
  return s
end
function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
)";

class PickScript : public PickFixture
{
};

TEST_F(PickScript, WrongArgumentsGiveTheFailureResult)
{
    ASSERT_TRUE(load(std::string(kScene) + R"(
a = sphere(1, 0, 5, 0)
gone = sphere(1, 0, 5, 0)
gone:destroy()
gone = {id = 2}
)"));
    struct Case
    {
        const char* call;
        int type;
    } cases[] = {
        {"vl.pickOne()", LUA_TBOOLEAN},
        {"vl.pickOne(160, 120)", LUA_TBOOLEAN},
        {"vl.pickOne(160, 120, a, 1)", LUA_TBOOLEAN},
        {"vl.pickOne('x', 120, a)", LUA_TBOOLEAN},
        {"vl.pickOne(nil, 120, a)", LUA_TBOOLEAN},
        {"vl.pickOne(160, {}, a)", LUA_TBOOLEAN},
        {"vl.pickOne(160, 120, 5)", LUA_TBOOLEAN},
        {"vl.pickOne(160, 120, 'a')", LUA_TBOOLEAN},
        {"vl.pickOne(160, 120, {})", LUA_TBOOLEAN},
        {"vl.pickOne(160, 120, {id = 'x'})", LUA_TBOOLEAN},
        {"vl.pickOne(160, 120, {id = 99})", LUA_TBOOLEAN},
        {"vl.pickOne(160, 120, gone)", LUA_TBOOLEAN},
        {"vl.pickObjects()", LUA_TNIL},
        {"vl.pickObjects(160)", LUA_TNIL},
        {"vl.pickObjects(160, 120, 1)", LUA_TNIL},
        {"vl.pickObjects('x', 120)", LUA_TNIL},
        {"vl.pickObjects(160, '1 2')", LUA_TNIL},
        {"vl.pickObjects(160, true)", LUA_TNIL},
        {"vl.pickObjects({}, 120)", LUA_TNIL},
    };
    for (const Case& c : cases)
    {
        Results r = results(c.call);
        EXPECT_EQ(1, r.count) << c.call;
        EXPECT_EQ(c.type, r.firstType) << c.call;
        if (c.type == LUA_TBOOLEAN)
        {
            EXPECT_FALSE(boolean(c.call)) << c.call;
        }
        EXPECT_TRUE(boolean("a.pick_dist == nil and a.pick_pos == nil")) << c.call;
    }
    // The same calls with good arguments: one result each.
    Results one = results("vl.pickOne('160', '120', a)");
    EXPECT_EQ(1, one.count);
    EXPECT_TRUE(boolean("a.pick_dist == 5"));
    Results all = results("vl.pickObjects('160', 120)");
    EXPECT_EQ(1, all.count);
    EXPECT_EQ(LUA_TTABLE, all.firstType);
}

TEST_F(PickScript, HitFieldsGoIntoTheHandle)
{
    ASSERT_TRUE(load(std::string(kScene) + "a = sphere(1, 0, 5, 0)\n"));
    ASSERT_TRUE(boolean("vl.pickOne(160, 120, a)"));
    EXPECT_EQ(5, number("a.pick_dist"));
    const char* exact[] = {
        "a.pick_pos[1] == 0 and a.pick_pos[2] == 4 and a.pick_pos[3] == 0",
        "a.pick_normal[1] == 0 and a.pick_normal[2] == -1 and a.pick_normal[3] == 0",
        "count(a.pick_pos) == 3 and count(a.pick_normal) == 3",
        // the id, twenty methods and the three fields
        "count(a) == 24",
    };
    for (const char* e : exact)
        EXPECT_TRUE(boolean(e)) << e;

    // A miss leaves the fields as they were, the same tables.
    lua("pos, normal, dist = a.pick_pos, a.pick_normal, a.pick_dist");
    EXPECT_FALSE(boolean("vl.pickOne(0, 0, a)"));
    EXPECT_TRUE(boolean("a.pick_pos == pos and a.pick_normal == normal and a.pick_dist == dist"));
    // Nothing under the point: an empty table, not nil.
    EXPECT_TRUE(boolean("next(vl.pickObjects(0, 0)) == nil"));
    EXPECT_TRUE(boolean("a.pick_pos == pos"));

    // A later hit writes new tables; the kept ones keep the first pick.
    lua("a:setPosition(0, 9, 0)");
    ASSERT_TRUE(boolean("vl.pickOne(160, 120, a)"));
    EXPECT_TRUE(boolean("a.pick_pos ~= pos and a.pick_normal ~= normal"));
    EXPECT_TRUE(boolean("pos[2] == 4 and a.pick_pos[2] == 8 and a.pick_dist == 9"));
}

TEST_F(PickScript, TheRegisteredHandleGetsTheFields)
{
    ASSERT_TRUE(load(std::string(kScene) + "a = sphere(1, 0, 5, 0)\n"));
    lua("copy = {id = a.id}");
    EXPECT_TRUE(boolean("vl.pickOne(160, 120, copy)"));
    EXPECT_TRUE(boolean("copy.pick_dist == nil and copy.pick_pos == nil"));
    EXPECT_TRUE(boolean("a.pick_dist == 5"));
    // Whatever table the registry holds under the id is the one written.
    lua("other = {} vl._objects[a.id] = other");
    EXPECT_TRUE(boolean("vl.pickOne(160, 120, a)"));
    EXPECT_TRUE(boolean("other.pick_dist == 5 and vl.pickObjects(160, 120)[1] == other"));
}

TEST_F(PickScript, ObjectsOnTheRayNearestFirst)
{
    ASSERT_TRUE(load(std::string(kScene) + R"(
far = sphere(1, 0, 12, 0)
template = sphere(1, 0, 3, 0, {reference = true})
copy = template:clone()
copy:setPosition(0, 8, 0)
near = sphere(1, 0, 4, 0)
aside = sphere(1, 5, 6, 0)
)"));
    lua("hits = vl.pickObjects(160, 120)");
    EXPECT_EQ(3, number("count(hits)"));
    const char* checks[] = {
        "hits[1] == near and hits[2] == copy and hits[3] == far",
        "hits[2].id == copy.id and copy.id ~= template.id",
        "hits[1] == vl._objects[near.id] and hits[2] == vl._objects[copy.id]",
        "near.pick_dist == 4 and copy.pick_dist == 8 and far.pick_dist == 12",
        "hits[1].pick_dist <= hits[2].pick_dist and hits[2].pick_dist <= hits[3].pick_dist",
        "template.pick_dist == nil and aside.pick_dist == nil",
        // The farther one alone is still hit; a template never.
        "vl.pickOne(160, 120, far) and far.pick_pos[2] == 11",
        "not vl.pickOne(160, 120, template)",
        "not vl.pickOne(160, 120, aside)",
    };
    for (const char* c : checks)
        EXPECT_TRUE(boolean(c)) << c;
}

TEST_F(PickScript, TwoShapesHitListTheObjectTwice)
{
    testsupport::writeFile(m_dir + "/m.obj", "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nf 1 2 3\n");
    testsupport::writeFile(m_dir + "/m.phy", "sphere \"front\" 0.5 0 -1 0\n"
                                             "sphere \"back\" 0.5 0 1 0\n");
    ASSERT_TRUE(load(std::string(kScene) + R"(
m = vl.loadModel("m")
m:setPosition(0, 9, 0)
ball = sphere(0.25, 0, 9, 0)
)"));
    lua("hits = vl.pickObjects(160, 120)");
    const char* checks[] = {
        "count(hits) == 3 and hits[1] == m and hits[2] == ball and hits[3] == m",
        // The fields end with the farther shape's hit.
        "m.pick_dist == 10.5 and m.pick_pos[2] == 9.5",
        // pickOne reports the nearer.
        "vl.pickOne(160, 120, m) and m.pick_dist == 8.5",
    };
    for (const char* c : checks)
        EXPECT_TRUE(boolean(c)) << c;
}

// A sphere around the eye is hit by every ray, so its hit point shows the
// direction the coordinates gave.
TEST_F(PickScript, CoordinatesAreTakenAsIntegers)
{
    ASSERT_TRUE(load(std::string(kScene) + R"(
big = sphere(50, 0, 0, 0, {static = true})
function at(x, y)
  if not vl.pickOne(x, y, big) then return "miss" end
  local p = big.pick_pos
  return p[1] .. " " .. p[2] .. " " .. p[3]
end
function same(x1, y1, x2, y2) return at(x1, y1) == at(x2, y2) end
)"));
    const char* checks[] = {
        "same(160.9, 120.99, 160, 120) and not same(161, 121, 160, 120)",
        "same(-0.9, 120, 0, 120) and not same(-1, 120, 0, 120)",
        "same('100.5', '7', 100, 7)",
        // Beyond int's range a coordinate stands at its end; it never wraps.
        "same(1e300, 120, 2147483647, 120) and same(math.huge, 120, 2^40, 120)",
        "same(-1e300, 120, -2147483648, 120) and same(160, -math.huge, 160, -2^40)",
        "not same(2^40, 120, 0, 120) and not same(2^32 + 160, 120, 160, 120)",
        // NaN names no point.
        "at(0/0, 120) == 'miss' and at(160, 0/0) == 'miss'",
        "next(vl.pickObjects(0/0, 120)) == nil and next(vl.pickObjects(160, -(0/0))) == nil",
    };
    for (const char* c : checks)
        EXPECT_TRUE(boolean(c)) << c;
}

// A hit with no table in the registry raises Lua's indexing error; the
// hits held are released first (the sanitizer build reports any leak), and
// handles written before it keep their fields.
TEST_F(PickScript, HitWithoutAHandleRaisesTheIndexingError)
{
    ASSERT_TRUE(load(std::string(kScene) + R"(
near = sphere(1, 0, 4, 0)
far = sphere(1, 0, 8, 0)
)"));
    const std::string nil = "attempt to index a nil value";
    EXPECT_NE(std::string::npos,
              error("vl._objects[far.id] = nil result = vl.pickObjects(160, 120)").find(nil));
    EXPECT_TRUE(boolean("result == nil and near.pick_dist == 4 and far.pick_dist == nil"));
    EXPECT_NE(std::string::npos, error("vl.pickOne(160, 120, far)").find(nil));
    lua("vl._objects[far.id] = far");
    EXPECT_TRUE(boolean("vl.pickOne(160, 120, far) and far.pick_dist == 8"));

    const char* broken[] = {
        "vl._objects = {}",
        "vl._objects = 5",
        "vl._objects = nil",
    };
    for (const char* b : broken)
    {
        lua(std::string("saved = vl._objects ") + b);
        EXPECT_NE("", error("vl.pickObjects(160, 120)")) << b;
        EXPECT_NE("", error("vl.pickOne(160, 120, near)")) << b;
        lua("vl._objects = saved");
    }
    // The same with no table vl to look the registry up in.
    lua("saved_vl = vl");
    for (const char* b : {"vl = nil", "vl = 5"})
    {
        EXPECT_NE("", error(std::string(b) + " saved_vl.pickObjects(160, 120)")) << b;
        EXPECT_NE("", error(std::string(b) + " saved_vl.pickOne(160, 120, near)")) << b;
        lua("vl = saved_vl");
    }
    EXPECT_TRUE(boolean("vl.pickOne(160, 120, near)"));
}

} // namespace
