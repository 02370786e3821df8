// Printing, next and type: everything of the script table that needs only
// the Lua state.

#include "LuaFixture.h"

#include <cstdlib>
#include <set>
#include <string>

namespace
{

struct PrintCase
{
    const char* code;
    const char* expected;
};

TEST_F(LuaFixture, PrintWritesEachValueInThePrintFormat)
{
    const PrintCase cases[] = {
        // Arguments follow each other with no separator; nil and booleans
        // write nothing.
        PrintCase{"vl.print()", ""}, PrintCase{"vl.println()", "\n"},
        PrintCase{"vl.print(true, false, nil)", ""},
        PrintCase{"vl.print('a', 1, true, nil, 'b')", "a1b"},
        // Numbers as a default output stream writes a double.
        PrintCase{"vl.print(3, ' ', 0.5, ' ', 2.25, ' ', -7)", "3 0.5 2.25 -7"},
        PrintCase{"vl.print(123456, ' ', 1234567, ' ', 1e6, ' ', 999999.4)",
                  "123456 1.23457e+06 1e+06 999999"},
        PrintCase{"vl.print(0.0001, ' ', 0.00001, ' ', 1/3)", "0.0001 1e-05 0.333333"},
        PrintCase{"vl.print(2^53, ' ', -1e-300)", "9.0072e+15 -1e-300"},
        PrintCase{"local z = 0 vl.print(1/z, ' ', -1/z)", "inf -inf"},
        // Numeric strings stay strings; a string ends at its first zero byte.
        PrintCase{"vl.print('007', ' ', '1e3')", "007 1e3"},
        PrintCase{"vl.print('ab\\0cd')", "ab"},
        PrintCase{"vl.print(vl.print)", "<function>"},
        // Tables.
        PrintCase{"vl.println({10, 20})", "{ [1] => 10, [2] => 20 }\n"},
        PrintCase{"vl.println({})", "{  }\n"},
        PrintCase{"vl.print({a = {1}})", "{ [a] => { [1] => 1 } }"},
        PrintCase{"vl.print({[1.5] = 'x'})", "{ [1.5] => x }"},
        PrintCase{"vl.print({[{}] = true})", "{ [{  }] =>  }"},
        PrintCase{"vl.print({f = vl.type})", "{ [f] => <function> }"},
        // The same table twice side by side is no cycle: both are written.
        PrintCase{"local t = {1} vl.print({t, t})", "{ [1] => { [1] => 1 }, [2] => { [1] => 1 } }"},
        // A table inside itself is not entered again.
        PrintCase{"local t = {} t.self = t vl.print(t)", "{ [self] => <table> }"},
        PrintCase{"local a = {} a.b = {a = a} vl.print(a)", "{ [b] => { [a] => <table> } }"},
        PrintCase{"local t = {} t[t] = 1 vl.print(t)", "{ [<table>] => 1 }"},
    };
    for (const PrintCase& c : cases)
        EXPECT_EQ(c.expected, out(c.code)) << c.code;
}

// Writing a number key with lua_tostring would turn it into a string in
// place and break the traversal of its table ("invalid key to 'next'").
TEST_F(LuaFixture, NumberKeysStayNumbersWhilePrinting)
{
    std::string text = out(
        "local t = {} for i = 1, 40 do t[i * 0.5] = i end vl.print(t) "
        "local n = 0 for k, v in pairs(t) do n = n + 1 assert_type = vl.type(k) end "
        "vl.print(' ', n, ' ', assert_type)");
    EXPECT_NE(std::string::npos, text.find("[0.5] => 1"));
    EXPECT_NE(std::string::npos, text.find("[20] => 40"));
    EXPECT_NE(std::string::npos, text.find(" } 40 number"));
}

// A nesting deeper than the Lua stack allows ends with the marker instead
// of overflowing anything.
TEST_F(LuaFixture, DeepNestingEndsWithTheMarker)
{
    Result r = run("local t = {} local top = t "
                   "for i = 1, 100000 do local u = {} t[1] = u t = u end "
                   "vl.print(top)");
    ASSERT_EQ(0, r.status) << r.error;
    EXPECT_EQ(0u, r.out.find("{ [1] => { [1] => "));
    EXPECT_NE(std::string::npos, r.out.find("<table>"));
    EXPECT_EQ(std::string::npos, r.out.find("<table>", r.out.find("<table>") + 1));
}

// A Lua state whose allocator refuses to grow past a limit.
struct Budget
{
    size_t used = 0;
    size_t limit = static_cast<size_t>(-1);
};

void* budgetAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    Budget* b = static_cast<Budget*>(ud);
    if (nsize == 0)
    {
        b->used -= osize;
        std::free(ptr);
        return nullptr;
    }
    if (nsize > osize && b->used + (nsize - osize) > b->limit)
        return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (p != nullptr)
        b->used = b->used - osize + nsize;
    return p;
}

