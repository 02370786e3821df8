// Games run by the built vorlune: what the script table does as a game sees
// it, on standard output, standard error and the exit status.

#include <gtest/gtest.h>

#include <regex>

#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace
{

// Runs a game script (and any files beside it) in a fresh directory.
testsupport::RunResult runGame(const std::string& script,
                               const std::vector<std::pair<std::string, std::string> >& files = {})
{
    // Each call makes its own directory, so a file that one game has beside it cannot be imported
    // by the game of another test.
    std::string dir = testsupport::makeTempDir();
    for (const auto& f : files)
        testsupport::writeFile(dir + "/" + f.first, f.second);
    testsupport::writeFile(dir + "/game.lua", script);
    // The script has to reach vl.exit() on some path, because nothing on the test's side asks the
    // running game to stop.
    return testsupport::runProcess({testsupport::buildDir() + "/vorlune", "-f", "-g", "-w320",
                                    "-h240", dir + "/game.lua"},
                                   {}, dir, 30000);
}

TEST(GameTest, PrintWritesToStandardOutput)
{
    // Two calls build the first expected line: print adds no newline, so "a1b" stays open until
    // the empty println ends it. In between, true and nil leave no text at all, just as the
    // closing false does after the function.
    testsupport::RunResult r = runGame(
        "vl.print('a', 1, true, nil, 'b')\n"
        "vl.println()\n"
        "vl.println(3, ' ', 0.5, ' ', 2.25, ' ', 1e6, ' ', 1234567, ' ', 0.00001)\n"
        "vl.println({10, 20}, {})\n"
        "local t = {} t.me = t vl.println(t)\n"
        "vl.println(vl.print, false)\n"
        "vl.exit()\n");
    EXPECT_EQ(0, r.status) << r.err;
    // Numbers keep six significant digits, so 1234567 comes out as 1.23457e+06, and 1e6, which
    // needs seven, switches to an exponent. A table inside a table is written as <table> without
    // being entered, which is what lets the self-containing t come to an end.
    EXPECT_EQ("a1b\n"
              "3 0.5 2.25 1e+06 1.23457e+06 1e-05\n"
              "{ [1] => 10, [2] => 20 }{  }\n"
              "{ [me] => <table> }\n"
              "<function>\n",
              r.out);
    EXPECT_EQ("", r.err);
}

TEST(GameTest, CameraTakesThreeSixOrNineNumbers)
{
    // The show helper writes the number of results, a colon and the values, so "0:" stands for a
    // call that returned nothing, which differs from one that returned nil.
    testsupport::RunResult r = runGame(std::string(testsupport::kLuaShow) + R"(
show(vl.getCamera())
vl.setCamera(1, 2)                       show(vl.getCamera())
vl.setCamera(0, -5, 2)                   show(vl.getCamera())
vl.setCamera(1, 2, 3, 4)                 show(vl.getCamera())
vl.setCamera(1, 2, 3, 4, 5, 6)           show(vl.getCamera())
vl.setCamera(9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 'x')  show(vl.getCamera())
vl.setCamera('1.5', 'x', true, {}, nil, '2', 1, 0, 0)  show(vl.getCamera())
show(vl.getCamera(1, 2, 3))
show(vl.setCamera(0, -1, 0, 0, 0, 0, 0, 0, 1))
vl.exit()
)");
    EXPECT_EQ(0, r.status) << r.err;
    // Two numbers are too few and change nothing. Four are taken as three: 1, 2, 3 become the
    // position and the 4 is dropped. Six leave the last triple at 0 0 1, and of eleven the first
    // nine count. Within a full set of nine, numeric strings convert ('1.5' gives 1.5), while 'x',
    // true, a table and nil each become 0.
    EXPECT_EQ("9: 0 -1 0 0 0 0 0 0 1\n"
              "9: 0 -1 0 0 0 0 0 0 1\n"
              "9: 0 -5 2 0 0 0 0 0 1\n"
              "9: 1 2 3 0 0 0 0 0 1\n"
              "9: 1 2 3 4 5 6 0 0 1\n"
              "9: 9 8 7 6 5 4 3 2 1\n"
              "9: 1.5 0 0 0 0 2 1 0 0\n"
              "9: 1.5 0 0 0 0 2 1 0 0\n"
              "0:\n",
              r.out);
    EXPECT_EQ("", r.err);
}

// A ball with nothing below it, watched for a few frames.
std::string ballGame(const std::string& setup)
{
    // The setup text lands after the ball exists and before the handler is defined, so it takes
    // effect ahead of the first frame. The ball starts at height 0, so the sign of z tells the
    // direction. The verdict waits for frame 8 because the first physics update moves nothing.
    return "ball = vl.createSphere(0.5)\n" + setup + R"(
local frames = 0
function update_event()
    frames = frames + 1
    if frames == 8 then
        local x, y, z = ball:getPosition()
        if z > 0 then vl.println("up") elseif z < 0 then vl.println("down") else vl.println("still") end
        vl.exit()
    end
end
)";
}

