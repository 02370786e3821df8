// The joint registry: one sequence of ids for hinges and angular motors,
// the ends resolved to bodies or the world, and every value ODE would abort
// on turned away before it is called.

#include "JointTest.h"

#include <climits>
#include <functional>
#include <limits>
#include <vector>

namespace
{

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Two dynamic boxes, two static ones and a reference box; no gravity, so
// nothing moves unless a test moves it.
const char* kScene = "vl.setGravity(0, 0, 0)\n"
                     "a = vl.createBox(0.5, 0.5, 0.5) a:setPosition(0, 0, 5)\n"
                     "b = vl.createBox(0.5, 0.5, 0.5) b:setPosition(2, 0, 5)\n"
                     "s1 = vl.createBox(1, 1, 1, {static = true}) s1:setPosition(0, 3, 0)\n"
                     "s2 = vl.createBox(1, 1, 1, {static = true}) s2:setPosition(0, 6, 0)\n"
                     "r = vl.createBox(1, 1, 1, {reference = true})\n";

// Everything ODE keeps of an angular motor that the engine can change.
struct MotorState
{
    int num_axes;
    int rel[3];
    // World coordinates, as dJointGetAMotorAxis reports them, so states taken before and after a
    // body turns can differ without any call on the motor.
    dReal axis[3][3];
    dReal angle[3];
    // In the order of kParams, and for the first axis group only.
    dReal param[5];

    // Compares exactly, without a tolerance, because a refused call must leave every value as it
    // was. A NaN is unequal even to itself, so one that slipped into a motor would make the states
    // differ.
    bool operator==(const MotorState& o) const
    {
        if (num_axes != o.num_axes)
            return false;
        for (int i = 0; i < 3; ++i)
        {
            if (rel[i] != o.rel[i] || angle[i] != o.angle[i])
                return false;
            for (int k = 0; k < 3; ++k)
                if (axis[i][k] != o.axis[i][k])
                    return false;
        }
        for (int i = 0; i < 5; ++i)
            if (param[i] != o.param[i])
                return false;
        return true;
    }
};

// The order must match the setters array in MotorOperationsRefuseWhatOdeWouldNotTake, which is
// walked in step with this one.
const int kParams[5] = {dParamLoStop, dParamHiStop, dParamVel, dParamFMax, dParamBounce};

// Reads the axes too, so only for motors whose axes' bodies are still there.
MotorState motorState(dJointID j)
{
    MotorState s;
    s.num_axes = dJointGetAMotorNumAxes(j);
    for (int i = 0; i < 3; ++i)
    {
        s.rel[i] = dJointGetAMotorAxisRel(j, i);
        s.angle[i] = dJointGetAMotorAngle(j, i);
        dVector3 v;
        dJointGetAMotorAxis(j, i, v);
        for (int k = 0; k < 3; ++k)
            s.axis[i][k] = v[k];
    }
    for (int i = 0; i < 5; ++i)
        s.param[i] = dJointGetAMotorParam(j, kParams[i]);
    return s;
}

void expectVector(dReal x, dReal y, dReal z, const dVector3 v, const char* what)
{
    EXPECT_NEAR(x, v[0], 1e-6) << what;
    EXPECT_NEAR(y, v[1], 1e-6) << what;
    EXPECT_NEAR(z, v[2], 1e-6) << what;
}

} // namespace

