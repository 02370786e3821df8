// The drawing functions of the vl table: counts, kinds, defaults and failure
// results, with what they draw read back in GL feedback mode.

#include "OverlayTest.h"

#include "objects/GLCapture.h"
#include "script/vl.h"

#include <sys/stat.h>

namespace
{

using glcapture::Capture;

// Runs Lua snippets that call the vl drawing functions and checks the geometry GL feedback
// returns, without rendering a frame. draw() executes a snippet inside a capture and gives its
// primitives and vertices, while numbers() fetches the results of query functions. Both use the
// Lua state of the small game loaded in SetUp, so globals set by one snippet are visible to later
// ones in the same test. The remaining tests inspect the Lua stack around a direct call, the
// texture handles and the behaviour with extreme numbers.
class ScriptDraw : public OverlayTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since load() needs the engine. A failed assertion here
        // also keeps the test body from running.
        OverlayTest::SetUp();
        ASSERT_TRUE(load("x = 1\n"));
    }

    Capture draw(const std::string& code, bool texture = false)
    {
        // lua() records a test failure if the snippet raises an error, so a capture without
        // primitives means that the call returned quietly, not that it broke off.
        return glcapture::capture([&] { lua(code); }, texture);
    }
};

TEST_F(ScriptDraw, WrongCountsAndKindsDrawNothing)
{
    // For most functions the list has one argument too few and one too many: drawLine takes 7 or
    // 8, so 6 and 9 are refused. The other entries have a valid count with one value of the wrong
    // kind, or a texture handle without a usable id, such as 2^40, which does not fit in 32 bits.
    const char* refused[] = {
        "vl.drawLine(1, 0, 0, 0, 0, 100, 100, 1, 1)",
        "vl.drawLine(1, 0, 0, 0, 0, 100)",
        "vl.drawLine(1, 0, 0, 0, 0, 100, 'x')",
        "vl.drawLine(1, 0, 0, 0, 0, 100, {})",
        "vl.drawLine(1, 0, 0, 0, 0, 100, true)",
        "vl.drawRect(1, 1, 1, 10, 10, 5)",
        "vl.drawRect(1, 1, 1, 10, 10, 5, 5, 0, 0)",
        "vl.drawRect(1, 1, 1, 10, 10, 5, 'five')",
        "vl.fillRect(1, 1, 1, 10, 10, 5)",
        "vl.fillRect(1, 1, 1, 10, 10, 5, 5, 0, 0)",
        "vl.fillRect(1, 1, 1, nil, 10, 5, 5)",
        "vl.drawPoint(1, 1, 1, 1, 5)",
        "vl.drawPoint(1, 1, 1, 1, 5, 5, 0, 0)",
        "vl.drawArc(1, 1, 1, 0, 0, 10, 0)",
        "vl.drawArc(1, 1, 1, 0, 0, 10, 0, 90, 1)",
        "vl.fillArc(1, 1, 1, 0, 0, 10, 0, 'ninety')",
        "vl.drawCircle(1, 1, 1, 0, 0)",
        "vl.drawCircle(1, 1, 1, 0, 0, 10, 0)",
        "vl.fillCircle(1, 1, 1, 0, 0, {})",
        "vl.drawText('a', 1, 1, 1, 12, 0)",
        "vl.drawText('a', 1, 1, 1, 12, 0, 0, 0)",
        "vl.drawText({}, 1, 1, 1, 12, 0, 0)",
        "vl.drawText('a', 1, 1, 1, 'big', 0, 0)",
        "vl.drawImage(10, 10, 0, 0, {id = 'x'})",
        "vl.drawImage(10, 10, 0, 0, {})",
        "vl.drawImage(10, 10, 0, 0, 1)",
        "vl.drawImage(10, 10, 0, 0, {id = 1}, 0, 0)",
        "vl.drawImage(10, 10, 0, {id = 1})",
        "vl.drawImage(10, 10, 0, 'y', {id = 1})",
        "vl.drawImage(10, 10, 0, 0, {id = 1}, 'turn')",
        "vl.drawImage(10, 10, 0, 0, {id = 2^40})",
        "vl.callList()",
        "vl.callList('list')",
    };
    for (const char* code : refused)
        EXPECT_EQ(0, draw(code).primitives) << code;
}

