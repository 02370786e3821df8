// The option-table constructors of the built-in library script, run
// against recording stand-ins for the fixed-argument functions they call.

#include "LuaFixture.h"

#include <sstream>
#include <string>

namespace
{

// Checks how the library script turns option tables into plain argument lists, without creating
// real objects. SetUp overwrites the fixed-argument functions in the vl table once the library is
// loaded, so a constructor call runs into a stub, from there into record and describe, and ends as
// text in this shared string. The calls helper empties the string, runs a chunk and returns what
// was printed followed by the log. Tests of return values use out or run and do not read the log.
std::string g_log;

void describe(lua_State* L, int i, std::ostringstream& s)
{
    switch (lua_type(L, i))
    {
    case LUA_TNIL:
        s << "nil";
        break;
    case LUA_TBOOLEAN:
        s << (lua_toboolean(L, i) ? "true" : "false");
        break;
    case LUA_TNUMBER:
        // Strings have their own case with quotes, so a numeric string such as '1' that passed
        // through unconverted can be told from the number 1.
        s << lua_tonumber(L, i);
        break;
    case LUA_TSTRING:
        s << "'" << lua_tostring(L, i) << "'";
        break;
    case LUA_TTABLE:
        // Tables are told apart by their id field: obj logs as #7, obj2 as #8, and the table the
        // library passes for the world as #0.
        lua_getfield(L, i, "id");
        if (lua_isnumber(L, -1))
            s << "#" << lua_tonumber(L, -1);
        else
            s << "table";
        // The field has to come off the stack again, because record reads the stack top anew on
        // each round and would log a leftover value as one more argument.
        lua_pop(L, 1);
        break;
    default:
        s << lua_typename(L, lua_type(L, i));
        break;
    }
}

// record(name, ...) appends "name(a, b, ...) " to the log and returns the
// string "result of name".
int record(lua_State* L)
{
    std::ostringstream s;
    s << lua_tostring(L, 1) << "(";
    // The loop starts at 2 because slot 1 holds the stub's name. The stack top also counts nil
    // arguments, so createBox('1', nil, 3, {}) logs its nil in place.
    for (int i = 2; i <= lua_gettop(L); ++i)
    {
        if (i > 2)
            s << ", ";
        describe(L, i, s);
    }
    // The trailing space separates the calls when several follow each other in the log, and every
    // expected string therefore ends with one.
    s << ") ";
    g_log += s.str();
    lua_pushfstring(L, "result of %s", lua_tostring(L, 1));
    return 1;
}

class LibraryScriptTest : public LuaFixture
{
protected:
    void SetUp() override
    {
        // The base class must run first: it creates L and fills the vl table whose entries are
        // replaced below.
        LuaFixture::SetUp();
        g_log.clear();
        lua_register(L, "record", record);
        ASSERT_EQ("", out(R"(
            local function stub(name)
                return function(...) return record(name, ...) end
            end
            vl.createBoxSpecify = stub("box")
            vl.createSphereSpecify = stub("sphere")
            vl.createCapsuleSpecify = stub("capsule")
            vl.createPlaneSpecify = stub("plane")
            vl.loadModelSpecify = stub("model")
            vl._createHinge = stub("hinge")
            -- A motor handle whose methods record their arguments after self.
            motor = {id = 9}
            for _, m in ipairs({"setLoStop", "setHiStop", "setVel", "setFMax", "setBounce",
                                "setAxis", "setNumAxes", "setAngle"}) do
                motor[m] = function(self, ...) return record(m, ...) end
            end
            vl._createAMotor = function(...) record("amotor", ...) return motor end
            obj = {id = 7}
            obj2 = {id = 8}
        )"));
    }

    // The calls a chunk made, and what it printed.
    std::string calls(const std::string& code)
    {
        g_log.clear();
        Result r = run(code);
        EXPECT_EQ(0, r.status) << code << ": " << r.error;
        // Printed text comes first even if a call was recorded before it, so the result does not
        // show how the two were interleaved.
        return r.out + g_log;
    }
};

TEST_F(LibraryScriptTest, ObjectConstructorsTakeOnlyOptionsOfTheirType)
{
    // The flags arrive in the order static, reference, enable_blending, and planes lack the first.
    // In the third case 'yes' and 1 are not booleans and fall back to false, leaving false, true,
    // false. The scale likewise must be a real number, so '2' gives the default 1.
    struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"vl.createBox(1, 2, 3)", "box(1, 2, 3, false, false, false) "},
        {"vl.createBox(1, 2, 3, {static = true})", "box(1, 2, 3, true, false, false) "},
        // A value of another type keeps the default.
        {"vl.createBox(1, 2, 3, {static = 'yes', reference = true, enable_blending = 1})",
         "box(1, 2, 3, false, true, false) "},
        {"vl.createBox(1, 2, 3, 'static')", "box(1, 2, 3, false, false, false) "},
        // The sizes pass through untouched, numeric strings and all.
        {"vl.createBox('1', nil, 3, {})", "box('1', nil, 3, false, false, false) "},
        {"vl.createSphere(2, {reference = true})", "sphere(2, false, true, false) "},
        {"vl.createSphere(2, {static = true, enable_blending = true})",
         "sphere(2, true, false, true) "},
        {"vl.createCapsule(1, 3, {enable_blending = true, static = true})",
         "capsule(1, 3, true, false, true) "},
        {"vl.loadModel('m')", "model('m', 1, false, false, false) "},
        {"vl.loadModel('m', {scale = 2})", "model('m', 2, false, false, false) "},
        {"vl.loadModel('m', {scale = '2', static = true, reference = false})",
         "model('m', 1, true, false, false) "},
        // Planes: four numbers or six, an option table after either; there
        // is no static option.
        {"vl.createPlane(0, 0, 1, 0)", "plane(0, 0, 1, 0, false, false) "},
        {"vl.createPlane(0, 0, 1, 0, {reference = true, enable_blending = true})",
         "plane(0, 0, 1, 0, true, true) "},
        {"vl.createPlane(0, 0, 1, 0, {static = true})", "plane(0, 0, 1, 0, false, false) "},
        {"vl.createPlane(0, 0, 0, 0, 0, 0)", "plane(0, 0, 0, 0, 0, 0, false, false) "},
        {"vl.createPlane(1, 2, 3, 4, 5, 6, {reference = true})",
         "plane(1, 2, 3, 4, 5, 6, true, false) "},
        // With tables in both places the last one counts.
        {"vl.createPlane(1, 2, 3, 4, {reference = true}, nil, {enable_blending = true})",
         "plane(1, 2, 3, 4, false, true) "},
    };
    // The whole log is compared, so an additional or repeated call fails a case as well as a wrong
    // argument does.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, calls(c.code)) << c.code;
}

