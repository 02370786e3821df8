// The joint factories and the motor methods as scripts call them: counts,
// kinds, ends, handles, failure results, and the library script's wrappers.

#include "JointTest.h"

#include <vector>

#include "script/LuaFixture.h"

namespace
{

// Dynamic a and b, static s, reference r, and a removed box's handle copy.
const char* kScene = "vl.setGravity(0, 0, 0)\n"
                     "a = vl.createBox(0.5, 0.5, 0.5) a:setPosition(0, 0, 5)\n"
                     "b = vl.createBox(0.5, 0.5, 0.5) b:setPosition(2, 0, 5)\n"
                     "s = vl.createBox(1, 1, 1, {static = true})\n"
                     "r = vl.createBox(1, 1, 1, {reference = true})\n"
                     "local d = vl.createBox(1, 1, 1) dead = {id = d.id} d:destroy()\n"
                     "world = {id = 0}\n"
                     "function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end "
                     "return n end\n";

// These eight names plus id are the nine keys a motor's handle table must hold, a total the
// factory test spells out as 9. A new motor method therefore needs an entry here and a higher
// count there.
const char* kMotorMethods[] = {"setLoStop", "setHiStop", "setVel", "setFMax",
                               "setBounce", "setAxis",   "setNumAxes", "setAngle"};

} // namespace

// Both helpers run a chunk in the engine's own Lua state and report trouble with EXPECT, so a
// broken chunk fails the test but does not end it.
class JointScriptTest : public JointTest
{
protected:
    // How many values the chunk returned, leaving the stack as it was.
    int results(const std::string& code)
    {
        // The count is the height of the whole stack, so it equals the number of returned values
        // only if the stack is empty on entry; clearing it afterwards keeps that true for the next
        // call. A chunk that raises an error leaves its message behind and counts as 1.
        lua_State* L = m_engine->getLuaState();
        EXPECT_EQ(0, luaL_loadstring(L, code.c_str())) << code;
        EXPECT_EQ(0, lua_pcall(L, 0, LUA_MULTRET, 0)) << code << ": " << lua_tostring(L, -1);
        int n = lua_gettop(L);
        lua_settop(L, 0);
        return n;
    }

    std::string type(const std::string& expression)
    {
        // Asking for exactly one result pads an expression that yields no value with nil, so both
        // cases read as "nil" here; results() tells them apart.
        lua_State* L = m_engine->getLuaState();
        EXPECT_EQ(0, luaL_loadstring(L, ("return " + expression).c_str())) << expression;
        EXPECT_EQ(0, lua_pcall(L, 0, 1, 0)) << expression << ": " << lua_tostring(L, -1);
        std::string t = lua_typename(L, lua_type(L, -1));
        lua_pop(L, 1);
        return t;
    }
};