TEST_F(ScriptDraw, DefaultsAndNumericStrings)
{
    // A numeric string turns the rectangle like the number would.
    Capture turned = draw("vl.drawRect(1, 1, 1, 20, 10, 100, 50, '90')");
    // Four edges with two vertices each.
    ASSERT_EQ(8u, turned.vertices.size());
    // Unturned, the first corner of the 20 x 10 rectangle is (90, 45), which is (-10, -5) from the
    // centre. A quarter turn counterclockwise makes that (5, -10), so the corner lands on (105,
    // 40).
    EXPECT_NEAR(105, turned.vertices[0].x, 0.05);
    EXPECT_NEAR(40, turned.vertices[0].y, 0.05);
    Capture strings = draw("vl.drawRect('1', '1', '1', '20', '10', '100', '50')");
    EXPECT_EQ(4, strings.primitives);
    // Half the width left of the centre: 100 - 20 / 2.
    EXPECT_NEAR(90, strings.vertices[0].x, 0.05);

    // drawPoint's z is 0 when absent.
    Capture point = draw("vl.drawPoint(3, 1, 1, 1, 10, 20)");
    ASSERT_EQ(1u, point.vertices.size());
    EXPECT_NEAR(0, point.vertices[0].z, 0.05);
    point = draw("vl.drawPoint(3, 1, 1, 1, 10, 20, 30)");
    EXPECT_NEAR(30, point.vertices[0].z, 0.05);

    // The circles are the arcs from 0 to 360.
    Capture circle = draw("vl.drawCircle(1, 1, 1, 50, 50, 10)");
    Capture arc = draw("vl.drawArc(1, 1, 1, 50, 50, 10, 0, 360)");
    ASSERT_EQ(158, circle.primitives);
    // Has to hold before the loop, which uses one index for both captures.
    ASSERT_EQ(arc.vertices.size(), circle.vertices.size());
    for (size_t i = 0; i < arc.vertices.size(); ++i)
    {
        // Exact equality is intended: both calls should go through the same arithmetic with the
        // same angles.
        EXPECT_EQ(arc.vertices[i].x, circle.vertices[i].x) << i;
        EXPECT_EQ(arc.vertices[i].y, circle.vertices[i].y) << i;
    }
    Capture disc = draw("vl.fillCircle(1, 1, 1, 50, 50, 10)");
    EXPECT_EQ(158, disc.primitives);

    // Any table with a numeric id serves as a texture, rotation 0 by default.
    // (The quad comes back as two triangles, its first corner first.)
    Capture image = draw("vl.drawImage(10, 20, 100, 100, {id = '0'})", true);
    ASSERT_EQ(6u, image.vertices.size());
    // The image is 10 x 20 around (100, 100), so its first corner is (-5, -10) from the centre.
    // Turned by 90 degrees that becomes (10, -5), giving the (110, 95) expected below.
    EXPECT_NEAR(95, image.vertices[0].x, 0.05);
    EXPECT_NEAR(90, image.vertices[0].y, 0.05);
    image = draw("vl.drawImage(10, 20, 100, 100, {id = 0}, 90)", true);
    EXPECT_NEAR(110, image.vertices[0].x, 0.05);
    EXPECT_NEAR(95, image.vertices[0].y, 0.05);
}

TEST_F(ScriptDraw, TextPositionIsMadeWholeFirst)
{
    Capture whole = draw("vl.drawText('H', 1, 1, 1, 20, 10, 20)", true);
    Capture fraction = draw("vl.drawText('H', 1, 1, 1, 20, 10.75, 20.5)", true);
    // Without this, two empty captures would compare as equal and prove nothing.
    ASSERT_GT(whole.primitives, 0);
    ASSERT_EQ(whole.vertices.size(), fraction.vertices.size());
    for (size_t i = 0; i < whole.vertices.size(); ++i)
    {
        // 10.75 and 20.5 lose their fractions and become 10 and 20, so the vertices match exactly
        // and not just closely.
        EXPECT_EQ(whole.vertices[i].x, fraction.vertices[i].x);
        EXPECT_EQ(whole.vertices[i].y, fraction.vertices[i].y);
    }
}