TEST(GameTest, GravityTakesNumericStrings)
{
    // Only the direction is compared, never a distance, so the outcome does not hang on how long
    // the eight frames take. The rejected calls print "down" because the gravity in force before
    // them already pulls that way.
    struct
    {
        const char* setup;
        const char* expected;
    } cases[] = {
        {"vl.setGravity('0', '0', '5')", "up\n"},
        {"vl.setGravity('0', '0', '-1')", "down\n"},
        {"vl.setGravity(0, 0, 0)", "still\n"},
        // Not three numbers: the default gravity stays.
        {"vl.setGravity(0, 0)", "down\n"},
        {"vl.setGravity('0', '0', 'up')", "down\n"},
    };
    for (const auto& c : cases)
    {
        testsupport::RunResult r = runGame(ballGame(c.setup));
        EXPECT_EQ(0, r.status) << c.setup << ": " << r.err;
        EXPECT_EQ(c.expected, r.out) << c.setup;
        EXPECT_EQ("", r.err) << c.setup;
    }
}

TEST(GameTest, PhysicsOffUntilTheScriptStepsIt)
{
    // Just one argument that is exactly a boolean moves the switch. With (false, false) the count
    // is wrong, and with 1 or nil the type is, so physics stays on and the ball falls. "still"
    // needs z to be exactly 0, which holds when no step has run.
    struct
    {
        const char* setup;
        const char* expected;
    } cases[] = {
        {"vl.setAutoPhysics(false)", "still\n"},
        {"vl.setAutoPhysics(false) vl.setAutoPhysics(true)", "down\n"},
        {"vl.setAutoPhysics(1)", "down\n"},
        {"vl.setAutoPhysics(nil)", "down\n"},
        {"vl.setAutoPhysics(false, false)", "down\n"},
    };
    for (const auto& c : cases)
    {
        testsupport::RunResult r = runGame(ballGame(c.setup));
        EXPECT_EQ(0, r.status) << c.setup << ": " << r.err;
        EXPECT_EQ(c.expected, r.out) << c.setup;
    }

    // With the frame's step off the script steps the world: the first call
    // only starts the clock, the next one catches up since then.
    testsupport::RunResult r = runGame(R"(
ball = vl.createSphere(0.5)
vl.setAutoPhysics(false)
local function z() local x, y, z = ball:getPosition() return z end
local frames = 0
function update_event()
    frames = frames + 1
    if frames == 2 then vl.doPhysics() vl.println(z() == 0 and "still" or "moved") end
    if frames == 6 then vl.doPhysics('any', 'args') vl.println(z() < 0 and "down" or "not down") vl.exit() end
end
)");
    // The switch goes off at top level so that no frame starts the physics clock first. If one
    // had, the call in frame 2 would already step the ball and print "moved". The call in frame 6
    // then covers the time since frame 2, whatever its arguments are.
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("still\ndown\n", r.out);
}