// Lua's memory error raised while a table is being written unwinds through
// the printing code; what that code holds is released on the way (the
// sanitizer build would report the nesting record otherwise), and the
// state stays usable.
TEST(PrintUnwindTest, MemoryErrorWhilePrintingReleasesAndRecovers)
{
    Budget budget;
    lua_State* L = lua_newstate(budgetAlloc, &budget);
    ASSERT_NE(nullptr, L);
    lua_pushcclosure(L, luaopen_table, 0);
    ASSERT_EQ(0, lua_pcall(L, 0, 0, 0));
    ASSERT_EQ(0, vl::register_functions(L));
    ASSERT_EQ(0, luaL_dostring(L, "deep = {} local t = deep "
                                  "for i = 1, 3000 do local u = {} t[1] = u t = u end "
                                  "function show() vl.print(deep) end"));

    int memoryErrors = 0;
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    for (size_t extra = 0; extra < 64 * 1024; extra += 4096)
    {
        lua_getglobal(L, "show");
        budget.limit = budget.used + extra;
        int status = lua_pcall(L, 0, 0, 0);
        budget.limit = static_cast<size_t>(-1);
        if (status == LUA_ERRMEM)
            ++memoryErrors;
        else
            EXPECT_EQ(0, status);
        lua_settop(L, 0);
    }
    std::cout.rdbuf(old);
    EXPECT_GT(memoryErrors, 0) << "no budget was tight enough to fail the printing";

    // Afterwards printing works in full.
    {
        LuaFixture::Capture capture;
        lua_getglobal(L, "show");
        EXPECT_EQ(0, lua_pcall(L, 0, 0, 0));
        // Down to the innermost, empty table.
        EXPECT_NE(std::string::npos, capture.text().find("{ [1] => {  } }"));
    }
    lua_close(L);
}

TEST_F(LuaFixture, PrintValWritesHostValuesAndLeavesTheStack)
{
    struct
    {
        void (*push)(lua_State*);
        const char* expected;
    } cases[] = {
        {[](lua_State* s) { lua_newuserdata(s, 8); }, "<userdata>"},
        {[](lua_State* s) { lua_pushlightuserdata(s, s); }, "<lightuserdata>"},
        {[](lua_State* s) { lua_newthread(s); }, "<thread>"},
        {[](lua_State* s) { lua_pushnumber(s, 2.5); }, "2.5"},
        {[](lua_State* s) { lua_pushlstring(s, "x\0y", 3); }, "x"},
    };
    for (const auto& c : cases)
    {
        c.push(L);
        Capture capture;
        vl::print_val(L, -1);
        EXPECT_EQ(c.expected, capture.text());
        EXPECT_EQ(1, lua_gettop(L));
        lua_pop(L, 1);
    }

    // A table given by a negative index, with a userdata inside.
    lua_newtable(L);
    lua_newuserdata(L, 4);
    lua_setfield(L, -2, "u");
    lua_pushinteger(L, 9);
    {
        Capture capture;
        vl::print_val(L, -2);
        EXPECT_EQ("{ [u] => <userdata> }", capture.text());
    }
    EXPECT_EQ(2, lua_gettop(L));
    lua_settop(L, 0);
}

// Counts the results of calling vl.<name> with the values the chunk
// `args` returns, and leaves them on the stack.
int callResults(lua_State* L, const std::string& name, const std::string& args)
{
    lua_getglobal(L, "vl");
    lua_getfield(L, -1, name.c_str());
    lua_remove(L, -2);
    int base = lua_gettop(L);
    EXPECT_EQ(0, luaL_loadstring(L, ("return " + args).c_str())) << args;
    EXPECT_EQ(0, lua_pcall(L, 0, LUA_MULTRET, 0));
    int nargs = lua_gettop(L) - base;
    int status = lua_pcall(L, nargs, LUA_MULTRET, 0);
    EXPECT_EQ(0, status) << name << "(" << args << ")";
    return lua_gettop(L) - base + 1;
}

TEST_F(LuaFixture, TypeNamesExactlyOneArgument)
{
    struct
    {
        const char* args;
        const char* expected;
    } cases[] = {
        {"", "nil"},          {"1, 2", "nil"},       {"nil", "nil"},
        {"false", "boolean"}, {"0", "number"},       {"'1'", "string"},
        {"{}", "table"},      {"vl.print", "function"}, {"nil, nil", "nil"},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(1, callResults(L, "type", c.args)) << c.args;
        EXPECT_STREQ(c.expected, lua_tostring(L, -1)) << c.args;
        lua_settop(L, 0);
    }
    // Both kinds of userdata.
    lua_getglobal(L, "vl");
    lua_getfield(L, -1, "type");
    lua_newuserdata(L, 1);
    lua_call(L, 1, 1);
    EXPECT_STREQ("userdata", lua_tostring(L, -1));
    lua_getfield(L, 1, "type");
    lua_pushlightuserdata(L, L);
    lua_call(L, 1, 1);
    EXPECT_STREQ("userdata", lua_tostring(L, -1));
    lua_settop(L, 0);
}

