// What the overlay shows, read back from the frame's pixels, and the GL
// state each primitive leaves behind.

#include "OverlayTest.h"

#include <GL/gl.h>

#include <cstring>

namespace
{

// Draws through the overlay pass or the engine's own draw functions and compares the result with
// pixel positions, GL state and error text worked out by hand. Most tests load a Lua overlay
// handler with loadOverlay, run frame() and then read pixels, so a read has to follow the frame it
// examines. Script globals persist between frames, and tests set them with lua() to choose what
// the handler draws next. The state tests take a State snapshot before and after a direct engine
// call, and the error tests hold an ErrCapture while frames run.
TEST_F(OverlayTest, FillRectOfTheWindowSizeCoversTheWindow)
{
    ASSERT_TRUE(loadOverlay("vl.fillRect(1, 0, 0, w, h, w / 2, h / 2, 0)"));
    frame();
    // The four corner pixels and the centre: a rectangle shifted or short by one pixel would leave
    // at least one corner dark.
    const int points[][2] = {{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}, {160, 120}};
    for (const auto& p : points)
    {
        RGB c = pixel(p[0], p[1]);
        EXPECT_EQ(255, c.r) << p[0] << "," << p[1] << c;
        EXPECT_EQ(0, c.g + c.b) << p[0] << "," << p[1] << c;
    }
}

TEST_F(OverlayTest, RectanglesAreCentredAndCountedFromTheBottomLeft)
{
    // 10 x 6 around (50, 30): pixels 45..54 and 27..32. The turned one is
    // 20 x 10 around (200, 100), standing upright: pixels 195..204, 90..109.
    ASSERT_TRUE(loadOverlay("vl.fillRect(0, 1, 0, 10, 6, 50, 30)\n"
                            "vl.fillRect(0, 0, 1, 20, 10, 200, 100, 90)"));
    frame();
    // Opposite corner pixels are lit, and the pixels just past each side are dark, which pins the
    // size and the position exactly.
    EXPECT_EQ(255, pixel(45, 27).g);
    EXPECT_EQ(255, pixel(54, 32).g);
    EXPECT_FALSE(lit(pixel(44, 30)));
    EXPECT_FALSE(lit(pixel(55, 30)));
    EXPECT_FALSE(lit(pixel(50, 26)));
    EXPECT_FALSE(lit(pixel(50, 33)));
    // Both lit points prove the turn: unturned, the rectangle would cover rows 95..104 only, so
    // rows 108 and 91 would be dark. Likewise (207, 100) would be lit without the rotation, as the
    // unturned columns run 190..209.
    EXPECT_EQ(255, pixel(200, 108).b);
    EXPECT_EQ(255, pixel(196, 91).b);
    EXPECT_FALSE(lit(pixel(207, 100)));
    EXPECT_FALSE(lit(pixel(200, 111)));
}

// Rows lit in column x.
int litRows(OverlayTest* t, int x, int from, int to)
{
    (void)t;
    int n = 0;
    for (int y = from; y <= to; ++y)
    {
        unsigned char p[4];
        // Reads from the buffer that glReadBuffer selected last, so the caller has to choose it
        // first.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // Red alone is tested, so this counts only lines drawn with a red component.
        if (p[0] > 100)
            ++n;
    }
    return n;
}

TEST_F(OverlayTest, LineWidths)
{
    // A y ending in .5 is the centre of a pixel row, so a line of width 1 at 60.5 falls on row 60
    // and not on the border between two rows.
    ASSERT_TRUE(loadOverlay("vl.drawLine(1, 0, 0, 10, 60.5, 300, 60.5)\n"
                            "vl.drawLine(1, 0, 0, 10, 160.5, 300, 160.5, 3)\n"
                            "vl.drawLine(1, 0, 0, 10, 200.5, 300, 200.5, 1, 5)"));
    frame();
    glReadBuffer(GL_BACK);
    // Each range of rows surrounds one line only, and column 150 is far from the line ends at 10
    // and 300. The upper limits allow one row more than the requested width.
    int thin = litRows(this, 150, 50, 70);
    int thick = litRows(this, 150, 150, 170);
    EXPECT_GE(thin, 1);
    EXPECT_LE(thin, 2);
    EXPECT_GE(thick, 3);
    EXPECT_LE(thick, 4);
    EXPECT_EQ(0, litRows(this, 150, 190, 210)) << "nine arguments draw nothing";
}

TEST_F(OverlayTest, TwoByTwoImageLandsInItsQuadrants)
{
    // Top row red, green; bottom row blue, white.
    const std::vector<Uint32> quad = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    // The files must exist before the game loads, because its top-level code loads both textures.
    // The same pixels go through two formats, so a loader that flipped the rows would put blue
    // where red belongs.
    writeImage("quad.bmp", 2, 2, quad);
    writeTga("quad.tga", 2, 2, quad);
    ASSERT_TRUE(loadOverlay("vl.drawImage(100, 100, 160, 120, tex[which])",
                            "tex = {bmp = vl.loadTexture('quad.bmp'), tga = vl.loadTexture('quad.tga')}"));
    for (const char* which : {"bmp", "tga"})
    {
        SCOPED_TRACE(which);
        // The handler looks up the global again in each frame, so one loaded game shows both
        // textures in turn.
        lua(std::string("which = '") + which + "'");
        frame();
        // The image covers x 110..209 and y 70..169, so each quadrant is 50 pixels wide and its
        // middle lies 25 in: 110 + 25 = 135 and 135 + 50 = 185. There the colours of neighbouring
        // texels blend least.
        RGB tl = pixel(135, 145), tr = pixel(185, 145), bl = pixel(135, 95), br = pixel(185, 95);
        EXPECT_TRUE(tl.r > 200 && tl.g < 60 && tl.b < 60) << tl;
        EXPECT_TRUE(tr.g > 200 && tr.r < 60 && tr.b < 60) << tr;
        EXPECT_TRUE(bl.b > 200 && bl.r < 60 && bl.g < 60) << bl;
        EXPECT_TRUE(br.r > 200 && br.g > 200 && br.b > 200) << br;
        // Five pixels outside the left edge and just above the top edge.
        EXPECT_FALSE(lit(pixel(105, 120)));
        EXPECT_FALSE(lit(pixel(160, 175)));
    }
}

TEST_F(OverlayTest, TextLiesInsideItsMeasuredBoxFromItsOrigin)
{
    // No descenders, so the box starts near the baseline.
    ASSERT_TRUE(loadOverlay("vl.drawText('HIH', 1, 1, 1, 40, 60, 80)"));
    std::vector<double> size = numbers("vl.getTextSize('HIH', 40)", 2);
    ASSERT_EQ(2u, size.size());
    ASSERT_GT(size[0], 30);
    ASSERT_GT(size[1], 20);
    frame();
    // The limits start inverted, so the first lit pixel replaces all four. If nothing is lit, maxX
    // stays -1 and the assertion after the loop stops the test.
    int minX = kW, maxX = -1, minY = kH, maxY = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (lit(pixel(x, y)))
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "text drawn";
    // The glyphs may start a little right of the origin but never left of it, hence the one-sided
    // slack of 6 pixels here against slack on both sides for the right edge.
    EXPECT_GE(minX, 60);
    EXPECT_LE(minX, 60 + 6);
    EXPECT_LE(maxX, 60 + size[0] + 6);
    EXPECT_GE(maxX, 60 + size[0] - 6);
    EXPECT_GE(minY, 79);
    EXPECT_LE(minY, 81);
    // maxY is the last lit row, so maxY + 1 is the upper edge: rows 80..109 would give 110,
    // matching a measured height of 30.
    EXPECT_NEAR(80 + size[1], maxY + 1, 3);
}

TEST_F(OverlayTest, ListsDrawOnlyWhenCalled)
{
    ASSERT_TRUE(loadOverlay("if not l then\n"
                            "  l = vl.startList()\n"
                            "  vl.fillRect(1, 1, 0, w, h, w / 2, h / 2)\n"
                            "  vl.endList()\n"
                            "else\n"
                            "  vl.callList(l)\n"
                            "end\n"
                            "vl.callList()"));
    frame();
    // The first frame only records. A list that also executed while recording would already show
    // yellow here, and so would the call without an argument if it fell back to the latest list.
    EXPECT_FALSE(lit(pixel(160, 120)));
    frame();
    RGB c = pixel(160, 120);
    EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 0) << c;
}

