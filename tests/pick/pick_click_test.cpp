// A game that picks the objects under the pointer from its mouse-button
// handler, clicked with real mouse events sent by xdotool.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../engine/EngineRunSupport.h"

namespace
{

using enginetest::Background;
using enginetest::shell;

// Two spheres five units ahead of the eye: one at the window's centre, one
// under the pixel (260, 40) counted from the top-left corner.
const char* kGame = R"(
centre = vl.createSphere(0.5, {static = true})
centre:setPosition(0, 4, 0)
corner = vl.createSphere(0.5, {static = true})
local k = 5 / (120 / math.tan(math.pi / 6))
corner:setPosition(100 * k, 4, 80 * k)
function init_event() vl.println("ready") end
function mousebutton_down_event(button, x, y)
  local hits = vl.pickObjects(x, y)
  local h = hits[1]
  if h then
    vl.println("hit ", h.id, " at ", x, " ", y, " dist ", math.floor(h.pick_dist * 100 + 0.5))
    vl.println("one ", vl.pickOne(x, y, centre) and "centre" or "-")
  else
    vl.println("miss at ", x, " ", y)
    vl.exit()
  end
end
)";

void xdo(const std::string& args)
{
    std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
}

TEST(PickClick, MouseHandlerPicksTheObjectUnderThePointer)
{
    enginetest::Game game = enginetest::writeGame(kGame);
    std::vector<std::string> args = enginetest::windowArgs();
    args.push_back(game.path);
    Background proc(args, game.dir);
    ASSERT_TRUE(proc.waitForOut("ready\n")) << proc.err();

    // Other tests open and close windows on the same display, so the search
    // is retried, and clicks go to the window itself.
    std::string window;
    for (int attempt = 0; attempt < 50 && window.empty(); ++attempt)
    {
        window = shell("xdotool search --onlyvisible --pid " + std::to_string(proc.pid()) +
                       " 2>/dev/null | head -n 1");
        if (window.empty())
            usleep(100000);
    }
    ASSERT_FALSE(window.empty());
    xdo("windowmove --sync " + window + " 0 0");

    struct Click
    {
        int x, y; // from the window's top-left corner
        const char* expected;
    } clicks[] = {
        // The sphere's near side is 4.5 from the eye.
        {160, 120, "hit 1 at 160 120 dist 450\none centre\n"},
        {260, 40, "hit 2 at 260 200 dist "},
        {10, 10, "miss at 10 230\n"},
    };
    for (const Click& c : clicks)
    {
        xdo("windowraise " + window + " mousemove --window " + window + " " +
            std::to_string(c.x) + " " + std::to_string(c.y) + " click --window " + window + " 1");
        EXPECT_TRUE(proc.waitForOut(c.expected)) << c.expected << "\n"
                                                 << proc.out() << "stderr:\n"
                                                 << proc.err();
    }
    EXPECT_EQ(0, proc.wait());
    EXPECT_EQ("", proc.err());
    // The corner sphere is not on the centre's ray.
    EXPECT_NE(std::string::npos, proc.out().find("hit 2 at 260 200 dist 537\none -\n")) << proc.out();
}

} // namespace
