// Scene objects as game scripts use them, through the real vorlune binary:
// the factories and methods with good and bad arguments, handles after
// destroy and clearWorld, and physics over real frames.

#include <gtest/gtest.h>


#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace
{

// Helpers every script below starts with: check() reports failures on
// stdout, finish() ends the run after the given frame count.
const char* kPrelude = R"(
function check(name, ok, detail)
  if not ok then vl.println("FAIL ", name, " ", detail or "") end
end
function near(a, b, eps) return a ~= nil and b ~= nil and a - b < eps and b - a < eps end
function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
)";

// What a test can still ask once the process has ended. The checks run inside Lua, so their
// outcome reaches C++ only as text: r.out holds what the script printed, r.err the engine's own
// messages, Lua errors among them.
struct ScriptRun
{
    testsupport::RunResult r;
    std::string dir;
};

// Runs one script body in a separate vorlune process, in a temporary directory of its own, so
// object ids start at 1 and a test cannot see what another one made. The bodies here end
// themselves with vl.exit(), either at the end of the main chunk or from update_event.
ScriptRun runScript(const std::string& body, const std::vector<std::pair<std::string, std::string> >& files = {})
{
    ScriptRun run;
    run.dir = testsupport::makeTempDir();
    // The extra files go beside main.lua, where vl.loadModel finds a model by its bare name:
    // "cube.obj" here is "cube" in the script.
    for (const auto& f : files)
        testsupport::writeFile(run.dir + "/" + f.first, f.second);
    testsupport::writeFile(run.dir + "/main.lua", std::string(kPrelude) + body);
    run.r = testsupport::runProcess({testsupport::buildDir() + "/vorlune", "-f", "-g", "-w320",
                                     "-h240", run.dir + "/main.lua"},
                                    {}, run.dir, 60000);
    return run;
}

// Passes when the run ended by itself with status 0, no check() failed and the script got to its
// end. It looks at stderr in no way, only prints it, so a test that provokes engine messages can
// still call this and then examine r.err itself. The expectations don't stop the test, so one bad
// run reports each condition it breaks.
void expectClean(const ScriptRun& run)
{
    EXPECT_FALSE(run.r.timedOut);
    EXPECT_EQ(0, run.r.status) << run.r.err;
    // check() prints and carries on without touching the exit status, so this search is what turns
    // a failed Lua check into a test failure. A script must therefore not print "FAIL" for another
    // reason.
    EXPECT_EQ(std::string::npos, run.r.out.find("FAIL")) << run.r.out;
    // Without this, a script stopped halfway by a Lua error would pass, as the checks after the
    // error never print anything. The scripts print "done" as their last step before vl.exit().
    // Stderr is shown too because the Lua error is found there.
    EXPECT_NE(std::string::npos, run.r.out.find("done")) << run.r.out << run.r.err;
}

// Counts the places where what starts in text. The search resumes one character after each hit, so
// overlapping matches count: "aa" is found twice in "aaa". An empty what matches at each position
// and at the end, giving the length plus one.
int occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// Corners 1 to 4 lie at z = -1 and 5 to 8 at z = 1, so two faces are enough to use all eight and
// span -1 to 1 on each axis. Loaded at scale "2", the model must report bounds from -2 to 2.
const char* kCubeObj = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                       "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                       "f 1 2 3 4\nf 5 6 7 8\n";

