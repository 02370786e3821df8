// Joints in games run by the built vorlune: Lua's own errors are reported
// by the engine and the game goes on.

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace
{

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
int occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

} // namespace

TEST(JointGame, EndsLuaCannotIndexAreReportedAndTheGameGoesOn)
{
    std::string dir = testsupport::makeTempDir();
    // Each frame runs one case, because an error abandons the rest of that update_event call. The
    // frame counter goes up before the case runs, so a failing case is not repeated and the next
    // frame moves on.
    testsupport::writeFile(dir + "/main.lua", R"(
local box = vl.createBox(1, 1, 1)
local cases = {
  function() vl._createHinge(5, box, 0, 0, 0, 0, 1, 0) end,
  function() vl._createHinge(box, true, 0, 0, 0, 0, 1, 0) end,
  function() vl._createAMotor(nil, box) end,
  function() vl._createAMotor(box, vl.print) end,
  function() vl.createHinge(0, box, 7, {1, 0, 0}) end,
  function()
    local h = vl.createHinge(0, box, {0, 0, 1}, {1, 0, 0})
    local m = vl.createAMotor(box, 0, {x = 0, z = 1, vel = 1, fmax = 10})
    local bad = vl.createAMotor(box, box)
    vl.println("made ", h.id, " ", m.id, " ", vl.type(bad))
  end,
}
local frame = 0
function update_event()
  frame = frame + 1
  local c = cases[frame]
  if c then
    c()
    vl.println("no error in case ", frame)
  elseif box.id then
    -- Once only: on a loaded machine a frame queued before the exit
    -- request still runs.
    box:destroy()
    vl.println("done")
    vl.exit()
  end
end
)");
    testsupport::RunResult r = testsupport::runProcess(
        {testsupport::buildDir() + "/vorlune", "-f", "-g", "-w320", "-h240", dir + "/main.lua"},
        {}, dir, 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.status) << r.err;
    // Cases 1 to 5 stop inside c() and print nothing here. Case 6 fails softly: joining the box to
    // itself prints the message and yields nil, before the line with the two good joints' ids is
    // written.
    EXPECT_EQ("Error creating AMotor!\nmade 1 2 nil\nno error in case 6\ndone\n", r.out);
    // One report for each of the five raising cases; case 6 must add none.
    EXPECT_EQ(5, occurrences(r.err, "Engine: Error: ")) << r.err;
    EXPECT_EQ(5, occurrences(r.err, "attempt to index")) << r.err;
}
