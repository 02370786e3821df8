// Grabs the shared display's input: runs under the input lock.
#include <gtest/gtest.h>

#include "av/AV.h"

TEST(AVGrab, GrabHidesTheCursorAndGrabsTheInput)
{
    AV av;
    ASSERT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
    ASSERT_TRUE(av.start(320, 240, false, true, 0));
    EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_EQ(SDL_GRAB_ON, SDL_WM_GrabInput(SDL_GRAB_QUERY));
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    av.stop();
}