// Runs the rows in order against one engine, so each expected id depends on the rows before it:
// the two rows refused after id 2 leave 3 for the next hinge. Of the 17 rows 8 succeed and 9
// return 0.
TEST_F(JointTest, HingesAndMotorsShareOneSequenceAndFailuresUseNoId)
{
    ASSERT_TRUE(load(kScene));
    struct Case
    {
        bool hinge;
        const char* end1;
        const char* end2;
        float anchor[3];
        float axis[3];
        // 0 means the call must be refused.
        int id;
        const char* body1; // the ends as ODE reports them ("" for the world)
        const char* body2;
        const char* what;
    } cases[] = {
        {true, "a", "", {0, 0, 5}, {0, 1, 0}, 1, "a", "", "hinge to the world"},
        {false, "a", "b", {}, {}, 2, "a", "b", "motor between two bodies"},
        {true, "a", "a", {0, 0, 5}, {0, 1, 0}, 0, "", "", "hinge: same body at both ends"},
        {false, "b", "b", {}, {}, 0, "", "", "motor: same body at both ends"},
        {true, "s1", "s2", {0, 0, 0}, {1, 0, 0}, 3, "", "", "hinge between two static ends"},
        {true, "a", "", {0, 0, 5}, {0, 0, 0}, 0, "", "", "zero axis with a body"},
        {true, "", "b", {0, 0, 5}, {0, 0, 0}, 0, "", "", "zero axis with a second body"},
        {true, "s1", "r", {0, 0, 0}, {0, 0, 0}, 4, "", "", "zero axis, static and reference"},
        {true, "a", "", {kNaN, 0, 5}, {0, 1, 0}, 0, "", "", "NaN anchor"},
        {true, "a", "b", {0, 0, 5}, {0, kInf, 0}, 0, "", "", "infinite axis"},
        {true, "s1", "s2", {0, 0, 0}, {-kInf, 0, 0}, 0, "", "", "infinite axis, no body"},
        {true, "s1", "", {0, 0, kNaN}, {0, 0, 1}, 0, "", "", "NaN anchor, no body"},
        {true, "a", "", {0, -2e7f, 5}, {0, 1, 0}, 0, "", "", "anchor beyond the world's extent"},
        {false, "r", "s1", {}, {}, 5, "", "", "motor with both ends the world"},
        {true, "", "a", {0, 0, 5}, {1, 0, 0}, 6, "", "a", "the world first"},
        {false, "s1", "a", {}, {}, 7, "", "a", "motor, static object first"},
        {true, "b", "a", {1, 0, 5}, {0, 0, 1}, 8, "b", "a", "second hinge on the same bodies"},
    };
    for (const Case& c : cases)
    {
        // An empty name passes a null object, which stands for the world. s1, s2 and r pass real
        // objects, but their joints report no body, so the table gives "" for those ends as well.
        Engine::Object* o1 = *c.end1 ? object(c.end1) : nullptr;
        Engine::Object* o2 = *c.end2 ? object(c.end2) : nullptr;
        int id = c.hinge ? m_engine->addHinge(o1, o2, c.anchor[0], c.anchor[1], c.anchor[2],
                                              c.axis[0], c.axis[1], c.axis[2])
                         : m_engine->addAMotor(o1, o2);
        // Stops at the first mismatch, since one wrong id would shift all that follow.
        ASSERT_EQ(c.id, id) << c.what;
        if (id == 0)
            continue;
        dJointID j = joint(id);
        ASSERT_NE(nullptr, j) << c.what;
        EXPECT_EQ(c.hinge ? dJointTypeHinge : dJointTypeAMotor, dJointGetType(j)) << c.what;
        // The ends come back in the order they were given: for "the world first" index 0 is null
        // and index 1 is the body of a.
        EXPECT_EQ(*c.body1 ? body(c.body1) : nullptr, dJointGetBody(j, 0)) << c.what;
        EXPECT_EQ(*c.body2 ? body(c.body2) : nullptr, dJointGetBody(j, 1)) << c.what;
    }
    EXPECT_EQ(8u, m_engine->getJoints().size());
    // The map is ordered, so the last key is the highest id; with eight entries that leaves no gap
    // in 1 to 8.
    EXPECT_EQ(8, m_engine->getJoints().rbegin()->first);

    // The hinge got its anchor and axis in world coordinates.
    dVector3 v;
    dJointGetHingeAnchor(joint(1), v);
    expectVector(0, 0, 5, v, "anchor");
    dJointGetHingeAxis(joint(1), v);
    expectVector(0, 1, 0, v, "axis");
    // Hinge 8 names b before a, the reverse of the motor with id 2; its axis must still point the
    // way it was given.
    dJointGetHingeAxis(joint(8), v);
    expectVector(0, 0, 1, v, "axis of the reversed hinge");
    // No check follows: ODE only has to get through the steps with all eight joints registered,
    // those without a body included.
    steps(10);
}