TEST(GameTest, CursorFlagIsWhatTheScriptAskedFor)
{
    testsupport::RunResult r = runGame(std::string(testsupport::kLuaShow) + R"(
show(vl.getCursorVisible())
vl.setCursorVisible(true)     show(vl.getCursorVisible())
vl.setCursorVisible(1)        show(vl.getCursorVisible())
vl.setCursorVisible(false, 1) show(vl.getCursorVisible())
vl.setCursorVisible()         show(vl.getCursorVisible())
vl.setCursorVisible(false)    show(vl.getCursorVisible('x'))
show(vl.setCursorVisible(true))
vl.exit()
)");
    EXPECT_EQ(0, r.status) << r.err;
    // The flag turns true on the second line and stays so through three calls that are not exactly
    // one boolean: 1, then (false, 1), then no argument. Only the plain false clears it. The
    // getter ignores its 'x', and the setter returns nothing.
    EXPECT_EQ("1: false\n1: true\n1: true\n1: true\n1: true\n1: false\n0:\n", r.out);
}

TEST(GameTest, ElapsedTimeCountsMillisecondsAcrossFrames)
{
    // The start value is read at top level and compared inside the fourth update, so the
    // difference spans real frames. The upper bound on start holds because the count begins with
    // the program and not at some calendar date.
    testsupport::RunResult r = runGame(R"(
local start = vl.elapsedTime()
local frames = 0
function update_event()
    frames = frames + 1
    if frames == 4 then
        local now = vl.elapsedTime(1, 2, 3)
        vl.println(type(start), " ", start == math.floor(start) and "whole" or "fraction", " ",
                   start >= 0 and start < 10000 and "sane" or "insane", " ",
                   now - start >= 75 and "later" or "too soon")
        vl.exit()
    end
end
)");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("number whole sane later\n", r.out);
}

TEST(GameTest, ExitLetsTheHandlerFinish)
{
    testsupport::RunResult r = runGame(R"(
local frames = 0
function update_event()
    frames = frames + 1
    vl.println("frame ", frames)
    if frames == 2 then
        vl.exit(1, 'ignored')
        vl.println("after exit")
    end
end
)");
    // The status is 0 although the script passed 1, as vl.exit does not look at its arguments.
    EXPECT_EQ(0, r.status) << r.err;
    // The handler runs to its end, and the loop stops at the exit request.
    // On a loaded machine the timer may have queued the next update before
    // frame 2 began; such a frame still runs ahead of the request, and no
    // other output may follow.
    const std::string finished = "frame 1\nframe 2\nafter exit\n";
    // This has to be a fatal check that comes before the next one. Output shorter than the prefix
    // ends the test here, whereas substr with a start beyond the end of the string would throw.
    ASSERT_EQ(finished, r.out.substr(0, finished.size())) << r.out;
    // The pattern also matches an empty rest, the case where no further update was queued. A late
    // frame can add only its "frame 3" line, since the branch that prints "after exit" needs the
    // count to be 2.
    EXPECT_TRUE(std::regex_match(r.out.substr(finished.size()), std::regex("(frame [0-9]+\n)*")))
        << r.out;
}

TEST(GameTest, ImportAndIsKeyDownAnswerWrongArguments)
{
    testsupport::RunResult r = runGame(std::string(testsupport::kLuaShow) + R"(
show(vl.import())
show(vl.import({}))
show(vl.import(true))
show(vl.import("five", "extra"))
show(vl.import("missing"))
show(vl.import("bad/name"))
show(vl.import(5))
show(vl.import("five"))
show(vl.isKeyDown())
show(vl.isKeyDown({}))
show(vl.isKeyDown("a", "b"))
show(vl.isKeyDown("escape"))
show(vl.isKeyDown(97))
show(vl.isKeyDown("a"))
vl.exit()
)",
                                       {{"5.lua", "vl.println('five by number')\n"},
                                        {"five.lua", "vl.println('five by name')\n"}});
    EXPECT_EQ(0, r.status) << r.err;
    // A wrong count or type gives nil from import, while a name that cannot be loaded gives false.
    // The number 5 is accepted as the name "5" and finds 5.lua. An imported file runs before
    // import returns, so its text precedes "1: true". isKeyDown has no nil answer: wrong arguments
    // and keys that are not held both give false.
    EXPECT_EQ("1: nil\n1: nil\n1: nil\n1: nil\n"
              "1: false\n1: false\n"
              "five by number\n1: true\n"
              "five by name\n1: true\n"
              "1: false\n1: false\n1: false\n1: false\n1: false\n1: false\n",
              r.out);
    EXPECT_EQ("", r.err);
}