TEST_F(LibraryScriptTest, ConstructorsReturnWhatTheFixedFunctionsReturn)
{
    // Each stub returns a string made from its own name, so a constructor that dropped its result
    // or called the wrong function would show up here.
    EXPECT_EQ("result of box result of sphere result of capsule result of plane "
              "result of model result of hinge",
              out("vl.print(vl.createBox(1, 1, 1), ' ', vl.createSphere(1), ' ', "
                  "vl.createCapsule(1, 1), ' ', vl.createPlane(0, 0, 1, 0), ' ', "
                  "vl.loadModel('m'), ' ', vl.createHinge(obj, obj2, {0, 0, 0}, {0, 0, 1}))"));
}

TEST_F(LibraryScriptTest, HingeTakesAnchorAndAxisArraysAndZeroForTheWorld)
{
    // The number 0 reaches the fixed function as a table with id 0, while the string '0' further
    // down passes unchanged. Short arrays are not filled up: {1} gives 1, nil, nil.
    EXPECT_EQ("hinge(#0, #7, 1, 2, 3, 0, 0, 1) ",
              calls("vl.createHinge(0, obj, {1, 2, 3}, {0, 0, 1})"));
    EXPECT_EQ("hinge(#7, #0, 1, 2, 3, 0, 1, 0) ",
              calls("vl.createHinge(obj, 0, {1, 2, 3}, {0, 1, 0})"));
    // Only the number 0 stands for the world.
    EXPECT_EQ("hinge('0', #8, 1, nil, nil, 1, nil, nil) ",
              calls("vl.createHinge('0', obj2, {1}, {1})"));
    // An anchor that is not a table is Lua's own indexing error.
    Result r = run("vl.createHinge(obj, obj2, 5, {0, 0, 1})");
    EXPECT_NE(0, r.status);
    EXPECT_NE(std::string::npos, r.error.find("attempt to index")) << r.error;
}