TEST_F(OverlayTest, PointSizeStaysSetForTheScriptsOwnLists)
{
    ASSERT_TRUE(loadOverlay("vl.drawPoint(10, 1, 1, 1, 20.5, 20.5)\n"
                            "vl.callList(l)",
                            "l = vl.startList() vl.drawLine(1, 0, 0, 0, 0, 0, 0) vl.endList()"));
    frame();
    // Read after the whole frame, so the size has survived both the script's list and the end of
    // the overlay pass.
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(10, size);
    // The point itself: about 10 pixels across.
    int across = 0;
    // A 10 pixel point centred on 20.5 spans 15.5 to 25.5, so the scan has dark columns on both
    // sides. The limits of 8 and 12 leave room for soft edges.
    for (int x = 10; x <= 31; ++x)
        if (lit(pixel(x, 20)))
            ++across;
    EXPECT_GE(across, 8);
    EXPECT_LE(across, 12);
}

// The state a primitive may touch, read back in one go.
struct State
{
    // Follows the order of caps in read(). Snapshots are compared as raw bytes, so a new
    // capability needs both array sizes and the loop limit changed together.
    GLboolean enabled[8];
    GLfloat lineWidth, pointSize, color[4];
    GLint texEnv, blendSrc, blendDst, texture, modelviewDepth, projectionDepth;
    GLfloat modelview[16];