// Every function that takes "any" arguments still works with odd ones, and
// every function returns exactly its results.
TEST(GameTest, ResultCountsOfTheControlFunctions)
{
    // The show function is registered as an update handler and removed again within the same
    // top-level chunk. No frame runs in between, so it adds no lines of its own to the counted
    // ones.
    testsupport::RunResult r = runGame(std::string(testsupport::kLuaShow) + R"(
show(vl.startFrame(1))
show(vl.endFrame({}, nil))
show(vl.doPhysics(true))
show(vl.setAutoStartFrame(true))
show(vl.setAutoEndFrame(true))
show(vl.setAutoDrawObjects(true))
show(vl.setAutoPhysics(true))
show(vl.setGravity(0, 0, -9.81))
show(vl.registerEventHandler("update", show))
show(vl.clearEventHandler("update"))
show(vl.type(vl.elapsedTime({})))
show(vl.exit(0))
)");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("0:\n0:\n0:\n0:\n0:\n0:\n0:\n0:\n0:\n0:\n1: number\n0:\n", r.out);
    EXPECT_EQ("", r.err);
}

TEST(GameTest, HandlerRegistrationNeedsANameAndAFunction)
{
    testsupport::RunResult r = runGame(R"(
local frames = 0
local function good() vl.println("good ", frames) end
local function bad() vl.println("bad") end
function init_event()
    vl.registerEventHandler("update")
    vl.registerEventHandler("update", "good")
    vl.registerEventHandler(nil, bad)
    vl.registerEventHandler("update", bad, 1)
    vl.registerEventHandler(bad, "update")
    vl.registerEventHandler("Update", bad)
    vl.registerEventHandler("init", bad)
    vl.registerEventHandler("update", good)
end
function update_overlay_event(w, h)
    frames = frames + 1
    if frames == 2 then
        vl.clearEventHandler()
        vl.clearEventHandler("update", 1)
        vl.clearEventHandler({})
        vl.clearEventHandler("Update")
        vl.clearEventHandler(good)
    elseif frames == 3 then
        vl.clearEventHandler("update")
    elseif frames == 5 then
        vl.exit()
    end
end
)");
    EXPECT_EQ(0, r.status) << r.err;
    // The update handler runs ahead of update_overlay_event in a frame, so the first line still
    // shows the count 0. The malformed clear calls in frame 2 leave the handler in place, which is
    // why "good 2" appears. The proper clear later in that third frame silences frames 4 and 5.
    // Event names are case-sensitive, and "bad" is never printed.
    EXPECT_EQ("good 0\ngood 1\ngood 2\n", r.out);
    EXPECT_EQ("", r.err);
}

// Lua's own errors inside a function of the table reach the protected call
// that entered the script, and the game goes on.
TEST(GameTest, LuaErrorsInsideTheTableAreReported)
{
    // The hinge call fails because the numbers 5 and 6 stand where arrays are indexed, and vl.next
    // fails because the key is not in the table. The counter goes up before that second error, so
    // the following update sees 2 and can finish the game.
    testsupport::RunResult r = runGame(R"(
function init_event()
    vl.createHinge(0, 0, 5, 6)
end
local frames = 0
function update_event()
    frames = frames + 1
    if frames == 1 then vl.next({}, "missing") end
    if frames == 2 then vl.println("still running") vl.exit() end
end
)");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("still running\n", r.out);
    // The checks look for fragments because the full messages also carry Lua's own wording and
    // script positions.
    EXPECT_NE(std::string::npos, r.err.find("Engine: Error: ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("attempt to index")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("next")) << r.err;
}

} // namespace
