// Text that the font library would not survive: ill-formed UTF-8, sizes it
// cannot set, and strings whose rendering buffer would have no bound.

#include "OverlayTest.h"

#include <FTGL/ftgl.h>

#include <utility>

#include "engine/EngineText.h"
#include "objects/GLCapture.h"

using glcapture::Capture;

namespace
{

TEST(TextBounds, Utf8IsRepairedByteByByte)
{
    struct Case
    {
        std::string in;
        bool wellFormed;
        std::string repaired;
    };
    const Case cases[] = {
        {"", true, ""},
        {"plain ascii", true, ""},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80", true, ""},
        {"\xef\xbf\xbd\xf4\x8f\xbf\xbf", true, ""}, // U+FFFD, U+10FFFF
        {"ab\xf0", false, "ab?"},                   // cut short before the zero
        {"a\xe2\x82", false, "a??"},
        {"\xc3", false, "?"},
        {"\xff\xfe", false, "??"},
        {"\x80x", false, "?x"},                     // a lone continuation byte
        {"\xc0\xaf", false, "??"},                  // overlong '/'
        {"\xe0\x80\xaf", false, "???"},
        {"\xed\xa0\x80", false, "???"},             // a surrogate
        {"\xf4\x90\x80\x80", false, "????"},        // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", false, "?????"},   // five-byte forms are gone
        {"ok\xc3\xa9\xe9ok", false, "ok\xc3\xa9?ok"},
    };
    for (const Case& c : cases)
    {
        std::string repaired = "untouched";
        EXPECT_EQ(c.wellFormed, enginetext::isWellFormedUtf8(c.in.c_str(), &repaired)) << c.in;
        if (c.wellFormed)
            EXPECT_EQ("untouched", repaired) << c.in;
        else
            EXPECT_EQ(c.repaired, repaired) << c.in;
    }
}

class TextTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        ASSERT_TRUE(load("x = 1\n"));
    }

    std::vector<double> measure(const std::string& text, int size)
    {
        float w = -1, h = -1;
        engine->getTextSize(text.c_str(), size, &w, &h);
        return {w, h};
    }

    int drawn(const std::string& text, int size)
    {
        return glcapture::capture([&] { engine->drawText(text.c_str(), 1, 1, 1, size, 0, 0); },
                                  true)
            .primitives;
    }
};

