// Real key presses and mouse input sent with xdotool to the engine's window.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include <string>
#include <vector>

#include "EngineRunSupport.h"

namespace
{

using enginetest::Background;
using enginetest::shell;

// Starts the game in the background, waits for its init handler to print
// "ready", then finds its window. Other tests open windows on the same
// display at any time, so keys and clicks are sent to the window itself
// rather than to whatever has the focus, and the window is moved to a corner
// and raised before the pointer moves over it.
class InputTest : public ::testing::Test
{
protected:
    void start(const std::string& script)
    {
        m_game = enginetest::writeGame(script);
        std::vector<std::string> args = enginetest::windowArgs();
        args.push_back(m_game.path);
        m_proc.reset(new Background(args, m_game.dir));
        ASSERT_TRUE(m_proc->waitForOut("ready\n")) << m_proc->err();
        findWindow();
        xdo("windowmove --sync " + m_window + " 0 0");
    }

    // A search walks every window of the display and gives up when one of
    // them vanishes meanwhile (other tests close theirs), so it is retried.
    void findWindow()
    {
        for (int attempt = 0; attempt < 50 && m_window.empty(); ++attempt)
        {
            m_window = shell("xdotool search --onlyvisible --pid " +
                             std::to_string(m_proc->pid()) + " 2>/dev/null | head -n 1");
            if (m_window.empty())
                usleep(100000);
        }
        ASSERT_FALSE(m_window.empty());
    }

    // "keydown a keyup a" -> the same xdotool commands aimed at the window.
    std::string toWindow(const std::string& commands)
    {
        std::string result;
        std::string word;
        std::istringstream in(commands);
        while (in >> word)
        {
            result += word + " ";
            if (word == "key" || word == "keydown" || word == "keyup" || word == "click")
                result += "--window " + m_window + " ";
        }
        return result;
    }

    void keysThen(const std::string& keys, const std::string& expected)
    {
        sendThen(toWindow(keys), expected);
    }

    // Moves the pointer over the raised window, to (x, y) counted from its top.
    void pointerThen(int x, int y, const std::string& expected)
    {
        sendThen("windowraise " + m_window + " mousemove --window " + m_window + " " +
                     std::to_string(x) + " " + std::to_string(y),
                 expected);
    }

    void xdo(const std::string& args)
    {
        std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
    }

    // Runs xdotool and waits for the text that it should make the game print.
    void sendThen(const std::string& args, const std::string& expected)
    {
        xdo(args);
        EXPECT_TRUE(m_proc->waitForOut(expected)) << "after " << args << ":\n"
                                                   << m_proc->out() << "stderr:\n" << m_proc->err();
    }

