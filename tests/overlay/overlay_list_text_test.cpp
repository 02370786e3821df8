// Text recorded into a script's display list and text drawn directly share
// one font file but must never show each other's strings: the font caches
// rendered strings in a few texture slots, and a list replays whatever it
// recorded into them.

#include "OverlayTest.h"

#include <vector>

namespace
{

class ListTextTest : public OverlayTest
{
protected:
    // The game draws, each frame, what the global `step` names. `fill(n)`
    // draws n strings no other step uses, low in the window, away from the
    // rows that are compared; each string is drawn once in the whole run.
    void SetUp() override
    {
        OverlayTest::SetUp();
        ASSERT_TRUE(loadOverlay("if steps[step] then steps[step]() end",
                                "fills = 0\n"
                                "function fill(n)\n"
                                "  for i = 1, n do\n"
                                "    fills = fills + 1\n"
                                "    vl.drawText('other ' .. fills, 1, 1, 1, 12, 200, 5)\n"
                                "  end\n"
                                "end\n"
                                "function text(t, y) vl.drawText(t, 1, 1, 1, 24, 20, y) end\n"
                                "steps = {}\n"));
    }

    // The pixels of the band of rows around the baseline y, as drawn in the
    // last frame: enough to tell one string from another or from a box.
    std::vector<int> band(int y)
    {
        std::vector<unsigned char> p(200 * 40 * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(15, y - 8, 200, 40, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        std::vector<int> lum;
        for (size_t i = 0; i < p.size(); i += 4)
            lum.push_back(p[i]);
        return lum;
    }

    static int litCount(const std::vector<int>& lum)
    {
        int n = 0;
        for (int v : lum)
            n += v > 128;
        return n;
    }

    // What `t` looks like at baseline y when the font renders it afresh:
    // more strings than the font caches are drawn first, so nothing of it
    // is left in the cache.
    std::vector<int> fresh(const std::string& t, int y)
    {
        lua("steps.fresh = function() fill(40) text('" + t + "', " + std::to_string(y) +
            ") end step = 'fresh'");
        frame();
        return band(y);
    }

    void step(const std::string& name)
    {
        lua("step = '" + name + "'");
        frame();
    }
};

TEST_F(ListTextTest, ListShowsItsOwnTextAfterTheFontCachedOthers)
{
    // LABEL is in the font's cache when the list records it; twenty other
    // strings then take every slot of the cache.
    lua("steps.record = function()\n"
        "  text('LABEL', 100)\n"
        "  l = vl.startList() text('LABEL', 100) vl.endList()\n"
        "  fill(20)\n"
        "end\n"
        "steps.call = function() vl.callList(l) end");
    step("record");
    step("call");
    std::vector<int> called = band(100);
    std::vector<int> label = fresh("LABEL", 100);
    EXPECT_GT(litCount(label), 50);
    EXPECT_EQ(label, called);
    // And again, after more strings went through the cache.
    step("call");
    EXPECT_EQ(label, band(100));
}

TEST_F(ListTextTest, TextRecordedIntoAListStillDrawsDirectly)
{
    // Recorded, not drawn: the direct draw that follows must render it.
    lua("steps.record = function()\n"
        "  l = vl.startList() text('FRESH', 100) vl.endList()\n"
        "  text('FRESH', 100)\n"
        "end");
    step("record");
    std::vector<int> drawn = band(100);
    std::vector<int> expected = fresh("FRESH", 100);
    EXPECT_GT(litCount(expected), 50);
    // A solid box would light far more pixels than the letters do.
    EXPECT_EQ(expected, drawn);
}

TEST_F(ListTextTest, CallingAListLeavesDirectTextAlone)
{
    // The list records LABEL; fifteen other strings and then SCORE follow,
    // which brings the font round to the slot LABEL was recorded with.
    lua("steps.record = function()\n"
        "  l = vl.startList() text('LABEL', 180) vl.endList()\n"
        "  fill(15)\n"
        "  text('SCORE', 100)\n"
        "end\n"
        "steps.hud = function() vl.callList(l) text('SCORE', 100) end");
    step("record");
    std::vector<int> score = band(100);
    for (int i = 0; i < 3; ++i)
    {
        step("hud");
        EXPECT_EQ(score, band(100)) << "frame " << i;
    }
    std::vector<int> label = band(180);
    EXPECT_EQ(fresh("LABEL", 180), label);
    EXPECT_EQ(fresh("SCORE", 100), score);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

} // namespace