TEST_F(ScriptDraw, ResultsOfTheQueries)
{
    EXPECT_EQ((std::vector<double>{320, 240}), numbers("vl.getScreenSize()", 2));
    // Surplus arguments are ignored here, unlike in the drawing functions.
    EXPECT_EQ((std::vector<double>{320, 240}), numbers("vl.getScreenSize(1, 'x', {})", 2));
    // A wrong count or kind still yields two numbers, both zero, so a script can assign both
    // results without meeting nil.
    EXPECT_EQ((std::vector<double>{0, 0}), numbers("vl.getTextSize('abc')", 2));
    EXPECT_EQ((std::vector<double>{0, 0}), numbers("vl.getTextSize('abc', 12, 1)", 2));
    EXPECT_EQ((std::vector<double>{0, 0}), numbers("vl.getTextSize({}, 12)", 2));
    EXPECT_EQ((std::vector<double>{0, 0}), numbers("vl.getTextSize('abc', 'x')", 2));
    std::vector<double> size = numbers("vl.getTextSize('abc', 12)", 2);
    EXPECT_GT(size[0], 10);
    EXPECT_GT(size[1], 5);
    // A number is text in its string form; a numeric string is a size.
    EXPECT_EQ(numbers("vl.getTextSize('12', '16')", 2), numbers("vl.getTextSize(12, 16)", 2));
    // Lists are numbers, counted up by GL.
    lua("l1 = vl.startList() vl.endList() l2 = vl.startList(1, 2) vl.endList()");
    std::vector<double> lists = numbers("l1, l2", 2);
    EXPECT_GT(lists[0], 0);
    // Even an empty list takes up a number, so the second one differs from the first.
    EXPECT_GT(lists[1], lists[0]);
}

TEST_F(ScriptDraw, DrawImageLeavesTheStackAsItFoundIt)
{
    lua_State* L = engine->getLuaState();
    const char* handles[] = {"return {id = 0}", "return {id = 'x'}", "return {}"};
    for (const char* h : handles)
    {
        // An empty stack makes the indices below absolute: the four numbers take 1 to 4, the
        // handle 5 and the rotation 6.
        lua_settop(L, 0);
        for (int i = 0; i < 4; ++i)
            lua_pushnumber(L, 10);
        ASSERT_EQ(0, luaL_dostring(L, h));
        lua_pushnumber(L, 45);
        // The C function is called directly because a call from Lua would give it a stack frame of
        // its own and hide what it leaves behind.
        EXPECT_EQ(0, vl::drawImage(L)) << h;
        // A looked-up id left on the stack would make this 7. The check of index 5 that follows
        // catches a handle replaced by its id.
        EXPECT_EQ(6, lua_gettop(L)) << h;
        EXPECT_EQ(LUA_TTABLE, lua_type(L, 5)) << h;
        // Dropping the rotation leaves the five-argument form, which has to keep the stack just as
        // well.
        lua_pop(L, 1);
        EXPECT_EQ(0, vl::drawImage(L)) << h;
        EXPECT_EQ(5, lua_gettop(L)) << h;
    }
    // This is the engine's own state, so nothing may remain on it.
    lua_settop(L, 0);
}

TEST_F(ScriptDraw, LoadTextureGivesHandlesOrNil)
{
    writeImage("wood.bmp", 2, 2, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff});
    // The file name is the digit itself, so that loadTexture(5) can show that a number is taken as
    // its string form.
    writeImage("5", 1, 1, {0xffffff});
    mkdir((dir + "/sub").c_str(), 0755);
    writeImage("sub/deep.bmp", 1, 1, {0xffffff});
    const std::string png = testsupport::readFile(testsupport::sourceDir() + "/examples/crate.png");
    // Makes sure the sample was really read, because a third of it has to be long enough to count
    // as a damaged image.
    ASSERT_GT(png.size(), 100u);
    testsupport::writeFile(dir + "/empty.png", "");
    testsupport::writeFile(dir + "/cut.png", png.substr(0, png.size() / 3));
    testsupport::writeFile(dir + "/text.png", "not an image at all\n");
    testsupport::writeFile(dir + "/text.tga", "not an image at all\n");

    lua("a = vl.loadTexture('wood.bmp') b = vl.loadTexture('wood.bmp')");
    // Two loads give separate tables that share one texture id. numbers() accepts only numbers,
    // hence the 1 and 0 in place of booleans.
    EXPECT_EQ((std::vector<double>{1}), numbers("(a ~= b and a.id == b.id) and 1 or 0", 1));
    // No key follows id in the handle.
    EXPECT_EQ((std::vector<double>{1}), numbers("vl.next(a, 'id') == nil and 1 or 0", 1));
    EXPECT_GT(numbers("a.id", 1)[0], 0);
    EXPECT_GT(numbers("vl.loadTexture(5).id", 1)[0], 0);
    EXPECT_GT(numbers("vl.loadTexture('sub/deep.bmp').id", 1)[0], 0);

    ErrCapture err;
    // The entry with an extra argument names a file that is already loaded, so it is the count
    // alone that makes it fail.
    const char* nils[] = {"vl.loadTexture('missing.png')", "vl.loadTexture('empty.png')",
                          "vl.loadTexture('cut.png')",     "vl.loadTexture('text.png')",
                          "vl.loadTexture('')",            "vl.loadTexture()",
                          "vl.loadTexture({})",            "vl.loadTexture('wood.bmp', 1)",
                          "vl.loadTexture('text.tga')"};
    for (const char* code : nils)
        EXPECT_EQ((std::vector<double>{1}), numbers("(" + std::string(code) + " == nil) and 1 or 0", 1))
            << code;
    // Only the files that are there but do not decode say so.
    EXPECT_NE(std::string::npos, err.text().find("Failed to load image ('', 'text.png')"))
        << err.text();
    EXPECT_NE(std::string::npos, err.text().find("Failed to load image ('', 'text.tga')"))
        << err.text();
    EXPECT_EQ(std::string::npos, err.text().find("missing.png")) << err.text();

    // A failure is not remembered: once the file is good it loads.
    testsupport::writeFile(dir + "/text.png", png);
    testsupport::writeFile(dir + "/missing.png", png);
    EXPECT_GT(numbers("vl.loadTexture('text.png').id", 1)[0], 0);
    EXPECT_GT(numbers("vl.loadTexture('missing.png').id", 1)[0], 0);
    // A success is: the file is not read again.
    testsupport::writeFile(dir + "/wood.bmp", "garbage");
    // The file now holds no image, so getting the same id back shows that the texture came from
    // the earlier load.
    EXPECT_EQ(numbers("a.id", 1), numbers("vl.loadTexture('wood.bmp').id", 1));
}