    enginetest::Game m_game;
    std::unique_ptr<Background> m_proc;
    std::string m_window;
};

const char* const kKeyScript =
    "local function held(k) return vl.isKeyDown(k) and 'held' or 'free' end\n"
    "local function report(kind, k)\n"
    "  vl.println(kind, ' ', k, ' a:', held('a'), ' b:', held('b'), ' self:', held(k))\n"
    "end\n"
    "function init_event() vl.println('ready') end\n"
    "function key_down_event(k) report('down', k) end\n"
    "function key_up_event(k) report('up', k) if k == 'q' then vl.exit() end end\n"
    "vl.println('top')\n";

TEST_F(InputTest, KeysByNameAndTheKeysHeldDown)
{
    start(kKeyScript);
    keysThen("keydown a keydown b keyup a keyup b",
             "down a a:held b:free self:held\n"
             "down b a:held b:held self:held\n"
             "up a a:free b:held self:free\n"
             "up b a:free b:free self:free\n");
    keysThen("key space Return KP_Enter Up F3 slash 7",
             "down space a:free b:free self:held\nup space a:free b:free self:free\n"
             "down return a:free b:free self:held\nup return a:free b:free self:free\n"
             "down kp_enter a:free b:free self:held\nup kp_enter a:free b:free self:free\n"
             "down up a:free b:free self:held\nup up a:free b:free self:free\n"
             "down f3 a:free b:free self:held\nup f3 a:free b:free self:free\n"
             "down slash a:free b:free self:held\nup slash a:free b:free self:free\n"
             "down 7 a:free b:free self:held\nup 7 a:free b:free self:free\n");
    // The engine's own keys: only their releases reach the script. F2
    // twice grabs and frees the input, F5 runs the script again, F1 twice
    // toggles full screen and back. The same key is never sent twice in one
    // burst: a release directly followed by a press of the same key reads as
    // auto-repeat.
    const std::string f1 = "up f1 a:free b:free self:free\n";
    const std::string f2 = "up f2 a:free b:free self:free\n";
    keysThen("key F2", "up 7 a:free b:free self:free\n" + f2);
    keysThen("key F2", f2 + f2);
    keysThen("key F5", f2 + "top\nup f5 a:free b:free self:free\n");
    keysThen("key F1", "up f5 a:free b:free self:free\n" + f1);
    keysThen("key F1", f1 + f1);
    keysThen("key q", "down q a:free b:free self:held\nup q a:free b:free self:free\n");
    EXPECT_EQ(0, m_proc->wait());
    EXPECT_EQ("", m_proc->err());
    for (const char* own : {"down f1", "down f2", "down f5"})
        EXPECT_EQ(std::string::npos, m_proc->out().find(own)) << m_proc->out();
    // The full record: top once at start and once per reload.
    EXPECT_EQ(0u, m_proc->out().find("top\nready\ndown a")) << m_proc->out();
}

TEST_F(InputTest, EscapeEndsTheGameUnseen)
{
    start(kKeyScript);
    keysThen("key a", "up a a:free b:free self:free\n");
    xdo(toWindow("key Escape"));
    EXPECT_EQ(0, m_proc->wait());
    EXPECT_EQ(std::string::npos, m_proc->out().find("escape")) << m_proc->out();
    EXPECT_EQ("", m_proc->err());
}

TEST_F(InputTest, MouseButtonsAndMotionCountYFromTheBottom)
{
    start("function init_event() vl.println('ready') end\n"
          "function mousebutton_down_event(b, x, y) vl.println('press ', b, ' ', x, ' ', y) end\n"
          "function mousebutton_up_event(b, x, y)\n"
          "  vl.println('release ', b, ' ', x, ' ', y)\n"
          "  if b == 3 then vl.exit() end\n"
          "end\n"
          "function mouse_motion_event(x, y, dx, dy)\n"
          "  vl.println('motion ', x, ' ', y, ' ', dx, ' ', dy)\n"
          "end\n");
    pointerThen(10, 20, "motion 10 220 ");
    pointerThen(15, 30, "motion 15 210 5 -10\n");
    pointerThen(12, 25, "motion 12 215 -3 5\n");
    keysThen("click 1", "press 1 12 215\nrelease 1 12 215\n");
    keysThen("click 4", "press 4 12 215\nrelease 4 12 215\n");
    // The bottom-left pixel arrives as x 0 and y 1; the top row as the height.
    pointerThen(0, 0, "motion 0 240 ");
    pointerThen(0, 239, "motion 0 1 0 -239\n");
    keysThen("click 3", "press 3 0 1\nrelease 3 0 1\n");
    EXPECT_EQ(0, m_proc->wait());
    EXPECT_EQ("", m_proc->err());
}

TEST_F(InputTest, ReloadRunsTheNewScriptOrReportsItAndKeepsTheOld)
{
    start("vl.println('top v1')\n"
          "function reinit_event() vl.println('reinit v1') end\n"
          "function key_up_event(k) if k == 'q' then vl.exit() end end\n"
          "function init_event()\n"
          "  vl.println('ready')\n"
          "  vl.registerEventHandler('key_down', function(k) vl.println('registered ', k) end)\n"
          "end\n");
    keysThen("key a", "registered a\n");

    // A new version without key_down_event: the scan switches off the
    // handler registered from init.
    testsupport::writeFile(m_game.path,
                           "vl.println('top v2')\n"
                           "function reinit_event() vl.println('reinit v2') end\n"
                           "function key_up_event(k)\n"
                           "  vl.println('up v2 ', k)\n"
                           "  if k == 'q' then vl.exit() end\n"
                           "end\n");
    keysThen("key F5", "top v2\nreinit v2\nup v2 f5\n");
    keysThen("key b", "up v2 b\n");

    // A version that does not compile: reported, and the old handlers
    // are scanned again and run.
    testsupport::writeFile(m_game.path, "this is not lua (\n");
    keysThen("key F5", "up v2 b\nreinit v2\nup v2 f5\n");
    keysThen("key q", "up v2 q\n");
    EXPECT_EQ(0, m_proc->wait());
    EXPECT_EQ("Error 3 loading '" + m_game.path + "'\n", m_proc->err());
    EXPECT_EQ(std::string::npos, m_proc->out().find("registered b")) << m_proc->out();
}

} // namespace