// Makes two motors and a hinge, tries each call that must be refused, then calls that are valid
// but carry a wrong id, and last the ones that must take effect. The first two parts compare
// against states taken once, so nothing may change a motor or turn a body until they are over.
TEST_F(JointTest, MotorOperationsRefuseWhatOdeWouldNotTake)
{
    ASSERT_TRUE(load(kScene));
    // a turned a quarter about z, b a quarter about x: body frames differ
    // from the world's.
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 0, 1, M_PI / 2);
    dBodySetRotation(body("a"), R);
    dRFromAxisAndAngle(R, 1, 0, 0, M_PI / 2);
    dBodySetRotation(body("b"), R);

    const int m1 = m_engine->addAMotor(object("a"), nullptr); // second end the world
    const int m2 = m_engine->addAMotor(nullptr, object("b")); // first end the world
    const int h = m_engine->addHinge(object("a"), object("b"), 1, 0, 5, 0, 1, 0);
    ASSERT_EQ(1, m1);
    ASSERT_EQ(2, m2);
    ASSERT_EQ(3, h);
    // The hinge's own id is registered but is no motor; 4 would be the next id to be issued.
    const int bad_ids[] = {h, 0, -1, 4, 99, INT_MAX, INT_MIN};

    // Takes the id as an argument so that an operation can be aimed at a chosen motor or at an id
    // that names none.
    typedef std::function<void(int)> Op;
    struct Refused
    {
        int motor;
        Op op;
        const char* what;
    };
    Engine& e = *m_engine;
    std::vector<Refused> refused = {
        {m1, [&](int id) { e.setAMotorNumAxes(id, 4); }, "4 axes"},
        {m1, [&](int id) { e.setAMotorNumAxes(id, -1); }, "-1 axes"},
        {m1, [&](int id) { e.setAMotorNumAxes(id, INT_MAX); }, "INT_MAX axes"},
        {m1, [&](int id) { e.setAMotorNumAxes(id, INT_MIN); }, "INT_MIN axes"},
        {m1, [&](int id) { e.setAMotorAxis(id, 3, 0, 1, 0, 0); }, "axis 3"},
        {m1, [&](int id) { e.setAMotorAxis(id, -1, 0, 1, 0, 0); }, "axis -1"},
        {m1, [&](int id) { e.setAMotorAxis(id, 0, 3, 1, 0, 0); }, "rel 3"},
        {m1, [&](int id) { e.setAMotorAxis(id, 0, -1, 1, 0, 0); }, "rel -1"},
        {m1, [&](int id) { e.setAMotorAxis(id, 0, 2, 1, 0, 0); }, "rel 2, second end world"},
        {m2, [&](int id) { e.setAMotorAxis(id, 0, 1, 1, 0, 0); }, "rel 1, first end world"},
        {m1, [&](int id) { e.setAMotorAxis(id, 0, 0, 0, 0, 0); }, "zero axis"},
        {m1, [&](int id) { e.setAMotorAxis(id, 0, 1, 0, 0, 0); }, "zero axis, rel 1"},
        {m1, [&](int id) { e.setAMotorAxis(id, 0, 0, kNaN, 0, 1); }, "NaN axis"},
        {m1, [&](int id) { e.setAMotorAxis(id, 0, 0, 0, -kInf, 0); }, "infinite axis"},
        {m1, [&](int id) { e.setAMotorAngle(id, 3, 0.5f); }, "angle of axis 3"},
        {m1, [&](int id) { e.setAMotorAngle(id, -1, 0.5f); }, "angle of axis -1"},
        {m1, [&](int id) { e.setAMotorAngle(id, 0, kNaN); }, "NaN angle"},
        {m1, [&](int id) { e.setAMotorAngle(id, 1, kInf); }, "infinite angle"},
    };
    typedef void (Engine::*Param)(int, float);
    const Param setters[] = {&Engine::setAMotorLoStop, &Engine::setAMotorHiStop,
                             &Engine::setAMotorVel, &Engine::setAMotorFMax,
                             &Engine::setAMotorBounce};
    // p and v are captured by value because the loop variables are gone when the operations run.
    // Five setters with three values add 15 entries.
    for (Param p : setters)
        for (float v : {kNaN, kInf, -kInf})
            refused.push_back({m1, [&e, p, v](int id) { (e.*p)(id, v); }, "non-finite parameter"});
    // Stops, velocities and angles beyond the world's extent.
    for (Param p : {&Engine::setAMotorLoStop, &Engine::setAMotorHiStop, &Engine::setAMotorVel})
        for (float v : {1.01e7f, -2e7f, 3e38f})
            refused.push_back({m1, [&e, p, v](int id) { (e.*p)(id, v); }, "parameter too large"});
    refused.push_back({m1, [&](int id) { e.setAMotorAngle(id, 0, -1.01e7f); }, "angle too large"});

    const MotorState before1 = motorState(joint(m1));
    const MotorState before2 = motorState(joint(m2));
    // Both motors are checked after every call, so a change to the wrong one shows too.
    for (const Refused& r : refused)
    {
        r.op(r.motor);
        EXPECT_TRUE(motorState(joint(m1)) == before1) << r.what;
        EXPECT_TRUE(motorState(joint(m2)) == before2) << r.what;
    }

    // Valid operations on a hinge's id or on ids never issued: nothing, and
    // the registry does not grow.
    std::vector<Op> valid = {
        [&](int id) { e.setAMotorNumAxes(id, 1); },
        [&](int id) { e.setAMotorAxis(id, 0, 0, 1, 0, 0); },
        [&](int id) { e.setAMotorAngle(id, 0, 0.5f); },
    };
    for (Param p : setters)
        valid.push_back([&e, p](int id) { (e.*p)(id, 2); });
    // Seven ids times eight operations; a single check of the states afterwards is enough because
    // none may change them.
    for (int id : bad_ids)
        for (const Op& op : valid)
            op(id);
    EXPECT_TRUE(motorState(joint(m1)) == before1);
    EXPECT_TRUE(motorState(joint(m2)) == before2);
    // A lookup that inserts, such as operator[] on the map, would have added entries for the
    // unknown ids.
    EXPECT_EQ(3u, e.getJoints().size());
    // Hinges answer to the same parameter codes, so the hinge must still hold ODE's defaults: open
    // stops and 0 for the rest.
    for (int p : kParams)
        EXPECT_EQ(p == dParamLoStop ? -dInfinity : p == dParamHiStop ? dInfinity : 0,
                  dJointGetHingeParam(joint(h), p))
            << "hinge parameter " << p;

    // What ODE takes is set.
    dVector3 v;
    e.setAMotorNumAxes(m1, 0);
    EXPECT_EQ(0, dJointGetAMotorNumAxes(joint(m1)));
    e.setAMotorNumAxes(m1, 3);
    EXPECT_EQ(3, dJointGetAMotorNumAxes(joint(m1)));
    // The direction is given in world coordinates; the frame says what the
    // axis turns with.
    e.setAMotorAxis(m1, 0, 1, 1, 0, 0);
    e.setAMotorAxis(m1, 2, 0, 0, 0, 2);
    e.setAMotorAxis(m2, 1, 2, 0, 1, 0);
    EXPECT_EQ(1, dJointGetAMotorAxisRel(joint(m1), 0));
    EXPECT_EQ(0, dJointGetAMotorAxisRel(joint(m1), 2));
    // a is turned a quarter about z, so world x is (0, -1, 0) in its frame; the getter turns it
    // back to world coordinates.
    dJointGetAMotorAxis(joint(m1), 0, v);
    expectVector(1, 0, 0, v, "rel 1");
    dJointGetAMotorAxis(joint(m1), 2, v);
    expectVector(0, 0, 1, v, "rel 0, normalised");
    dJointGetAMotorAxis(joint(m2), 1, v);
    expectVector(0, 1, 0, v, "rel 2 on the reported second end");
    // Another quarter turn of a about z, and b back to the world's frame.
    dRFromAxisAndAngle(R, 0, 0, 1, M_PI);
    // The stored (0, -1, 0) now comes out as (0, 1, 0) through a's half turn. For m2 the world y
    // axis was (0, 0, -1) in b's frame, which is what the identity rotation reports.
    dBodySetRotation(body("a"), R);
    dRSetIdentity(R);
    dBodySetRotation(body("b"), R);
    dJointGetAMotorAxis(joint(m1), 0, v);
    expectVector(0, 1, 0, v, "rel 1 turns with the first body");
    dJointGetAMotorAxis(joint(m1), 2, v);
    expectVector(0, 0, 1, v, "rel 0 stays");
    dJointGetAMotorAxis(joint(m2), 1, v);
    expectVector(0, 0, -1, v, "rel 2 turns with the second body");
    e.setAMotorAngle(m1, 2, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, static_cast<float>(dJointGetAMotorAngle(joint(m1), 2)));
    // Each setter gets its own value, 0.25 to 1.25, so one that writes another's parameter is
    // caught.
    float value = 0.25f;
    const int* code = kParams;
    for (Param p : setters)
    {
        (e.*p)(m1, value);
        EXPECT_FLOAT_EQ(value, static_cast<float>(dJointGetAMotorParam(joint(m1), *code)))
            << "parameter " << *code;
        // The first axis group only.
        EXPECT_EQ(*code == dParamLoStop ? -dInfinity : *code == dParamHiStop ? dInfinity : 0,
                  dJointGetAMotorParam(joint(m1), *code + dParamGroup2))
            << "parameter " << *code;
        value += 0.25f;
        ++code;
    }
    steps(10);
}