TEST_F(JointScriptTest, FactoriesCheckTheirArgumentsAndEnds)
{
    ASSERT_TRUE(load(kScene));
    // A string end such as 'text' can be indexed in Lua, has no id and counts as the world, so it
    // works with b but not with dead. 4294967297 is 2^32 + 1, which cut to 32 bits would be 1, the
    // id that the row with '1' finds. 1e39 fits a Lua number but exceeds the largest float, about
    // 3.4e38. A zero axis is refused for a but accepted between s and r.
    struct Case
    {
        const char* call;
        bool made;
    } cases[] = {
        {"vl._createHinge(a, world, 0, 0, 5, 0, 1, 0)", true},
        {"vl._createAMotor(a, b)", true},
        {"vl._createHinge(world, world, 0, 0, 5, 0, 1, 0)", false},
        {"vl._createHinge(dead, world, 0, 0, 5, 0, 1, 0)", false},
        {"vl._createHinge(world, dead, 0, 0, 5, 0, 1, 0)", false},
        {"vl._createHinge(a, a, 0, 0, 5, 0, 1, 0)", false},
        {"vl._createAMotor(b, b)", false},
        {"vl._createHinge(a, world, 0, 0, 5, 0, 1)", false},
        {"vl._createHinge(a, world, 0, 0, 5, 0, 1, 0, 0)", false},
        {"vl._createHinge(a, world, 0, 0, 'five', 0, 1, 0)", false},
        {"vl._createHinge(a, world, 0, 0, 5, 0, {}, 0)", false},
        {"vl._createHinge(a, world, 0, 0, 5, 0, 1, nil)", false},
        {"vl._createHinge(a, world, 0, 0, 5, 0, 0, 0)", false},
        {"vl._createHinge(a, world, 0/0, 0, 5, 0, 1, 0)", false},
        {"vl._createHinge(a, world, 0, 0, 5, 0, 1e39, 0)", false},
        {"vl._createHinge(a, world, '0', '0', '5', '0', '1', '0')", true},
        {"vl._createHinge('text', b, 0, 0, 5, 0, 1, 0)", true},
        {"vl._createHinge(s, r, 0, 0, 0, 0, 0, 0)", true},
        {"vl._createHinge({id = 4294967297}, world, 0, 0, 0, 0, 1, 0)", false},
        {"vl._createHinge({id = '1'}, world, 0, 0, 0, 0, 1, 0)", true},
        {"vl._createAMotor(s, world)", true},
        {"vl._createAMotor(world, r)", true},
        {"vl._createAMotor(world, world)", false},
        {"vl._createAMotor(a)", false},
        {"vl._createAMotor(a, b, world)", false},
        {"vl._createAMotor()", false},
        {"vl._createAMotor(dead, 'text')", false},
    };
    // Ids must start at 1 and rise by one for each joint made. Refused rows leave next_id alone,
    // so a factory that used up an id before failing would upset the next accepted row.
    int next_id = 1;
    for (const Case& c : cases)
    {
        // Each call overwrites j, so a refused one must clear the handle left by the row before.
        // Assignment also turns a missing result into nil.
        lua(std::string("j = ") + c.call);
        if (!c.made)
        {
            EXPECT_EQ("nil", type("j")) << c.call;
            continue;
        }
        ASSERT_EQ("table", type("j")) << c.call;
        EXPECT_EQ(next_id, number("j.id")) << c.call;
        ++next_id;
        const bool motor = std::string(c.call).find("AMotor") != std::string::npos;
        // A hinge handle holds only its id, which counts as 1; a motor handle adds its eight
        // methods, which makes 9.
        EXPECT_EQ(motor ? 9 : 1, number("count(j)")) << c.call;
        if (!motor)
            continue;
        for (const char* m : kMotorMethods)
            EXPECT_EQ("function", type(std::string("j.") + m)) << c.call << " " << m;
    }
    // next_id stands one past the last id given out, hence the minus one. A joint left behind by a
    // refused call would make the list longer than this.
    EXPECT_EQ(static_cast<size_t>(next_id - 1), m_engine->getJoints().size());

    // Every motor gets functions of its own and holds no more than these.
    lua("m1 = vl._createAMotor(a, b) m2 = vl._createAMotor(a, b)");
    // Lua compares functions by identity, so the two setVel entries differ only if each handle
    // received its own function object.
    EXPECT_TRUE(boolean("m1.setVel ~= m2.setVel and m2.id == m1.id + 1"));
}