// Ids show that a refused call leaves nothing behind. The two boxes at the top take ids 1 and 2,
// the refused table is then built by making its failing calls, and the next sphere must get id 3.
// The 21 keys of a handle are its 20 methods and id. The id 4294967297 is 2^32 + 1, which cut to
// 32 bits would be 1 and return the mass 48 of the 2 x 4 x 6 box instead of 0.
TEST(ScriptObjects, FactoriesCheckTheirArguments)
{
    ScriptRun run = runScript(R"(
local methods = {"draw", "setPosition", "getPosition", "setRotation", "clone", "destroy",
  "setVisible", "addForce", "addForceRel", "addTorque", "addTorqueRel", "setColor",
  "setTransparency", "setGravityMode", "setTexture", "setTextureScale", "setMass",
  "getMass", "getAABB", "getSize"}

local h = vl.createBoxSpecify(2, 4, 6, false, false, false)
check("box handle", h ~= nil and h.id == 1)
check("registered", vl._objects[1] == h)
check("key count", count(h) == 21, count(h))
for i, m in ipairs(methods) do check("method " .. m, vl.type(h[m]) == "function") end
local h2 = vl.createBoxSpecify(1, 1, 1, false, false, false)
check("fresh functions per handle", h2.draw ~= h.draw)
-- An id beyond the integer range never wraps round onto a real object.
check("mass of object 1", near(h:getMass(), 48, 1e-3), h:getMass())
check("no alias for 2^32 + 1", h.getMass({id = 4294967297}) == 0)
check("numeric string id", near(h.getMass({id = "1"}), 48, 1e-3))

-- Each of these fails and creates nothing.
local refused = {
  {"box 3 args", vl.createBoxSpecify(1, 2, 3)},
  {"box nil flags", vl.createBoxSpecify(1, 2, 3, nil, nil, nil)},
  {"box 7 args", vl.createBoxSpecify(1, 2, 3, false, false, false, false)},
  {"box text size", vl.createBoxSpecify("x", 2, 3, false, false, false)},
  {"box number flag", vl.createBoxSpecify(1, 2, 3, 1, false, false)},
  {"sphere 3 args", vl.createSphereSpecify(1, false, false)},
  {"sphere table radius", vl.createSphereSpecify({}, false, false, false)},
  {"sphere string flag", vl.createSphereSpecify(1, "true", false, false)},
  {"capsule 4 args", vl.createCapsuleSpecify(1, 2, false, false)},
  {"capsule bool length", vl.createCapsuleSpecify(1, true, false, false, false)},
  {"plane 7 args", vl.createPlaneSpecify(0, 0, 1, 0, 0, false, false)},
  {"plane 5 args", vl.createPlaneSpecify(0, 0, 1, false, false)},
  {"plane text", vl.createPlaneSpecify(0, "up", 1, 0, false, false)},
  {"plane 8 with bool", vl.createPlaneSpecify(0, 0, 1, 0, true, 0, false, false)},
  {"model 4 args", vl.loadModelSpecify("cube", 1, false, false)},
  {"model number flag", vl.loadModelSpecify("cube", 1, false, false, 0)},
  {"model table name", vl.loadModelSpecify({}, 1, false, false, false)},
  {"model slash", vl.loadModelSpecify("sub/cube", 1, false, false, false)},
  {"model missing", vl.loadModelSpecify("nothere", 1, false, false, false)},
}
for i, c in ipairs(refused) do check(c[1], c[2] == nil) end
local after = vl.createSphereSpecify(1, true, false, false)
check("failures consume no id", after.id == 3, after.id)

-- Numeric strings count as numbers.
local s = vl.createBoxSpecify("2", "4", "6", true, false, false)
local a, b, c, d, e, f = s:getAABB()
check("numeric string sizes", a == -1 and b == -2 and c == -3 and d == 1 and e == 2 and f == 3)
local x, y, z = s:getSize()
check("size", x == 2 and y == 4 and z == 6)
local cap = vl.createCapsuleSpecify(1, "4", false, false, false)
local a, b, c, d, e, f = cap:getAABB()
check("capsule bounds", a == -1 and c == -4 and f == 4)
local sp = vl.createSphereSpecify("0.5", false, false, false)
local a, b, c, d, e, f = sp:getAABB()
check("sphere bounds", a == -0.5 and f == 0.5)

-- Planes take their last two arguments by truth.
local p = vl.createPlaneSpecify(0, 0, 1, 0, nil, 1)
check("plane 6", p ~= nil)
local p8 = vl.createPlaneSpecify(0, 0, 0, 0, 0, 0, false, false)
check("plane 8", p8 ~= nil)
check("plane through the wrapper", vl.createPlane(0, 0, 1, 0, {reference = true}) ~= nil)

-- A model beside the script, with a numeric-string scale.
local m = vl.loadModelSpecify("cube", "2", false, false, false)
check("model", m ~= nil)
local a, b, c, d, e, f = m:getAABB()
check("model bounds scaled", a == -2 and f == 2)
check("model mass from its .phy", near(m:getMass(), 8, 1e-4), m:getMass())
local m2 = vl.loadModel("cube", {scale = 1, static = true})
check("static model", m2 ~= nil and m2:getMass() == 0)
vl.println("done")
vl.exit()
)",
                        {{"cube.obj", kCubeObj}, {"cube.phy", "cube \"c\" 1 1 1 0 0 0 0 0 0\n"}});
    // The mass check relies on cube.phy differing from cube.obj. The .phy box is 1 x 1 x 1, so
    // scale 2 gives 2 * 2 * 2 = 8, while the mesh, 4 units wide at that scale, would give 64.
    expectClean(run);
    // 'nothere' is a well-formed name, so it gets as far as loading and is reported there. A name
    // with a slash is turned down before that, and so must not appear in the messages.
    EXPECT_NE(std::string::npos, run.r.err.find("error loading object 'nothere'\n")) << run.r.err;
    EXPECT_EQ(std::string::npos, run.r.err.find("sub/cube")) << "refused names are silent";
}