TEST_F(LuaFixture, NextWalksATableAndAnswersOneNilOtherwise)
{
    // One entry: the first call gives it, the call after its key gives one nil.
    ASSERT_EQ(2, callResults(L, "next", "{5}"));
    EXPECT_EQ(1, lua_tointeger(L, -2));
    EXPECT_EQ(5, lua_tointeger(L, -1));
    lua_settop(L, 0);

    const char* oneNil[] = {"{5}, 1", "{}", "5", "", "{5}, nil, nil", "'abc'", "nil"};
    for (const char* args : oneNil)
    {
        ASSERT_EQ(1, callResults(L, "next", args)) << args;
        EXPECT_TRUE(lua_isnil(L, -1)) << args;
        lua_settop(L, 0);
    }

    // A key that is not in the table is Lua's own error.
    Result r = run("vl.next({a = 1}, 'b')");
    EXPECT_NE(0, r.status);
    EXPECT_NE(std::string::npos, r.error.find("next"));
}

TEST_F(LuaFixture, LibraryGlobalsIterate)
{
    EXPECT_EQ("true", out("vl.print(next == vl.next and type == vl.type and 'true')"));
    EXPECT_EQ("1:1 2:2 ", out("for i, v in ipairs({1, 2, nil, 4}) do vl.print(i, ':', v, ' ') end"));
    EXPECT_EQ("", out("for i, v in ipairs({}) do vl.print(i) end"));
    EXPECT_EQ("x=1", out("for k, v in pairs({x = 1}) do vl.print(k, '=', v) end"));
    // pairs hands out whatever the global next is when it is called.
    EXPECT_EQ("mine", out("local function mine() end next = mine "
                          "local f, t, k = pairs({}) "
                          "vl.print(f == mine and 'mine', k)"));
    // The registry of object handles starts empty.
    EXPECT_EQ("table ", out("vl.print(type(vl._objects), ' ', vl.next(vl._objects))"));
}

// The functions the engine has so far, and what the library script adds;
// nothing else.
TEST_F(LuaFixture, TableHoldsTheRegisteredNamesAndTheLibraryAdditions)
{
    std::set<std::string> expected = {
        // registered
        "clearEventHandler", "doPhysics", "drawObjects", "elapsedTime", "endFrame", "exit",
        "getCamera", "getCursorVisible", "import", "isKeyDown", "loadModelSpecify", "next",
        "pickObjects", "pickOne",
        "print", "println", "registerEventHandler", "setAutoDrawObjects", "setAutoEndFrame",
        "setAutoPhysics", "setAutoStartFrame", "setCamera", "setCursorVisible", "setGravity",
        "startFrame", "type", "clearWorld", "_createAMotor", "_createHinge", "createBoxSpecify",
        "createCapsuleSpecify", "createPlaneSpecify", "createSphereSpecify",
        // drawing
        "callList", "drawArc", "drawCircle", "drawImage", "drawLine", "drawPoint", "drawRect",
        "drawText", "endList", "fillArc", "fillCircle", "fillRect", "getScreenSize",
        "getTextSize", "loadTexture", "startList",
        "loadSound",
        // from the library script
        "_objects", "createAMotor", "createHinge", "loadModel", "createBox", "createSphere",
        "createPlane", "createCapsule"};
    std::set<std::string> found;
    lua_getglobal(L, "vl");
    lua_pushnil(L);
    while (lua_next(L, -2) != 0)
    {
        EXPECT_EQ(LUA_TSTRING, lua_type(L, -2));
        std::string name = lua_tostring(L, -2);
        EXPECT_EQ(name == "_objects" ? LUA_TTABLE : LUA_TFUNCTION, lua_type(L, -1)) << name;
        found.insert(name);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_EQ(expected, found);
}

TEST_F(LuaFixture, OnlyTheTableAndTheLibraryGlobalsExist)
{
    // No base library: no print, tostring, pcall, require, setmetatable, io, os.
    EXPECT_EQ("nil nil nil nil nil nil nil nil",
              out("vl.print(type(print), ' ', type(tostring), ' ', type(pcall), ' ', "
                  "type(require), ' ', type(setmetatable), ' ', type(io), ' ', "
                  "type(os), ' ', type(debug))"));
    EXPECT_EQ("table table table", out("vl.print(type(string), ' ', type(math), ' ', type(table))"));
}

} // namespace