// Makes one motor and one hinge, sends calls that must leave both as they were, then calls that
// must take effect. Results are read straight from ODE, so an error in the Lua side cannot hide
// itself.
TEST_F(JointScriptTest, MotorMethodsCheckTheirArgumentsAndReturnNothing)
{
    ASSERT_TRUE(load(std::string(kScene) +
                     "m = vl._createAMotor(a, world)\n"
                     "h = vl._createHinge(a, b, 1, 0, 5, 0, 1, 0)\n"));
    // The motor is the first joint the script makes, so its id is 1 and the hinge's is 2. Both ids
    // are written out in this test, so making another joint earlier in the script would break the
    // lookups.
    dJointID m = joint(1);
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(dJointTypeAMotor, dJointGetType(m));
    // With three axes in use, each along its own world direction and in frame 0, a stray write to
    // the axis count, a frame or a direction shows up in the snapshot.
    lua("m:setNumAxes(3) m:setAxis(0, 0, 1, 0, 0) m:setAxis(1, 0, 0, 1, 0) "
        "m:setAxis(2, 0, 0, 0, 1)");

    // None of these changes anything.
    const char* refused[] = {
        "m:setAxis(0, 0, 1, 0)",
        "m:setAxis(0, 0, 0, 1, 0, 0)",
        "m.setAxis(5, 0, 0, 0, 1, 0)",
        "m.setAxis(dead, 0, 0, 0, 1, 0)",
        "m:setAxis('0', 'x', 0, 1, 0)",
        "m:setAxis(3, 0, 0, 1, 0)",
        "m:setAxis(0, 2, 0, 1, 0)",
        "m:setAxis(0, 4294967297, 0, 1, 0)",
        "m:setAxis(4294967296, 0, 0, 1, 0)",
        "m:setAxis(0, 0, 0, 0, 0)",
        "m:setAxis(0, 0, 0/0, 1, 0)",
        "m:setAxis(0, 0, 1e300, 1, 0)",
        "m:setNumAxes(4)",
        "m:setNumAxes(-1)",
        "m:setNumAxes(4294967298)",
        "m:setNumAxes(0/0)",
        "m:setNumAxes('two')",
        "m:setNumAxes()",
        "m:setNumAxes(1, 2)",
        "m:setAngle(3, 0.5)",
        "m:setAngle(0)",
        "m:setAngle(0, 0/0)",
        "m:setAngle(0, -1/0)",
        "m:setAngle(0, 1e300)",
        "m:setVel()",
        "m:setVel(1, 2)",
        "m:setVel('fast')",
        "m:setVel(0/0)",
        "m:setVel(1e39)",
        "m:setVel(1.1e7)",
        "m:setLoStop(-2e7)",
        "m:setAngle(0, 2e7)",
        "m.setVel(5, 2)",
        "m.setVel('m', 2)",
        "m.setVel({}, 2)",
        "m.setVel({id = 'x'}, 2)",
        "m.setVel({id = m.id + 100}, 2)",
        "m.setVel({id = 4294967296 + m.id}, 2)",
        "m.setVel(h, 2)",
        "m:setLoStop(true)",
        "m:setHiStop(0/0)",
        "m:setFMax(-1/0)",
        "m:setBounce(1, 2)",
        "m.setFMax(nil, 2)",
    };
    // Gathers 26 numbers: the axis count, then frame, angle and three components for each of three
    // axes, then five parameters of the motor and five of the hinge. The hinge is included because
    // m.setVel(h, 2) hands a motor method the wrong kind of joint, which must not be written to
    // either.
    auto snapshot = [&]() {
        std::vector<dReal> s;
        s.push_back(dJointGetAMotorNumAxes(m));
        for (int i = 0; i < 3; ++i)
        {
            s.push_back(dJointGetAMotorAxisRel(m, i));
            s.push_back(dJointGetAMotorAngle(m, i));
            dVector3 v;
            dJointGetAMotorAxis(m, i, v);
            // dVector3 has a fourth element for padding, so only the first three are copied; an
            // unset fourth could make equal states compare unequal.
            s.insert(s.end(), v, v + 3);
        }
        for (int p : {dParamLoStop, dParamHiStop, dParamVel, dParamFMax, dParamBounce})
            s.push_back(dJointGetAMotorParam(m, p));
        for (int p : {dParamLoStop, dParamHiStop, dParamVel, dParamFMax, dParamBounce})
            s.push_back(dJointGetHingeParam(joint(2), p));
        return s;
    };
    // Taken once, before the first refused call. Exact comparison is right because nothing may be
    // written: infinite stops equal themselves, while a NaN that got through would differ even
    // from itself.
    const std::vector<dReal> before = snapshot();
    for (const char* call : refused)
    {
        // Refusal means no return value, not even nil, and no Lua error. The large integers test
        // narrowing: 4294967298 is 2^32 + 2, which cut to 32 bits would pass as an axis count of
        // 2, and 4294967296 + m.id would turn into m.id.
        EXPECT_EQ(0, results(call)) << call;
        EXPECT_TRUE(snapshot() == before) << call;
    }
    EXPECT_EQ(2u, m_engine->getJoints().size());

    // Numeric strings and copies of the handle work; counts are integers.
    struct Accepted
    {
        // setVel takes 1e7 here but refuses 1.1e7 above, so its bound lies between the two, while
        // setFMax takes 3e38, just under the largest float. The handle with id '1' works because
        // the motor's id is 1.
        const char* call;
        int param;
        double value;
    } accepted[] = {
        {"m:setVel('2')", dParamVel, 2},
        {"m.setFMax({id = m.id}, 7)", dParamFMax, 7},
        {"m.setLoStop({id = '1'}, -0.5)", dParamLoStop, -0.5},
        {"m:setHiStop(0.5)", dParamHiStop, 0.5},
        {"m:setBounce(0.25)", dParamBounce, 0.25},
        {"m:setVel(1e7)", dParamVel, 1e7},
        {"m:setFMax(3e38)", dParamFMax, 3e38f},
    };
    for (const Accepted& c : accepted)
    {
        EXPECT_EQ(0, results(c.call)) << c.call;
        // Both sides are narrowed to float, so the comparison holds whether dReal is float or
        // double.
        EXPECT_FLOAT_EQ(static_cast<float>(c.value),
                        static_cast<float>(dJointGetAMotorParam(m, c.param)))
            << c.call;
    }
    // Fractions are cut, not rounded: 2.9 gives 2 axes, where rounding would give 3.
    EXPECT_EQ(0, results("m:setNumAxes(2.9)"));
    EXPECT_EQ(2, dJointGetAMotorNumAxes(m));
    EXPECT_EQ(0, results("m:setAngle('1', 0.25)"));
    EXPECT_FLOAT_EQ(0.25f, static_cast<float>(dJointGetAMotorAngle(m, 1)));
    // As strings, these select axis 1, the first body's frame and the direction (0, 0, 2). ODE
    // scales the direction to unit length, and a has not been turned, so its frame matches the
    // world's and z reads back as 1.
    EXPECT_EQ(0, results("m:setAxis('1', '1', '0', '0', '2')"));
    EXPECT_EQ(1, dJointGetAMotorAxisRel(m, 1));
    dVector3 v;
    dJointGetAMotorAxis(m, 1, v);
    EXPECT_NEAR(1, v[2], 1e-6);
    EXPECT_EQ(0, results("m:setAxis(0, 0, 1, 0, 0)"));
    dJointGetAMotorAxis(m, 0, v);
    EXPECT_NEAR(1, v[0], 1e-6) << "world x axis";
    EXPECT_EQ(2u, m_engine->getJoints().size());
}