TEST_F(LibraryScriptTest, MotorAxesStopAtTheFirstMissingTable)
{
    // The arguments of setAxis are the axis index, rel, x, y and z. Missing fields default to 0
    // except x, which defaults to 1, so {y = 1} as the second axis gives setAxis(1, 0, 1, 1, 0)
    // and an empty table gives the plain x axis. A nil in first place leaves no axes even when a
    // table follows it.
    struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"vl.createAMotor(0, obj, {x = 0, z = 1}, {y = 1}, {x = 1})",
         "amotor(#0, #7) setAxis(0, 0, 0, 0, 1) setAxis(1, 0, 1, 1, 0) "
         "setAxis(2, 0, 1, 0, 0) setNumAxes(3) "},
        {"vl.createAMotor(obj, 0, {rel = 2})", "amotor(#7, #0) setAxis(0, 2, 1, 0, 0) setNumAxes(1) "},
        {"vl.createAMotor(obj, obj2)", "amotor(#7, #8) setNumAxes(0) "},
        {"vl.createAMotor(obj, obj2, nil, {x = 1})", "amotor(#7, #8) setNumAxes(0) "},
        {"vl.createAMotor(obj, obj2, {}, nil, {z = 1})",
         "amotor(#7, #8) setAxis(0, 0, 1, 0, 0) setNumAxes(1) "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, calls(c.code)) << c.code;

    // The motor itself is the result.
    EXPECT_EQ("9", out("local m = vl.createAMotor(obj, obj2) vl.print(m == motor and m.id)"));
}

TEST_F(LibraryScriptTest, MotorParameterKeysActAtOnceAndTheAxisComesLast)
{
    std::string log = calls("vl.createAMotor(obj, obj2, {angle = 0.5, lo_stop = -1, hi_stop = 1, "
                            "vel = 2, fmax = 3, bounce = 0.25, rel = 1, y = 2, other = 5})");
    // Each call is searched for on its own, so the order among the parameter calls is left open.
    // Only setAngle carries the axis index in front of its value.
    const char* each[] = {"setAngle(0, 0.5) ", "setLoStop(-1) ", "setHiStop(1) ",
                          "setVel(2) ",        "setFMax(3) ",     "setBounce(0.25) "};
    for (const char* call : each)
        EXPECT_NE(std::string::npos, log.find(call)) << call << " in " << log;
    std::string tail = "setAxis(0, 1, 1, 2, 0) setNumAxes(1) ";
    // The size check guards the subtraction below, which is unsigned and would wrap around on a
    // log shorter than the tail.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(tail, log.substr(log.size() - tail.size())) << log;
    // A find result of 0 means the log begins with the creation call, so no parameter is set
    // before the motor exists.
    EXPECT_EQ(0u, log.find("amotor(#7, #8) "));
}

TEST_F(LibraryScriptTest, FailedMotorIsReportedOnStandardOutput)
{
    // The replacement records nothing, so a setAxis or setNumAxes call after the failure would
    // appear behind the expected text. It lasts for this test only, as each test opens a new Lua
    // state.
    EXPECT_EQ("Error creating AMotor!\nnil",
              calls("vl._createAMotor = function() return nil end "
                    "local m = vl.createAMotor(obj, obj2, {x = 1}) "
                    "vl.print(type(m))"));
}

} // namespace