// Methods find their object through the id in the table they are given, not through the handle
// they were taken from. That is why h.getMass(dead_copy) can ask about a removed object: dead_copy
// saves the id before destroy empties the real handle. Bad arguments are refused before the handle
// is indexed, so h.setColor(5, "x", 0, 0) is quiet here while the same call with three numbers
// raises an error in the next test. After clearWorld ids go on rising, so an old handle cannot
// reach a new object.
TEST(ScriptObjects, MethodsCheckTheirArgumentsAndFindTheirObject)
{
    ScriptRun run = runScript(R"(
local h = vl.createBox(2, 4, 6, {static = true})
local ref = vl.createBox(1, 1, 1, {reference = true})
local dead = vl.createBox(1, 1, 1)
local dead_copy = {id = dead.id}
dead:destroy()

h:setPosition(1, "not a number", 3)
local x, y, z = h:getPosition()
check("non-numbers count as 0", x == 1 and y == 0 and z == 3)
h:setPosition(1, 2)
x, y, z = h:getPosition()
check("3 args ignored", x == 1 and y == 0 and z == 3)
h.setPosition("a string", 7, 7, 7)
x, y, z = h:getPosition()
check("a string handle has no id", x == 1 and z == 3)
check("getPosition 2 args", #{h:getPosition(1)} == 0)
h:setPosition("5", "6", "7")
x, y, z = h:getPosition()
check("numeric strings", x == 5 and y == 6 and z == 7)

-- A reference object has no physics object.
ref:setPosition(1, 2, 3)
x, y, z = ref:getPosition()
check("reference stays at 0", x == 0 and y == 0 and z == 0)
ref:setMass(5)
check("reference keeps script mass", ref:getMass() == 5)
check("static mass", (function() h:setMass(5) return h:getMass() end)() == 0)

-- Handles of removed objects.
local m = h.getMass
check("removed object getMass", m(dead_copy) == 0)
check("removed getAABB", h.getAABB(dead_copy) == nil)
check("removed getSize", h.getSize(dead_copy) == nil)
check("removed getPosition", #{h.getPosition(dead_copy)} == 0)
check("removed clone", h.clone(dead_copy) == nil)
h.setColor(dead_copy, 1, 0, 0)
h.setMass(dead_copy, 3)
h.setVisible(dead_copy, false)
h.addForce(dead_copy, 1, 2, 3)

-- destroy empties the handle and the registry entry.
check("destroyed handle empty", next(dead) == nil)
check("destroyed entry gone", vl._objects[dead_copy.id] == nil)
local victim = vl.createBox(1, 1, 1)
local vid = victim.id
local other = {id = vid, keep = 1}
h.destroy(other)
check("{id} destroy empties that table", next(other) == nil)
check("{id} destroy removes the entry", vl._objects[vid] == nil)
check("registered handle keeps its fields", victim.id == vid and victim.getMass ~= nil)
check("its object is gone", victim:getMass() == 0)
h.destroy({})
h.destroy("text")
check("other objects untouched", h:getMass() == 0 and h:getSize() == 2)

-- Wrong counts and kinds: failure results, nothing changed.
check("getMass 2 args", h:getMass(1) == 0)
check("getAABB 2 args", h:getAABB(1) == nil)
check("getSize number handle", h.getSize(5) == nil)
check("getMass number handle", h.getMass(5) == 0)
check("clone 2 args", h:clone(1) == nil)
h:setColor(1, 0)
h:setColor(1, "red", 0)
h:setTexture(5)
h:setTexture({id = "x"})
h:setTexture({id = 0})
h:setTextureScale("big")
h:setVisible(1)
h:setGravityMode("yes")
h.setColor(5, "x", 0, 0)
h.draw(5)
h.setTextureScale(5, 1)
h.setMass(5, 1)
h.setTexture(5, {id = 0})

-- Every method with one argument too many: its failure result, no effect.
local box = vl.createBox(1, 1, 1)
box:setPosition(1, 2, 3)
box:setMass(2)
-- (a single nil result and no result look alike from Lua: both give {})
local results = {getMass = 1}
local methods = {"draw", "setPosition", "getPosition", "setRotation", "clone", "destroy",
  "setVisible", "addForce", "addForceRel", "addTorque", "addTorqueRel", "setColor",
  "setTransparency", "setGravityMode", "setTexture", "setTextureScale", "setMass",
  "getMass", "getAABB", "getSize"}
local objects_before = count(vl._objects)
for _, name in ipairs(methods) do
  local r = {box[name](box, 1, 2, 3, 4, 5)}
  local want = results[name] or 0
  check("too many args: " .. name, #r == want, #r)
  if name == "getMass" then check("getMass failure is 0", r[1] == 0) end
end
local bx, by, bz = box:getPosition()
check("unchanged after bad calls", bx == 1 and by == 2 and bz == 3 and near(box:getMass(), 2, 1e-5))
check("nothing made or removed", count(vl._objects) == objects_before and box.id ~= nil)

-- Clones get a new id and a handle of their own.
local c = h:clone()
check("clone id", c.id ~= h.id and vl._objects[c.id] == c)
check("clone of static is static", c:getMass() == 0)
local a, b, cc, d, e, f = c:getAABB()
check("clone bounds", a == -1 and b == -2 and cc == -3 and d == 1 and e == 2 and f == 3)
local rc = ref:clone()
check("clone of reference gets its script mass", near(rc:getMass(), 5, 1e-5), rc:getMass())
local rcc = rc:clone()
check("clone of clone", near(rcc:getMass(), 5, 1e-5))
rcc:setPosition(0, 0, 9)
local _, _, z9 = rcc:getPosition()
check("clone of clone moves", z9 == 9)

-- clearWorld ends every object but leaves the handles.
local before = count(vl._objects)
vl.clearWorld()
vl.clearWorld(1, 2, 3)
check("handles stay", count(vl._objects) == before, count(vl._objects))
check("stale handle", h:getMass() == 0 and h:getAABB() == nil and h:clone() == nil)
local fresh = vl.createSphere(1)
check("ids continue", fresh.id > rcc.id and h:getMass() == 0)
vl.drawObjects()
vl.drawObjects("ignored")
vl.println("done")
vl.exit()
)");
    expectClean(run);
}

// A handle Lua cannot index raises Lua's own error, which the protected call
// reports; the loop goes on with the next frame.
TEST(ScriptObjects, HandlesLuaCannotIndexRaiseLuasError)
{
    // One case runs per frame, since the error ends that call of update_event. The frame counter
    // goes up before the case is called; otherwise the same case would fail again in each frame.
    // Cases 14 and 15 leave vl._objects as a number, which the next frame replaces with an empty
    // table, so case 16 can make a box normally. Case 15 has to follow the cases that take methods
    // from h, because it destroys h.
    ScriptRun run = runScript(R"(
local h = vl.createBox(1, 1, 1)
local cases = {
  function() h.setPosition(5, 1, 2, 3) end,
  function() h.getPosition(true) end,
  function() h.setRotation(nil, 0, 0, 0) end,
  function() h.clone(5) end,
  function() h.destroy(5) end,
  function() h.setVisible(5, true) end,
  function() h.addForce(5, 1, 2, 3) end,
  function() h.addForceRel(5, 1, 2, 3) end,
  function() h.addTorque(5, 1, 2, 3) end,
  function() h.addTorqueRel(5, 1, 2, 3) end,
  function() h.setColor(5, 1, 1, 1) end,
  function() h.setTransparency(h.draw, 0.5) end,
  function() h.setGravityMode(5, true) end,
  -- the handle registry replaced by the script: the object is made, the
  -- handle cannot be stored
  function() vl._objects = 5 vl.createBox(1, 1, 1) end,
  -- destroy removes the object, then fails to clear the entry
  function() vl._objects = 5 h:destroy() end,
  function() vl.createBox(1, 1, 1) end,
}
local frame = 0
function update_event()
  frame = frame + 1
  if vl.type(vl._objects) ~= "table" then vl._objects = {} end
  local c = cases[frame]
  if c then
    c()
    vl.println("no error in case ", frame)
  else
    vl.clearWorld()
    vl.println("done")
    vl.exit()
  end
end
)");
    // The fifteen errors must not show in the exit status: a failing update_event costs the script
    // that call and nothing more.
    EXPECT_EQ(0, run.r.status) << run.r.err;
    EXPECT_NE(std::string::npos, run.r.out.find("done")) << run.r.out;
    // Every case but the last raised Lua's indexing error.
    EXPECT_EQ(occurrences(run.r.out, "no error in case "), 1) << run.r.out;
    // Together with the count of one above, this pins the single success to case 16, the box made
    // after the registry was restored.
    EXPECT_NE(std::string::npos, run.r.out.find("no error in case 16")) << run.r.out;
    // Sixteen cases less the one that succeeds. The two counts have to agree, so an error of
    // another kind would show up as a difference between them.
    EXPECT_EQ(15, occurrences(run.r.err, "Engine: Error: ")) << run.r.err;
    EXPECT_EQ(15, occurrences(run.r.err, "attempt to index")) << run.r.err;
}

// The first destroy empties the handle table, so in frame 2 h.destroy is nil and Lua fails on the
// call itself, before any engine code is entered. The attempts are in separate frames so that the
// error ends only frame 2 and frame 3 can still print "done".
TEST(ScriptObjects, DestroyedHandleCannotBeDestroyedAgain)
{
    ScriptRun run = runScript(R"(
local h = vl.createBox(1, 1, 1)
local frame = 0
function update_event()
  frame = frame + 1
  if frame == 1 then h:destroy() check("empty", next(h) == nil)
  elseif frame == 2 then h:destroy()
  else vl.println("done") vl.exit() end
end
)");
    expectClean(run);
    // Exactly one error: the destroy in frame 1 has to succeed silently. Lua's message names the
    // field it could not call, hence the search for "destroy" below.
    EXPECT_EQ(1, occurrences(run.r.err, "Engine: Error: ")) << run.r.err;
    EXPECT_NE(std::string::npos, run.r.err.find("destroy")) << run.r.err;
}

// Real frames: the world steps one millisecond per millisecond.
TEST(ScriptObjects, BoxesFallAndComeToRestOnAStaticPlane)
{
    // Each expected height is the distance from the body's centre to its lowest point: 0.5 for the
    // unit box, 1.0 for the box 2 high, the radius for the sphere and for the capsule, which is
    // turned a quarter circle (1.5707963) onto its side. The bodies stand 3 units apart so they
    // cannot touch. The wait is measured with elapsedTime, not in frames, so the result doesn't
    // depend on the frame rate.
    ScriptRun run = runScript(R"(
vl.createPlane(0, 0, 1, 0, {})
local cases = {
  {vl.createBox(1, 1, 1), 0.5},
  {vl.createBox(1, 1, 2), 1.0},
  {vl.createSphere(0.25), 0.25},
  {vl.createCapsule(0.2, 1), 0.2},
}
for i, c in ipairs(cases) do c[1]:setPosition(3 * i, 0, 3) end
-- The capsule lies on its side.
cases[4][1]:setRotation(1.5707963, 0, 0)
local floating = vl.createBox(1, 1, 1)
floating:setPosition(-3, 0, 3)
floating:setGravityMode(false)
local start = vl.elapsedTime()
function update_event()
  if vl.elapsedTime() - start < 3000 then return end
  for i, c in ipairs(cases) do
    local x, y, z = c[1]:getPosition()
    check("rests " .. i, near(z, c[2], 0.03), z)
    check("stays in place " .. i, near(x, 3 * i, 0.05), x)
  end
  local x, y, z = floating:getPosition()
  check("no gravity", near(z, 3, 1e-6), z)
  vl.println("done")
  vl.exit()
end
)");
    expectClean(run);
}

// A body asleep on a support falls when the support is destroyed or moved
// away: a static box destroyed, a static box moved 20 units, the plane
// destroyed. Each phase waits until the boxes are asleep again.
TEST(ScriptObjects, BoxesFallWhenTheirSupportGoes)
{
    // The static boxes are 1 high and centred at z = 0.5, so their top is at 1 and a unit box
    // rests on them at 1.5, or at 0.5 on the plane. When s1 goes, b2 must stay at 1.5. Moving s2
    // from x = 10 to 30 must not drag b2 along, so its x is checked as well, and s2 lands clear of
    // b3 at x = 20. Phases advance one at a time, each at a fixed time from the start.
    ScriptRun run = runScript(R"(
local floor = vl.createPlane(0, 0, 1, 0, {})
local s1 = vl.createBox(4, 4, 1, {static = true})
local s2 = vl.createBox(4, 4, 1, {static = true})
s1:setPosition(0, 0, 0.5)
s2:setPosition(10, 0, 0.5)
local b1, b2, b3 = vl.createBox(1, 1, 1), vl.createBox(1, 1, 1), vl.createBox(1, 1, 1)
b1:setPosition(0, 0, 1.6)
b2:setPosition(10, 0, 1.6)
b3:setPosition(20, 0, 0.6)
local function z(b) local _, _, z = b:getPosition() return z end
local start = vl.elapsedTime()
local phase = 0
function update_event()
  local t = vl.elapsedTime() - start
  if phase == 0 and t >= 2000 then
    check("b1 on s1", near(z(b1), 1.5, 0.03), z(b1))
    check("b2 on s2", near(z(b2), 1.5, 0.03), z(b2))
    check("b3 on the plane", near(z(b3), 0.5, 0.03), z(b3))
    s1:destroy()
    phase = 1
  elseif phase == 1 and t >= 3500 then
    check("b1 fell onto the plane", near(z(b1), 0.5, 0.03), z(b1))
    check("b2 still on s2", near(z(b2), 1.5, 0.03), z(b2))
    s2:setPosition(30, 0, 0.5)
    phase = 2
  elseif phase == 2 and t >= 5000 then
    local x = b2:getPosition()
    check("b2 fell onto the plane", near(z(b2), 0.5, 0.03), z(b2))
    check("b2 fell straight down", near(x, 10, 0.05), x)
    floor:destroy()
    phase = 3
  elseif phase == 3 and t >= 5500 then
    for i, b in ipairs({b1, b2, b3}) do check("fell through " .. i, z(b) < 0, z(b)) end
    vl.println("done")
    vl.exit()
  end
end
)");
    expectClean(run);
}

// Both boxes get the same force over the same frames, so the distance goes with 1 / mass: 1
// against 4 makes the light box travel four times as far. The ratio is checked because the
// distances themselves vary with the length of the frames. Gravity is off and the boxes are 3
// units apart in y, so nothing else moves them. A force with a non-number is dropped whole, unlike
// in setPosition, where it counts as 0; the third box must therefore stay at exactly x = 0.
TEST(ScriptObjects, ForcesActAgainstTheMassTheScriptSet)
{
    ScriptRun run = runScript(R"(
local light = vl.createBox(1, 1, 1)
local heavy = vl.createBox(1, 1, 1)
local ignored = vl.createBox(1, 1, 1)
heavy:setMass(4)
check("mass", near(heavy:getMass(), 4, 1e-5) and near(light:getMass(), 1, 1e-5))
for i, b in ipairs({light, heavy, ignored}) do
  b:setGravityMode(false)
  b:setPosition(0, 3 * i, 0)
end
local frames = 0
function update_event()
  frames = frames + 1
  if frames <= 40 then
    light:addForce(200, 0, 0)
    heavy:addForce(200, 0, 0)
    ignored:addForce(200, "x", 0)
    ignored:addTorque(200, 0)
    return
  end
  local xl = light:getPosition()
  local xh = heavy:getPosition()
  local xi = ignored:getPosition()
  check("light moved", xl > 0.001, xl)
  check("four times the mass, a quarter of the way", near(xl / xh, 4, 0.05), xl / xh)
  check("bad force ignored", xi == 0, xi)
  vl.println("done")
  vl.exit()
end
)");
    expectClean(run);
}

} // namespace