// Non-finite and huge numbers anywhere: no crash, no hang, and nothing
// drawn where the position or extent is not a number.
TEST_F(ScriptDraw, NonFiniteAndHugeNumbers)
{
    // Not a number, both infinities, values beyond the range of a float, one past the largest
    // signed 64-bit integer, and 2^32 + 16, whose low 32 bits are a harmless-looking 16.
    const char* values[] = {"0/0", "1/0", "-1/0", "1e300", "-1e300", "2^63", "2^32 + 16"};
    for (const char* v : values)
    {
        std::string n = v;
        std::string code =
            "local v = " + n + "\n"
            "vl.drawLine(1, 1, 1, v, 0, 10, 10) vl.drawLine(1, 1, 1, 0, 0, 10, 10, v)\n"
            "vl.drawRect(1, 1, 1, v, 10, 0, 0) vl.drawRect(1, 1, 1, 10, 10, 0, 0, v)\n"
            "vl.fillRect(1, 1, 1, 10, v, 0, 0) vl.fillRect(v, v, v, 10, 10, v, 0)\n"
            "vl.drawPoint(v, 1, 1, 1, 0, 0) vl.drawPoint(1, 1, 1, 1, v, 0)\n"
            "vl.drawArc(1, 1, 1, 0, 0, v, 0, 90) vl.drawArc(1, 1, 1, 0, 0, 10, 0, v)\n"
            "vl.fillArc(1, 1, 1, 0, 0, 10, v, 0) vl.drawCircle(1, 1, 1, v, 0, 10)\n"
            "vl.fillCircle(1, 1, 1, 0, 0, v)\n"
            "vl.drawImage(v, 10, 0, 0, {id = 0}) vl.drawImage(10, 10, 0, 0, {id = v})\n"
            "vl.drawImage(10, 10, 0, 0, {id = 0}, v)\n"
            "vl.drawText('abc', 1, 1, 1, v, 0, 0) vl.drawText('abc', 1, 1, 1, 12, v, 0)\n"
            "vl.getTextSize('abc', v) vl.callList(v) vl.loadTexture(v)\n";
        ErrCapture err; // GL reports the sizes it refuses
        // The capture itself is discarded. What counts is that the snippet runs to its end without
        // a Lua error.
        glcapture::capture([&] { lua(code); });
        // Clears what the refused values left behind, so it does not carry over to the next value
        // or to the draws after the loop.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
    // The engine still draws normally afterwards.
    EXPECT_EQ(2, draw("vl.fillRect(1, 1, 1, 10, 10, 0, 0)").primitives); // two triangles
    EXPECT_EQ(0, draw("vl.fillRect(1, 1, 1, 10, 10, 0/0, 0)").primitives);
    // 1e30 is finite even as a float, so an angle can be refused for its size alone and not only
    // for being infinite.
    EXPECT_EQ(0, draw("vl.drawArc(1, 1, 1, 0, 0, 10, 0, 1e30)").primitives);
}

} // namespace