// Uses ends whose id Lua cannot even look up: numbers, a boolean, nil and a function. Each call
// must fail with Lua's own message and leave no joint behind.
TEST_F(JointScriptTest, EndsLuaCannotIndexRaiseLuasErrorAndMakeNothing)
{
    ASSERT_TRUE(load(kScene));
    const char* ends[] = {"5", "0", "true", "nil", "vl.print"};
    for (const char* e : ends)
    {
        const std::string end = e;
        const std::string calls[] = {
            "vl._createHinge(" + end + ", a, 0, 0, 0, 0, 1, 0)",
            "vl._createHinge(a, " + end + ", 0, 0, 0, 0, 1, 0)",
            "vl._createAMotor(" + end + ", a)",
            "vl._createAMotor(a, " + end + ")",
        };
        for (const std::string& call : calls)
        {
            std::string error;
            EXPECT_NE(0, run(call, &error)) << call;
            EXPECT_NE(std::string::npos, error.find("attempt to index")) << call << ": " << error;
        }
    }
    EXPECT_TRUE(m_engine->getJoints().empty());
    // The hinge wrapper's arrays are indexed by Lua as well.
    for (const char* call : {"vl.createHinge(0, a, 5, {0, 1, 0})",
                             "vl.createHinge(0, a, {0, 0, 0}, true)"})
    {
        // The ends are good here, since the wrapper takes 0 for the world; what cannot be indexed
        // is the 5 given as the anchor or the true given as the axis.
        std::string error;
        EXPECT_NE(0, run(call, &error)) << call;
        EXPECT_NE(std::string::npos, error.find("attempt to index")) << call << ": " << error;
    }
    EXPECT_TRUE(m_engine->getJoints().empty());
    // Getting id 1 after all those failures shows that none of them used up an id.
    lua("h = vl._createHinge(a, world, 0, 0, 0, 0, 1, 0)");
    EXPECT_EQ(1, number("h.id"));
}