    static State read()
    {
        State s;
        const GLenum caps[8] = {GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_POINT_SMOOTH,
                                GL_TEXTURE_2D,  GL_BLEND,          GL_LIGHTING,
                                GL_DEPTH_TEST,  GL_LIGHT0};
        for (int i = 0; i < 8; ++i)
            s.enabled[i] = glIsEnabled(caps[i]);
        glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
        glGetFloatv(GL_POINT_SIZE, &s.pointSize);
        glGetFloatv(GL_CURRENT_COLOR, s.color);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.texEnv);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        return s;
    }
};

TEST_F(OverlayTest, EachPrimitiveLeavesTheStateAsItFoundIt)
{
    ASSERT_TRUE(load("x = 1\n"));
    writeImage("one.bmp", 1, 1, {0xffffff});
    GLuint tex = engine->loadTexture("one.bmp");
    ASSERT_NE(0u, tex);
    // Starts with no texture bound, so a primitive that leaves its own texture bound shows up as a
    // changed binding.
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A matrix other than the identity: a primitive that ended with glLoadIdentity instead of
    // restoring the matrix would otherwise go unnoticed.
    glTranslatef(3, 4, 0);

    struct Case
    {
        const char* name;
        std::function<void()> draw;
        // A negative first component means the colour is not checked. The other cases each use a
        // different colour, so one left over from the previous case cannot pass.
        GLfloat color[3];
    };
    const Case cases[] = {
        {"drawLine", [&] { engine->drawLine(0.5f, 0, 0, 0, 0, 10, 10, 4); }, {0.5f, 0, 0}},
        {"drawRect", [&] { engine->drawRect(0, 0.5f, 0, 10, 10, 5, 5, 30); }, {0, 0.5f, 0}},
        {"fillRect", [&] { engine->fillRect(0, 0, 0.5f, 10, 10, 5, 5, 30); }, {0, 0, 0.5f}},
        {"drawArc", [&] { engine->drawArc(0.25f, 0, 0, 5, 5, 3, 0, 360); }, {0.25f, 0, 0}},
        {"fillArc", [&] { engine->fillArc(0, 0.25f, 0, 5, 5, 3, 0, 90); }, {0, 0.25f, 0}},
        {"drawText", [&] { engine->drawText("Ab", 0, 0, 0.25f, 12, 5, 5); }, {0, 0, 0.25f}},
        {"drawImage",
         [&] { engine->drawImage(10, 10, 5, 5, static_cast<int>(tex), 45); },
         {-1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        // Taken afresh for each case, so a change made by one primitive is not blamed on the next.
        State before = State::read();
        c.draw();
        State after = State::read();
        EXPECT_EQ(0, std::memcmp(before.enabled, after.enabled, sizeof before.enabled)) << c.name;
        EXPECT_EQ(before.lineWidth, after.lineWidth) << c.name;
        EXPECT_EQ(before.pointSize, after.pointSize) << c.name;
        EXPECT_EQ(before.texEnv, after.texEnv) << c.name;
        EXPECT_EQ(before.blendSrc, after.blendSrc) << c.name;
        EXPECT_EQ(before.blendDst, after.blendDst) << c.name;
        EXPECT_EQ(before.texture, after.texture) << c.name;
        EXPECT_EQ(before.modelviewDepth, after.modelviewDepth) << c.name;
        // Compared bit for bit: a pushed and popped matrix comes back identical, while undoing a
        // transform by its inverse could leave rounding errors.
        EXPECT_EQ(0, std::memcmp(before.modelview, after.modelview, sizeof before.modelview))
            << c.name;
        // The colour a primitive sets stays the current colour.
        if (c.color[0] >= 0)
        {
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(c.color[k], after.color[k]) << c.name << " colour " << k;
        }
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError()) << c.name;
    }

    // drawPoint keeps everything but its point size.
    State before = State::read();
    engine->drawPoint(7, 1, 1, 1, 0, 0, 0);
    State after = State::read();
    EXPECT_EQ(0, std::memcmp(before.enabled, after.enabled, sizeof before.enabled));
    EXPECT_EQ(7, after.pointSize);
}

TEST_F(OverlayTest, OverlayPassRestoresProjectionAndEnablesEvenAfterAnError)
{
    // The rectangle comes before the failing index on purpose: it shows that drawing done before a
    // script error stays in the frame.
    ASSERT_TRUE(loadOverlay("vl.fillRect(1, 1, 1, 4, 4, 2, 2) local t = nil t.boom = 1"));
    // The scene's projection, as startFrame leaves it.
    GLfloat projection[16], after[16];
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    ErrCapture err;
    frame();
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    // The handler never reaches its end, so the engine itself has to put the projection and the
    // enables back after the failed call.
    EXPECT_EQ(0, std::memcmp(projection, after, sizeof after));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_NE(std::string::npos, err.text().find("Engine: Error: ")) << err.text();
    EXPECT_NE(std::string::npos, err.text().find("attempt to index")) << err.text();
    EXPECT_TRUE(lit(pixel(1, 1))) << "drawn before the error";
}

TEST_F(OverlayTest, NoOverlayHandlerMakesNoCallsAndNoCheck)
{
    ASSERT_TRUE(load("x = 1\n"));
    glEnable(0xdead); // a pending GL error that a check would take
    ErrCapture err;
    // Called directly and not through frame(), whose other check points could take the pending
    // error. glGetError clears what it returns, so still finding the error afterwards proves that
    // nothing asked for it.
    engine->update_overlay_event();
    EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), glGetError());
    EXPECT_EQ("", err.text());
}

