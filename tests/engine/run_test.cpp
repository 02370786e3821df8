// The built vorlune on small game scripts: command line, loading, handler
// scan, imports, exit and the watchdog.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "EngineRunSupport.h"

namespace
{

using enginetest::Game;
using enginetest::runArgs;
using enginetest::runGame;
using enginetest::writeGame;
using testsupport::RunResult;

// Compared whole with stderr, right after any warning, so each space and the final newline count.
// A change to the program's usage text has to be repeated here.
const char* const kUsage =
    "Usage: vorlune [options] program.lua[c]\n"
    "Options:\n"
    "  -w<width>  : set window width\n"
    "  -h<height> : set window height\n"
    "  -f         : do not fullscreen\n"
    "  -g         : do not grab mouse input\n"
    "  -s<samples>: set multisample level (default 4)\n";

// A script that reports the window size from its first overlay and quits.
// Prints once: on a loaded machine an update queued before the exit request
// still becomes a frame.
const char* const kSizeScript =
    "function update_overlay_event(w, h)\n"
    "  if not shown then shown = true vl.println(w, 'x', h) end\n"
    "  vl.exit()\n"
    "end\n";

// Each row must end alike: status 42, the row's warning followed directly by the usage on stderr,
// and nothing on stdout. The script would print 'ran', so the empty stdout shows that it did not
// run even where a valid program is named.
TEST(CommandLine, UsageAndUnrecognizedOptions)
{
    Game g = writeGame("vl.println('ran') vl.exit()\n");
    struct Case
    {
        std::vector<std::string> args;
        std::string warning;
    };
    // Only the first dash is taken off before the warning quotes the word: '--help' is reported as
    // '-help' and a lone '-' as an empty name. A flag must match as a whole word, so '-fx' is not
    // read as '-f' with something after it. Two of the numeric rows sit one step outside a 32-bit
    // int: 2147483648 above its maximum and -2147483649 below its minimum.
    const Case cases[] = {
        {{}, ""},
        {{"-f", "-g"}, ""},
        {{"--help"}, "Warning: Unrecognized option '-help'\n"},
        {{"-fx", g.path}, "Warning: Unrecognized option 'fx'\n"},
        {{"-g2", g.path}, "Warning: Unrecognized option 'g2'\n"},
        {{"-", g.path}, "Warning: Unrecognized option ''\n"},
        {{"-q", g.path}, "Warning: Unrecognized option 'q'\n"},
        // An option after the program is still an option.
        {{g.path, "-x"}, "Warning: Unrecognized option 'x'\n"},
        // A value option with no word left has no value.
        {{g.path, "-w"}, ""},
        // Values that an int cannot hold.
        {{"-f", "-w", "99999999999", g.path}, ""},
        {{"-f", "-h-2147483649", g.path}, ""},
        {{"-f", "-s", "2147483648", g.path}, ""},
        {{"-f", "-w 99999999999999999999999", g.path}, ""},
    };
    for (const Case& c : cases)
    {
        // The joined arguments are printed with a failure, since all rows share the same
        // assertions and the source position alone would not tell which row failed.
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        RunResult r = runArgs(c.args);
        // EXPECT rather than ASSERT, so that one failing row does not keep the rows after it from
        // running.
        EXPECT_EQ(42, r.status) << line;
        EXPECT_EQ(c.warning + kUsage, r.err) << line;
        EXPECT_EQ("", r.out) << line;
    }
}

// The script prints the size that its overlay handler receives, so the checks see the window the
// options really led to and not just that they were accepted.
TEST(CommandLine, ValueOptionsInOneOrTwoWords)
{
    Game g = writeGame(kSizeScript);
    // The desktop width is the X screen's, whatever size it was started in.
    const std::string screen = testsupport::displaySize();
    // Without an 'x', find gives npos and the substr below would take the whole text as the width,
    // so the test has to stop here.
    ASSERT_NE(std::string::npos, screen.find('x')) << "no X screen size: [" << screen << "]";
    const std::string desktopWidth = screen.substr(0, screen.find('x'));
    struct Case
    {
        std::vector<std::string> args;
        std::string size;
    };
    // '-w 410' is a single argument with a space inside it, and '+310px' counts as 310: the sign
    // is accepted and the letters after the digits are ignored. '-sx' has no digits at all and the
    // window still opens. On a screen of 1280x1024 the last row would expect 1280x200.
    const Case cases[] = {
        {{"-f", "-g", "-w", "400", "-h", "300"}, "400x300"},
        {{"-f", "-g", "-w400", "-h300"}, "400x300"},
        {{"-f", "-g", "-w 410", "-h+310px"}, "410x310"},
        {{"-f", "-g", "-s0", "-w320", "-h240"}, "320x240"},
        {{"-f", "-g", "-s", "1", "-w320", "-h240"}, "320x240"},
        {{"-f", "-g", "-sx", "-w320", "-h240"}, "320x240"},
        // -f is the width's value here: the desktop width.
        {{"-g", "-h", "200", "-w", "-f"}, desktopWidth + "x200"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = c.args;
        // The program goes last. In the final row this leaves '-f' as the word straight after
        // '-w', which is what that row is about.
        args.push_back(g.path);
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        RunResult r = runArgs(args);
        EXPECT_EQ(0, r.status) << line << r.err;
        // Exactly one line is expected, even if another frame follows the exit request, because
        // the script guards its print with 'shown'.
        EXPECT_EQ(c.size + "\n", r.out) << line;
    }
}

// A surplus program word gives only a warning and the game still runs to status 0, whereas an
// unrecognized option ends the start with the usage and status 42.
TEST(CommandLine, SecondProgramWordIsIgnored)
{
    Game a = writeGame("vl.println('a runs') vl.exit()\n", "a.lua");
    // The second script exists and would print a line of its own, so its absence from stdout means
    // it was passed over, not that it could not be found.
    testsupport::writeFile(a.dir + "/b.lua", "vl.println('b runs')\n");
    std::vector<std::string> args = enginetest::windowArgs();
    args.push_back(a.path);
    args.push_back(a.dir + "/b.lua");
    args.push_back("-w300"); // options after it still count
    RunResult r = runArgs(args);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Warning: argument " + a.dir + "/b.lua ignored!\n", r.err);
    EXPECT_EQ("a runs\n", r.out);
}

TEST(CommandLine, WindowThatCannotOpenEndsWithMinusOne)
{
    // No window has a negative size. The window's own lines come first.
    Game g = writeGame("vl.println('ran') vl.exit()\n");
    // The values are attached to their options, so the minus sign belongs to the number and is not
    // the start of another option.
    RunResult r = runArgs({"-f", "-g", "-w-5", "-h-5", g.path});
    // A process status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(255, r.status); // -1 as the process's status
    EXPECT_EQ("", r.out);
    const std::string last = "vorlune: exiting.\n";
    // The subtraction below is unsigned. With 5 characters of stderr and the 18 of the expected
    // line it would wrap to a huge offset and substr would throw, so a short text has to end the
    // test first.
    ASSERT_GE(r.err.size(), last.size()) << r.err;
    EXPECT_EQ(last, r.err.substr(r.err.size() - last.size())) << r.err;
}

// The search for the font comes before the script is compiled, and a missing font ends the process
// with status 0. Once a font lies beside the script, the same link runs the game.
TEST(Loading, MissingFontEndsBeforeTheScriptIsRead)
{
    // Run the executable through a link in a directory without lib/, so the
    // font is in neither place.
    Game g = writeGame("vl.println('ran') vl.exit()\n");
    std::string binDir = testsupport::makeTempDir();
    std::string link = binDir + "/vorlune";
    // The test relies on the font being looked for beside the link that was started, not beside
    // the executable it points to.
    ASSERT_EQ(0, symlink(enginetest::vorlune().c_str(), link.c_str()));
    testsupport::writeFile(g.dir + "/broken.lua", "this is not lua (\n");
    // The broken script must give the same output as the good one. A syntax error on stderr would
    // mean that the script was read before the font was looked for.
    for (const std::string& script : {g.path, g.dir + "/broken.lua"})
    {
        // runProcess gets the executable as its first word, which lets the link take the place of
        // the built path.
        RunResult r = testsupport::runProcess({link, "-f", "-g", "-w320", "-h240", script});
        EXPECT_EQ(0, r.status);
        EXPECT_EQ("Couldn't locate FreeSans.ttf\n", r.err);
        EXPECT_EQ("", r.out);
    }

    // The font beside the script is found first.
    ASSERT_EQ(0, symlink((testsupport::buildDir() + "/lib/FreeSans.ttf").c_str(),
                         (g.dir + "/FreeSans.ttf").c_str()));
    RunResult r = testsupport::runProcess({link, "-f", "-g", "-w320", "-h240", g.path});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("ran\n", r.out);
}

// Unlike a missing font, one that is found but cannot be loaded does not stop the game. The path
// in the message also shows that the copy beside the script was chosen.
TEST(Loading, FontThatDoesNotLoadIsReportedAndTheGameRuns)
{
    // Found beside the script, so it is the one used, but it is no font.
    Game g = writeGame("vl.println('ran') vl.exit()\n");
    testsupport::writeFile(g.dir + "/FreeSans.ttf", "not a font\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Error loading font '" + g.dir + "/FreeSans.ttf'\n", r.err);
    EXPECT_EQ("ran\n", r.out);
}

TEST(Loading, ScriptThatDoesNotCompileOrOpen)
{
    Game g = writeGame("vl.println('never')\nlocal x = = 1\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("Engine: Error: " + g.path + ":2: unexpected symbol near '='\n"
              "Error loading '" + g.path + "'\n"
              "Exiting.\n",
              r.err);

    // The directory exists and only the file is absent, so the reason in the message is the
    // system's text for a missing file. The status is 0 here too, which means that a caller can
    // tell a failed load only from stderr.
    std::string missing = g.dir + "/missing.lua";
    r = runArgs({"-f", "-g", "-w320", "-h240", missing});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Engine: Error: cannot open " + missing + ": No such file or directory\n"
              "Error loading '" + missing + "'\n"
              "Exiting.\n",
              r.err);
}

// Both handlers are defined before the failing line, yet neither may run. The script has no
// vl.exit(), so the process has to end by itself once the top level has failed.
TEST(Loading, FailingTopLevelEndsWithStatusZero)
{
    Game g = writeGame("function init_event() vl.println('init') end\n"
                       "function update_event() vl.println('frame') end\n"
                       "vl.println('before')\n"
                       "top_level_fails()\n"
                       "vl.println('after')\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("before\n", r.out);
    EXPECT_EQ("Engine: Error: " + g.path + ":4: attempt to call global 'top_level_fails' (a nil value)\n", r.err);
}

// An error in init is handled differently from one at the top level: it is reported once and the
// frames still start.
TEST(Loading, FailingInitHandlerIsOnlyReported)
{
    Game g = writeGame("function init_event() vl.println('init') local t = nil; t.x = 1 end\n"
                       "function update_event() vl.println('frame') vl.exit() end\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Engine: Error: " + g.path + ":1: attempt to index local 't' (a nil value)\n", r.err);
    // find returns 0 only when the text stands at the very start. What follows is left open,
    // because an update queued ahead of the exit may print 'frame' again.
    EXPECT_EQ(0u, r.out.find("init\nframe\n")) << r.out;
}

TEST(Loading, HandlerErrorsAreReportedAndTheLoopGoesOn)
{
    // Lua's base library is not there, so these are errors Lua raises itself.
    Game g = writeGame("n = 0\n"
                       "function update_event()\n"
                       "  n = n + 1\n"
                       "  if n == 1 then no_such_function() end\n"
                       "  if n == 2 then local x = n + {} end\n"
                       "  if n == 3 then vl.println('third frame') vl.exit() end\n"
                       "end\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0u, r.out.find("third frame\n"));
    // Stderr can be compared whole here, since a frame after the third matches none of the three
    // conditions and adds no error.
    EXPECT_EQ("Engine: Error: " + g.path + ":4: attempt to call global 'no_such_function' (a nil value)\n"
              "Engine: Error: " + g.path + ":5: attempt to perform arithmetic on a table value\n",
              r.err);
}

// The handler scan after the top level decides each handler from the
// global functions; registrations made later stay until the next scan.
TEST(Handlers, ScanAgainstRegistration)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* out;
    };
    // Put in front of each script so that a case whose own handler never runs still ends, at the
    // third overlay. The last case clears this handler in init, so it comes to an end only if
    // registering the function again really works.
    const char* quitSoon =
        "frames = 0\n"
        "function update_overlay_event() frames = frames + 1 if frames == 3 then vl.exit() end end\n";
    // Handlers that also ask for the exit guard their print with 'done', as a queued update may
    // call them once more. In the last case the function defined as update_overlay_event is
    // reached under the name __vl_event_update_overlay, and clearing the handler leaves that
    // global in place.
    const Case cases[] = {
        {"registered at top level is switched off",
         "vl.registerEventHandler('update', function() vl.println('registered') end)\n",
         ""},
        {"global function wins over top-level registration",
         "vl.registerEventHandler('update', function() vl.println('registered') end)\n"
         "function update_event() if not done then done = true vl.println('global') vl.exit() end end\n",
         "global\n"},
        {"registered from init stays",
         "function init_event()\n"
         "  vl.registerEventHandler('update', function()\n"
         "    if not done then done = true vl.println('registered') vl.exit() end\n"
         "  end)\n"
         "end\n",
         "registered\n"},
        {"init and wrong case are no run-time events",
         "function init_event()\n"
         "  vl.registerEventHandler('init', function() vl.println('init again') end)\n"
         "  vl.registerEventHandler('Update', function() vl.println('Update') end)\n"
         "  vl.registerEventHandler('update', 5)\n"
         "  vl.registerEventHandler('update', function() end, 1)\n"
         "end\n",
         ""},
        {"cleared handler is called no more",
         "function update_event() vl.println('once') vl.clearEventHandler('update') end\n",
         "once\n"},
        {"clearing keeps the global; registering it back works",
         "function init_event() vl.clearEventHandler('update_overlay') end\n"
         "function update_event()\n"
         "  vl.println('overlay global kept: ', vl.type(__vl_event_update_overlay))\n"
         "  vl.registerEventHandler('update_overlay', __vl_event_update_overlay)\n"
         "  vl.clearEventHandler('update')\n"
         "end\n",
         "overlay global kept: function\n"},
    };
    for (const Case& c : cases)
    {
        Game g = writeGame(std::string(quitSoon) + c.script);
        RunResult r = runGame(g);
        EXPECT_EQ(0, r.status) << c.name;
        EXPECT_EQ(c.out, r.out) << c.name;
        // This matters for the registration with 5: had it been accepted, each frame would have
        // reported a failed call.
        EXPECT_EQ("", r.err) << c.name;
    }
}

TEST(Handlers, HandlerGlobalReplacedByANonFunctionFailsEachCall)
{
    // update_event must exist when the scan runs, or the handler would not be switched on.
    // init_event runs after the scan and swaps the global for a number, which is then called in
    // each frame.
    Game g = writeGame("frames = 0\n"
                       "function update_event() end\n"
                       "function init_event() __vl_event_update = 7 end\n"
                       "function update_overlay_event()\n"
                       "  frames = frames + 1\n"
                       "  if frames == 3 then vl.exit() end\n"
                       "end\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    // The flag stays set, so every frame reports the failed call again.
    const std::string line = "Engine: Error: attempt to call a number value\n";
    std::string expected = line + line + line;
    EXPECT_EQ(0u, r.err.find(expected)) << r.err;
    // Three frames give three lines, but a queued update can add another, so the total is not
    // fixed. A remainder of 0 shows that stderr consists of whole lines: at 46 characters each,
    // 138 for three frames or 184 for four.
    EXPECT_EQ(0u, r.err.size() % line.size()) << r.err;
}

// An import runs the file again each time, shares the globals of the importing script and answers
// true or false without raising an error, so the script goes on after each refusal or failure.
TEST(Imports, ByNameRefusedAndTwice)
{
    Game g = writeGame(
        "local function say(what, ok) vl.println(what, ' ', ok and 'true' or 'false') end\n"
        "count = 0\n"
        "say('utils', vl.import('utils'))\n"
        "say('utils again', vl.import('utils'))\n"
        "vl.println('count ', count)\n"
        "say('utils.lua', vl.import('utils.lua'))\n"
        "say('sub/utils', vl.import('sub/utils'))\n"
        "say('with space', vl.import('with space'))\n"
        "say('../up', vl.import('../up'))\n"
        "say('missing', vl.import('missing'))\n"
        "say('broken', vl.import('broken'))\n"
        "say('fails', vl.import('fails'))\n"
        "say('empty', vl.import(''))\n"
        "say('number', vl.import(5))\n"
        "say('shared global', shared_value == 'from utils')\n"
        "vl.exit()\n");
    // Reads the count set by the main script and sets a global that the main script checks later,
    // so sharing is tested in both directions. Two imports must leave the count at 2.
    testsupport::writeFile(g.dir + "/utils.lua",
                           "count = count + 1\nshared_value = 'from utils'\nvl.println('utils ran')\n");
    mkdir((g.dir + "/sub").c_str(), 0755);
    // This file and 'with space.lua' do exist, so the false answers for them come from the names
    // being refused and not from a failed search.
    testsupport::writeFile(g.dir + "/sub/utils.lua", "vl.println('sub ran')\n");
    testsupport::writeFile(g.dir + "/with space.lua", "vl.println('space ran')\n");
    testsupport::writeFile(g.dir + "/broken.lua", "this is not lua (\n");
    testsupport::writeFile(g.dir + "/fails.lua", "import_fails()\n");
    // The name has '.lua' added to it, so the empty name leads to this file, and the number 5,
    // taken as the text '5', to the next one.
    testsupport::writeFile(g.dir + "/.lua", "vl.println('dot lua ran')\n");
    testsupport::writeFile(g.dir + "/5.lua", "vl.println('five ran')\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("utils ran\n"
              "utils true\n"
              "utils ran\n"
              "utils again true\n"
              "count 2\n"
              "utils.lua false\n"
              "sub/utils false\n"
              "with space false\n"
              "../up false\n"
              "missing false\n"
              "broken false\n"
              "fails false\n"
              "dot lua ran\n"
              "empty true\n"
              "five ran\n"
              "number true\n"
              "shared global true\n",
              r.out);
    // Only a file that was found can add a line here: a syntax error gives status 3, a run-time
    // error gives Lua's message. The refused names and 'missing' answer false silently.
    EXPECT_EQ("Error 3 loading '" + g.dir + "/broken.lua'\n"
              "Engine: Error: " + g.dir + "/fails.lua:1: attempt to call global 'import_fails' (a nil value)\n",
              r.err);
}

// Each import runs inside the protected call of the one before, so a
// script that imports itself ends at Lua's own limit of nested calls,
// reported like any import that does not compile, and every level returns.
TEST(Imports, ScriptImportingItselfEndsAtLuasLimit)
{
    // The check is only for more than 10 levels, because the exact depth depends on the limit that
    // Lua was built with.
    Game g = writeGame("depth = 0\n"
                       "vl.import('again')\n"
                       "vl.println('back at the top, ', depth > 10 and 'deep' or 'shallow')\n"
                       "vl.exit()\n");
    testsupport::writeFile(g.dir + "/again.lua", "depth = depth + 1\nvl.import('again')\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("back at the top, deep\n", r.out);
    // A single line, since only the innermost import fails. The levels above it receive false from
    // vl.import and finish normally.
    EXPECT_EQ("Error 3 loading '" + g.dir + "/again.lua'\n", r.err);
}

// vl.exit() returns to the script and the loop ends later, so code after the call in the same
// handler still runs.
TEST(Exit, HandlerFinishesAfterExitRequest)
{
    Game g = writeGame("frames = 0\n"
                       "function update_event()\n"
                       "  frames = frames + 1\n"
                       "  vl.exit()\n"
                       "  vl.println('after exit in frame ', frames)\n"
                       "end\n"
                       "function key_down_event() end\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    // Only an update already queued ahead of the exit could add a frame.
    EXPECT_EQ(0u, r.out.find("after exit in frame 1\n")) << r.out;
    EXPECT_EQ("", r.err);
}

TEST(Exit, ExitFromTheTopLevelEndsTheLoopAtOnce)
{
    // Neither the rest of the top level nor init is skipped by an early exit request; only the
    // frames are.
    Game g = writeGame("vl.exit()\n"
                       "vl.println('top level goes on')\n"
                       "function init_event() vl.println('init') end\n"
                       "function update_event() vl.println('frame') end\n");
    RunResult r = runGame(g);
    EXPECT_EQ(0, r.status);
    // The exit event waits in the queue ahead of the first frame.
    EXPECT_EQ("top level goes on\ninit\n", r.out);
}

TEST(Watchdog, BusyLoopEndsWithStatusThree)
{
    Game g = writeGame("function update_event()\n"
                       "  vl.println('looping')\n"
                       "  while true do end\n"
                       "end\n");
    // The limit is raised from the default 30 seconds to 90, so that the process has time to end
    // itself before the test gives up on it.
    RunResult r = runGame(g, 90000);
    // Checked apart from the status, to make sure that the process ended by itself and was not
    // stopped for taking too long.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(3, r.status);
    // The line was printed before the endless loop began, so it must already have left the
    // process's buffers when the loop is cut off.
    EXPECT_EQ("looping\n", r.out);
    EXPECT_EQ("", r.err);
}

// The counterpart of the busy loop above: long work that does finish must end with status 0 and
// not with the watchdog's 3.
TEST(Watchdog, ShortBusyWorkPassesTheHook)
{
    // More instructions than one hook period, but well within ten seconds.
    // A slow start can leave a second update queued before the first frame
    // runs, so the busy work runs only once.
    Game g = writeGame("function update_event()\n"
                       "  if finished then return end\n"
                       "  for i = 1, 3e8 do end\n"
                       "  finished = true\n"
                       "  vl.println('done')\n"
                       "  vl.exit()\n"
                       "end\n");
    // The limit is doubled to 60 seconds to leave room for the 300 million loop turns on a slow
    // machine.
    RunResult r = runGame(g, 60000);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("done\n", r.out);
}

} // namespace