TEST_F(JointScriptTest, LibraryScriptBuildsJointsFromArraysAndOptionTables)
{
    ASSERT_TRUE(load(kScene));
    lua("h = vl.createHinge(0, a, {0, 0, 1}, {1, 0, 0})");
    EXPECT_EQ(1, number("count(h)"));
    dJointID h = joint(static_cast<int>(number("h.id")));
    ASSERT_NE(nullptr, h);
    // The world end reads back as a null body, and the order of the ends is kept: a was passed
    // second, so it is body 1.
    EXPECT_EQ(nullptr, dJointGetBody(h, 0));
    EXPECT_EQ(body("a"), dJointGetBody(h, 1));
    dVector3 v;
    dJointGetHingeAnchor(h, v);
    EXPECT_NEAR(1, v[2], 1e-6);
    dJointGetHingeAxis(h, v);
    EXPECT_NEAR(1, v[0], 1e-6);

    struct Case
    {
        // A missing x counts as 1, while a missing y or z counts as 0: {y = 1} means (1, 1, 0) and
        // {} means (1, 0, 0), so any other direction has to spell out x = 0. The list of axes ends
        // at the first nil, so the table after it is ignored and the last row gives two axes, not
        // three.
        const char* call;
        int num_axes;
        float axes[3][3];
    } cases[] = {
        {"vl.createAMotor(0, a, {x = 0, z = 1}, {y = 1}, {x = 1})", 3,
         {{0, 0, 1}, {1, 1, 0}, {1, 0, 0}}},
        {"vl.createAMotor(0, a, {x = 0, z = 1})", 1, {{0, 0, 1}}},
        {"vl.createAMotor(0, a)", 0, {}},
        {"vl.createAMotor(a, b, nil, {x = 1})", 0, {}},
        {"vl.createAMotor(a, 0, {}, {y = 2, x = 0}, nil, {z = 1})", 2, {{1, 0, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        lua(std::string("m = ") + c.call);
        dJointID m = joint(static_cast<int>(number("m.id")));
        ASSERT_NE(nullptr, m) << c.call;
        EXPECT_EQ(c.num_axes, dJointGetAMotorNumAxes(m)) << c.call;
        for (int i = 0; i < c.num_axes; ++i)
        {
            dJointGetAMotorAxis(m, i, v);
            // Expected axes are written unscaled but ODE holds unit vectors: (1, 1, 0) has length
            // 1.414 and reads back as about (0.707, 0.707, 0). Rows without axes never get here,
            // so their zero entries are not divided by.
            float len = std::sqrt(c.axes[i][0] * c.axes[i][0] + c.axes[i][1] * c.axes[i][1] +
                                  c.axes[i][2] * c.axes[i][2]);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(c.axes[i][k] / len, v[k], 1e-6) << c.call << " axis " << i;
        }
    }

    // Every key of an axis table, the frame among them.
    lua("m = vl.createAMotor(a, 0, {x = 0, y = 1, rel = 1, vel = 2, fmax = 50, lo_stop = -1, "
        "hi_stop = 1, bounce = 0.2, angle = 0.3, other = 9})");
    dJointID m = joint(static_cast<int>(number("m.id")));
    EXPECT_EQ(1, dJointGetAMotorAxisRel(m, 0));
    EXPECT_FLOAT_EQ(0.3f, static_cast<float>(dJointGetAMotorAngle(m, 0)));
    EXPECT_FLOAT_EQ(2, static_cast<float>(dJointGetAMotorParam(m, dParamVel)));
    EXPECT_FLOAT_EQ(50, static_cast<float>(dJointGetAMotorParam(m, dParamFMax)));
    EXPECT_FLOAT_EQ(-1, static_cast<float>(dJointGetAMotorParam(m, dParamLoStop)));
    EXPECT_FLOAT_EQ(1, static_cast<float>(dJointGetAMotorParam(m, dParamHiStop)));
    EXPECT_FLOAT_EQ(0.2f, static_cast<float>(dJointGetAMotorParam(m, dParamBounce)));

    // A motor that cannot be made is reported on standard output.
    size_t before = m_engine->getJoints().size();
    {
        // The capture lives only for this block, so the text compared comes from the single call
        // inside it.
        LuaFixture::Capture capture;
        lua("bad = vl.createAMotor(0, 0, {z = 1})");
        EXPECT_EQ("Error creating AMotor!\n", capture.text());
    }
    EXPECT_EQ("nil", type("bad"));
    lua("same = vl.createAMotor(a, a)");
    EXPECT_EQ("nil", type("same"));
    EXPECT_EQ(before, m_engine->getJoints().size());
}

// Every function and method with every kind of value at every place: no
// crash, no abort inside ODE, and the only errors are Lua's own indexing
// errors for ends it cannot index.
TEST_F(JointScriptTest, AnyArgumentsLeaveTheWorldSteppable)
{
    // The motors tie a to the world and to b, and the hinge ties b to c, so a bad value stored in
    // m, n or h acts on moving bodies near the floor once the world is stepped.
    ASSERT_TRUE(load("floor = vl.createPlane(0, 0, 1, 0)\n"
                     "s = vl.createBox(1, 1, 1, {static = true}) s:setPosition(5, 5, 0.5)\n"
                     "a = vl.createBox(0.5, 0.5, 0.5) a:setPosition(0, 0, 0.3)\n"
                     "b = vl.createBox(0.5, 0.5, 0.5) b:setPosition(0.4, 0, 0.3)\n"
                     "c = vl.createSphere(0.3) c:setPosition(-0.4, 0, 1)\n"
                     "m = vl._createAMotor(a, {id = 0})\n"
                     "n = vl._createAMotor(a, b)\n"
                     "h = vl._createHinge(b, c, 0, 0, 0.6, 1, 0, 0)\n"));
    // These are pieces of Lua source pasted into the calls, 34 in all. They mix wrong types,
    // numeric strings, NaN, infinities, numbers outside the float or 32-bit range, and handles of
    // the wrong kind.
    const char* values[] = {
        "nil",       "true",         "false",      "{}",          "'x'",
        "'1'",       "' 2 '",        "'0x10'",     "0",           "1",
        "2",         "3",            "-1",         "0.5",         "0/0",
        "1/0",       "-1/0",         "1e300",      "-1e300",      "1e38",
        "-3e38",     "1e-45",        "2^31",       "4294967297",  "-2^63",
        "vl.print",  "m",            "h",          "a",           "{id = 0}",
        "{id = 0/0}", "{id = 1e300}", "{id = '2'}", "{id = -1}",
    };
    struct Function
    {
        const char* name;
        std::vector<const char*> good;
        int ends; // leading arguments that Lua indexes as joint ends
    } functions[] = {
        // Static ends, so that the joints that pile up do not act on a body.
        {"vl._createHinge", {"s", "{id = 0}", "0", "0", "0.3", "0", "1", "0"}, 2},
        {"vl._createAMotor", {"s", "{id = 0}"}, 2},
        {"m.setLoStop", {"m", "-0.5"}, 0},
        {"m.setHiStop", {"n", "0.5"}, 0},
        {"m.setVel", {"m", "2"}, 0},
        {"m.setFMax", {"n", "10"}, 0},
        {"m.setBounce", {"m", "0.5"}, 0},
        {"m.setAxis", {"m", "0", "1", "0", "0", "1"}, 0},
        {"m.setNumAxes", {"n", "1"}, 0},
        {"m.setAngle", {"m", "0", "0.5"}, 0},
        {"vl.createHinge", {"0", "s", "{0, 0, 0.3}", "{0, 1, 0}"}, 0},
    };
    lua_State* L = m_engine->getLuaState();
    for (const Function& f : functions)
    {
        // Lengths run up to one argument too many. setVel has two good arguments, so lengths 1, 2
        // and 3 give 1 + 2 + 3 = 6 places, and 34 values at each make 204 calls.
        for (size_t count = 0; count <= f.good.size() + 1; ++count)
        {
            for (size_t place = 0; place < count; ++place)
            {
                for (const char* value : values)
                {
                    std::string call = std::string("return ") + f.name + "(";
                    for (size_t i = 0; i < count; ++i)
                    {
                        if (i > 0)
                            call += ", ";
                        // For m.setVel with length 3, place 1 and value nil, this builds "return
                        // m.setVel(m, nil, 1)".
                        call += i == place ? value : (i < f.good.size() ? f.good[i] : "1");
                    }
                    call += ")";
                    ASSERT_EQ(0, luaL_loadstring(L, call.c_str())) << call;
                    int status = lua_pcall(L, 0, LUA_MULTRET, 0);
                    if (status != 0)
                    {
                        std::string error = lua_tostring(L, -1);
                        // Motor methods have no ends, so an error from one of them fails the test
                        // whatever its text. The library wrapper may fail at any place because it
                        // also indexes its anchor and axis.
                        const bool may_fail = static_cast<int>(place) < f.ends ||
                                              std::string(f.name) == "vl.createHinge";
                        EXPECT_TRUE(may_fail && error.find("attempt to index") != std::string::npos)
                            << call << ": " << error;
                    }
                    lua_settop(L, 0);
                }
            }
            // Stepping after each argument length lets the settings just stored act in the
            // simulation before later calls overwrite them.
            steps(5);
        }
    }
    // Tiny axes and the largest force limit and bounce, through the library
    // script.
    lua("vl.createHinge(0, a, {0, 0, 1}, {1e-45, 0, 0})\n"
        "vl.createAMotor(b, 0, {x = 1e-40, y = 1e-45, z = -1e-44, vel = 1e7, fmax = 3e38})\n"
        "vl.createAMotor(c, a, {x = 0, z = 1, lo_stop = 0, hi_stop = 0, bounce = 3e38, "
        "vel = 1, fmax = 3e38})\n");
    steps(500);
    for (const char* o : {"a", "b", "c"})
    {
        const dReal* p = dBodyGetPosition(body(o));
        // A NaN or infinity in a body's motion carries over into its position as the steps go on,
        // so checking positions at the end is enough.
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << o;
    }
}