TEST_F(TextTest, IllFormedTextIsMeasuredAndDrawnWithQuestionMarks)
{
    const char* bad[] = {"ab\xf0", "\xff\xfe", "a\xe2\x82", "\xed\xa0\x80"};
    for (const char* text : bad)
    {
        std::string repaired;
        ASSERT_FALSE(enginetext::isWellFormedUtf8(text, &repaired));
        EXPECT_EQ(measure(repaired, 20), measure(text, 20)) << text;
        EXPECT_GT(drawn(text, 20), 0) << text;
    }
    // Characters the font has no glyph for, controls among them, leave it
    // working: it reports no error afterwards, which would stop all text.
    EXPECT_GT(drawn("tab\tnew\nline \x01 \xf4\x8f\xbf\xbf \xf0\x9f\x98\x80 \xef\xbf\xbf", 20), 0);
    EXPECT_GT(measure("\x7f\xc2\x80\xe2\x80\xae", 20)[0], 0);
    EXPECT_GT(drawn("H", 20), 0);
    // Through vl too, and nothing is left pending for GL's error check.
    lua("vl.drawText('\\255\\254 ok \\240', 1, 1, 1, 16, 5, 5)");
    lua("w, h = vl.getTextSize('\\240', 16)");
    EXPECT_EQ(measure("?", 16), numbers("w, h", 2));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(TextTest, SizesOutsideTheBoundDrawAndMeasureNothing)
{
    const std::vector<double> zero{0, 0};
    const int refused[] = {-1, -16, -100000, enginetext::kMaxTextSize + 1, 5000, 65535, 65536,
                           1 << 30};
    for (int size : refused)
    {
        EXPECT_EQ(zero, measure("Hello", size)) << size;
        EXPECT_EQ(0, drawn("Hello", size)) << size;
    }
    // Sizes the font can set still work, also right after a refused one.
    const int kept[] = {0, 1, 12, 200, enginetext::kMaxTextSize};
    for (int size : kept)
    {
        std::vector<double> m = measure("H", size);
        EXPECT_GT(m[0], 0) << size;
        EXPECT_GT(m[1], 0) << size;
        EXPECT_GT(drawn("H", size), 0) << size;
        measure("H", -1);
    }
    // Lua's numbers beyond the int range are no small sizes.
    EXPECT_EQ(zero, numbers("vl.getTextSize('abc', 2^32 + 16)", 2));
    EXPECT_EQ(zero, numbers("vl.getTextSize('abc', -2^32 + 16)", 2));
    EXPECT_EQ(zero, numbers("vl.getTextSize('abc', 5000)", 2));
}

// The face size is set only when it changes, so whatever size came before,
// by drawing, by measuring or refused, each call gives what a font of its
// own gives with that size set afresh.
TEST_F(TextTest, SizesTakenInTurnGiveWhatEachSizeGivesAlone)
{
    FTBufferFont alone((testsupport::buildDir() + "/lib/FreeSans.ttf").c_str());
    ASSERT_EQ(0, alone.Error());
    auto aloneBox = [&](int size) {
        alone.FaceSize(static_cast<unsigned>(size), 72);
        FTBBox b = alone.BBox("Hig", -1, FTPoint(), FTPoint());
        return std::vector<double>{b.Upper().Xf() - b.Lower().Xf(),
                                   b.Upper().Yf() - b.Lower().Yf()};
    };
    auto corners = [](const Capture& c) {
        std::vector<std::pair<float, float> > xy;
        for (const glcapture::Vertex& v : c.vertices)
            xy.push_back({v.x, v.y});
        return xy;
    };
    auto aloneDrawn = [&](int size) {
        alone.FaceSize(static_cast<unsigned>(size), 72);
        return corners(glcapture::capture(
            [&] { alone.Render("Hig", -1, FTPoint(), FTPoint(), FTGL::RENDER_ALL); }, true));
    };

    enum Op
    {
        Measure,
        Draw
    };
    const struct
    {
        Op op;
        int size;
    } steps[] = {{Measure, 12}, {Draw, 40},      {Measure, 12}, {Measure, -1}, {Draw, 12},
                 {Measure, 5000}, {Draw, 40},    {Measure, 40}, {Measure, 0},  {Draw, 12},
                 {Draw, 0},     {Measure, 2048}, {Draw, -1},    {Draw, 12},    {Measure, 12}};
    const std::vector<double> zero{0, 0};
    int i = 0;
    for (const auto& step : steps)
    {
        bool refused = !enginetext::isTextSize(step.size);
        if (step.op == Measure)
            EXPECT_EQ(refused ? zero : aloneBox(step.size),
                      measure("Hig", step.size))
                << "step " << i << ", size " << step.size;
        else
        {
            Capture c = glcapture::capture(
                [&] { engine->drawText("Hig", 1, 1, 1, step.size, 0, 0); }, true);
            if (refused)
                EXPECT_EQ(0, c.primitives) << "step " << i;
            else
            {
                EXPECT_GT(c.primitives, 0) << "step " << i;
                EXPECT_EQ(aloneDrawn(step.size), corners(c))
                    << "step " << i << ", size " << step.size;
            }
        }
        ++i;
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(TextTest, EmptyAndVeryLongStrings)
{
    EXPECT_EQ((std::vector<double>{0, 0}), measure("", 16));
    glcapture::capture([&] { engine->drawText("", 1, 1, 1, 16, 0, 0); }, true);

    // A megabyte of text measures in full but is wider than any texture
    // the font could render it into, so it is not drawn.
    std::string mega(1 << 20, 'x');
    std::vector<double> m = measure(mega, 16);
    EXPECT_GT(m[0], 1e6);
    EXPECT_EQ(0, drawn(mega, 16));
    // So is a long line at the largest size, which used to overflow the
    // font's buffer.
    EXPECT_EQ(0, drawn(std::string(200, 'W'), enginetext::kMaxTextSize));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());

    // The same through vl.
    lua("local t = string.rep('abcdefghij', 100000)\n"
        "vl.drawText(t, 1, 1, 1, 16, 0, 0) w, h = vl.getTextSize(t, 16)\n"
        "vl.drawText(string.rep('m', 3000), 1, 1, 1, 2000, 0, 0)");
    EXPECT_GT(numbers("w", 1)[0], 1e6);
    // A line that fits is still drawn.
    EXPECT_GT(drawn(std::string(60, 'x'), 16), 0);
}

} // namespace

namespace
{

// A font file that is there but is no font: loading says so and goes on;
// text then draws and measures nothing instead of crashing in the font.
TEST_F(OverlayTest, UnreadableFontDrawsAndMeasuresNothing)
{
    testsupport::writeFile(dir + "/FreeSans.ttf", "not a font\n");
    ErrCapture err;
    ASSERT_TRUE(load("w, h = vl.getTextSize('abc', 16)\n"
                     "vl.drawText('abc', 1, 1, 1, 16, 10, 10)\n"));
    EXPECT_NE(std::string::npos, err.text().find("Error loading font '" + dir + "/FreeSans.ttf'"))
        << err.text();
    EXPECT_EQ((std::vector<double>{0, 0}), numbers("w, h", 2));
    Capture c = glcapture::capture([&] { lua("vl.drawText('abc', 1, 1, 1, 16, 0, 0)"); }, true);
    EXPECT_EQ(0, c.primitives);
}

} // namespace