TEST_F(JointTest, JointOfARemovedObjectStaysRegisteredAndActsOnNothing)
{
    ASSERT_TRUE(load(kScene));
    Engine& e = *m_engine;
    const int motor = e.addAMotor(object("a"), nullptr);
    e.setAMotorNumAxes(motor, 1);
    e.setAMotorAxis(motor, 0, 1, 0, 0, 1);
    e.setAMotorVel(motor, 3);
    e.setAMotorFMax(motor, 100);
    const int hinge = e.addHinge(object("a"), object("b"), 1, 0, 5, 0, 1, 0);
    ASSERT_EQ(1, motor);
    ASSERT_EQ(2, hinge);
    dBodyID b = body("b");
    // a carries the motor and the hinge, b only the hinge.
    ASSERT_EQ(2, dBodyGetNumJoints(body("a")));
    ASSERT_EQ(1, dBodyGetNumJoints(b));

    e.removeObject(static_cast<int>(number("a.id")));
    ASSERT_EQ(2u, e.getJoints().size());
    for (int id : {motor, hinge})
    {
        // The hinge loses its end at b too, although b still exists.
        EXPECT_EQ(nullptr, dJointGetBody(joint(id), 0)) << id;
        EXPECT_EQ(nullptr, dJointGetBody(joint(id), 1)) << id;
    }
    EXPECT_EQ(0, dBodyGetNumJoints(b));

    // With neither end left, a body frame cannot be named; the world's can.
    e.setAMotorAxis(motor, 1, 1, 1, 0, 0);
    e.setAMotorAxis(motor, 1, 2, 1, 0, 0);
    EXPECT_EQ(0, dJointGetAMotorAxisRel(joint(motor), 1));
    e.setAMotorAxis(motor, 1, 0, 0, 2, 0);
    dVector3 v;
    dJointGetAMotorAxis(joint(motor), 1, v);
    expectVector(0, 1, 0, v, "world axis of a detached motor");
    // Values kept in the joint itself can still be changed without any body.
    e.setAMotorVel(motor, -1);
    e.setAMotorNumAxes(motor, 2);
    e.setAMotorAngle(motor, 0, 0.25f);
    EXPECT_FLOAT_EQ(-1, static_cast<float>(dJointGetAMotorParam(joint(motor), dParamVel)));
    EXPECT_EQ(2, dJointGetAMotorNumAxes(joint(motor)));

    // b is free: it falls as if it had never been joined.
    lua("vl.setGravity(0, 0, -2)");
    // 500 steps of 0.001 make half a second: the fall is 0.5 * 2 * 0.25 = 0.25, from 5 to 4.75.
    // Stepping adds about 0.0005, within the tolerance.
    steps(500);
    const dReal* p = dBodyGetPosition(b);
    EXPECT_NEAR(2, p[0], 1e-9);
    EXPECT_NEAR(5 - 0.5 * 2 * 0.25, p[2], 1e-3);
    const dReal* w = dBodyGetAngularVel(b);
    // Exactly zero: gravity pulls at the centre, so a spin could only come from the hinge.
    EXPECT_EQ(0, w[0]);
    EXPECT_EQ(0, w[1]);
    EXPECT_EQ(0, w[2]);

    // Neither clearing the scene nor a reload touches the registry; ids go on.
    e.clearWorld();
    // The script runs again and makes new boxes, so a and b below name fresh objects while the two
    // old joints keep ids 1 and 2.
    e.reloadProgram();
    EXPECT_EQ(2u, e.getJoints().size());
    EXPECT_EQ(3, e.addAMotor(object("a"), nullptr));
    EXPECT_EQ(4, e.addHinge(object("b"), nullptr, 0, 0, 0, 1, 0, 0));
}