// A list with a bad point size in it: the error arises when the list runs
// and is reported by the next check point, under that point's name.
TEST_F(OverlayTest, ErrorsFromAScriptsListGoToTheNextCheckPoint)
{
    // GL does not raise the value error while compiling the list, only when the list executes, so
    // loading the game stays free of errors.
    ASSERT_TRUE(load("bad = vl.startList() vl.drawPoint(-1, 1, 1, 1, 0, 0) vl.endList()\n"
                     "mode = 0\n"
                     "function update_event()\n"
                     "  if mode == 2 or mode == 5 then vl.callList(bad) end\n"
                     "end\n"
                     "function update_overlay_event(w, h)\n"
                     "  if mode == 1 or mode == 3 or mode == 4 then vl.callList(bad) end\n"
                     "  if mode == 3 then vl.drawLine(1, 1, 1, 0, 0, 1, 1) end\n"
                     "  if mode == 4 then vl.drawText('a', 1, 1, 1, 10, 0, 0) end\n"
                     "end\n"));
    struct Case
    {
        int mode;
        std::string report;
    };
    // 1281 is GL_INVALID_VALUE, 0x501 in hex. Modes 1 and 2 report under the same name but with
    // different final numbers, which tells an error raised inside the overlay handler from one
    // that was pending before it.
    const Case cases[] = {
        {1, "gl error in update_overlay_event: 1281 (0x501) at line 1062\n"},
        {2, "gl error in update_overlay_event: 1281 (0x501) at line 1037\n"},
        {3, "gl error in drawLine: 1281 (0x501) at line 778\n"},
        {4, "gl error in drawText: 1281 (0x501) at line 751\n"},
        // Without an overlay handler the next frame's start takes it.
        {5, "gl error in startFrame: 1281 (0x501) at line 426\n"},
    };
    for (const Case& c : cases)
    {
        lua("mode = " + std::to_string(c.mode));
        // Nothing puts the handler back, so this mode has to stay last in the table.
        if (c.mode == 5)
            lua("vl.clearEventHandler('update_overlay')");
        // GL can hold several error flags at once, so one call might not clear them all, and a
        // leftover would be reported as this case's error.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        ErrCapture err;
        // Two frames, because in mode 5 the error arises in the first frame's update event and is
        // reported when the second one starts.
        frame();
        frame();
        // Only the beginning is compared, as the second frame can add a report of its own.
        EXPECT_EQ(c.report, err.text().substr(0, c.report.size())) << "mode " << c.mode;
    }
}

} // namespace
