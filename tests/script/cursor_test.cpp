// The script's cursor wish against the engine's own cursor state.

#include "EngineFixture.h"

#include <SDL.h>

#include <string>

namespace
{

bool cursorShows()
{
    return SDL_ShowCursor(SDL_QUERY) == 1;
}

// With the input grabbed the engine hides the cursor itself.
class GrabbedCursorTest : public EngineFixture
{
protected:
    bool grabInput() const override { return true; }
};

class FreeCursorTest : public EngineFixture
{
};

TEST_F(GrabbedCursorTest, ScriptShowsAndHidesTheCursor)
{
    ASSERT_TRUE(load(""));
    ASSERT_FALSE(cursorShows());
    EXPECT_FALSE(boolean("vl.getCursorVisible()"));

    lua("vl.setCursorVisible(true)");
    EXPECT_TRUE(cursorShows());
    EXPECT_TRUE(boolean("vl.getCursorVisible()"));
    EXPECT_TRUE(boolean("vl.getCursorVisible(false, 1)"));

    lua("vl.setCursorVisible(false)");
    EXPECT_FALSE(cursorShows());
    EXPECT_FALSE(boolean("vl.getCursorVisible()"));
}

TEST_F(GrabbedCursorTest, AnythingButOneBooleanChangesNothing)
{
    ASSERT_TRUE(load(""));
    const char* calls[] = {"vl.setCursorVisible(1)",      "vl.setCursorVisible(nil)",
                           "vl.setCursorVisible('true')", "vl.setCursorVisible()",
                           "vl.setCursorVisible(true, true)", "vl.setCursorVisible({})"};
    for (const char* call : calls)
    {
        lua(call);
        EXPECT_FALSE(cursorShows()) << call;
        EXPECT_FALSE(boolean("vl.getCursorVisible()")) << call;
    }
    lua("vl.setCursorVisible(true)");
    for (const char* call : calls)
    {
        lua(call);
        EXPECT_TRUE(cursorShows()) << call;
        EXPECT_TRUE(boolean("vl.getCursorVisible()")) << call;
    }
}

// The flag tells what the script asked for, not whether the cursor shows:
// while the engine shows the cursor the script cannot hide it.
TEST_F(FreeCursorTest, EngineCursorStaysShown)
{
    ASSERT_TRUE(load(""));
    ASSERT_TRUE(cursorShows());
    EXPECT_FALSE(boolean("vl.getCursorVisible()"));

    lua("vl.setCursorVisible(false)");
    EXPECT_TRUE(cursorShows());
    EXPECT_FALSE(boolean("vl.getCursorVisible()"));

    lua("vl.setCursorVisible(true)");
    EXPECT_TRUE(cursorShows());
    EXPECT_TRUE(boolean("vl.getCursorVisible()"));
}

} // namespace
