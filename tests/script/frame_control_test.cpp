// The frame switches, the script's own frame steps, gravity and the clock,
// on a real engine whose frames the test runs one at a time.

#include "EngineFixture.h"

#include <GL/gl.h>
#include <SDL.h>

#include <dlfcn.h>

#include <cmath>
#include <string>

// Every buffer swap of the process passes through here on its way to SDL,
// so the test can tell whether a frame swapped.
static int g_swaps = 0;
extern "C" void SDL_GL_SwapBuffers(void)
{
    typedef void (*Swap)(void);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
    ++g_swaps;
    if (real != nullptr)
        real();
}

namespace
{

struct Pixel
{
    int r, g, b;
    bool black() const { return r == 0 && g == 0 && b == 0; }
    bool red() const { return r == 255 && g == 0 && b == 0; }
};

Pixel readPixel(GLenum buffer, int x, int y)
{
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(buffer);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Pixel{p[0], p[1], p[2]};
}

bool modelviewIsIdentity()
{
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - ((i % 5 == 0) ? 1.0 : 0.0)) > 1e-9)
            return false;
    return true;
}

// A lit white box fills the middle of the window; nothing else is there.
const char* kBoxScene = "vl.setCamera(0, -3, 0, 0, 0, 0, 0, 0, 1)\n"
                        "box = vl.createBox(1, 1, 1, {static = true})\n";

class FrameControlTest : public EngineFixture
{
protected:
    // Fills the back buffer with red and leaves an identity model-view, so
    // a frame that does not clear or place the camera shows it.
    void paintBackRed()
    {
        glDrawBuffer(GL_BACK);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    Pixel corner() { return readPixel(GL_BACK, 2, 2); }
    Pixel middle() { return readPixel(GL_BACK, kWidth / 2, kHeight / 2); }

    // Whether running the action swapped the buffers.
    template <typename F>
    bool swaps(F action)
    {
        int before = g_swaps;
        action();
        return g_swaps != before;
    }

    // One frame; afterwards what it did can be read from the buffers.
    void frame()
    {
        m_engine->update_event();
        glFinish();
    }
};

// Arguments that are not exactly one boolean leave a switch as it is.
const char* kIgnoredArguments[] = {"(1)", "(nil)", "()", "(false, false)", "('false')",
                                   "({})", "(0)"};

TEST_F(FrameControlTest, StartFrameSwitchClearsAndPlacesTheCamera)
{
    ASSERT_TRUE(load(std::string(kBoxScene) + "vl.setAutoEndFrame(false)\n"
                                              "vl.setAutoDrawObjects(false)\n"));
    paintBackRed();
    frame();
    EXPECT_TRUE(corner().black());
    EXPECT_FALSE(modelviewIsIdentity());

    for (const char* args : kIgnoredArguments)
    {
        lua(std::string("vl.setAutoStartFrame") + args);
        paintBackRed();
        frame();
        EXPECT_TRUE(corner().black()) << args;
        EXPECT_FALSE(modelviewIsIdentity()) << args;
    }

    lua("vl.setAutoStartFrame(false)");
    paintBackRed();
    frame();
    EXPECT_TRUE(corner().red());
    EXPECT_TRUE(modelviewIsIdentity());

    // The script does the step itself; its arguments are not looked at.
    lua("vl.startFrame(1, 'x', {})");
    EXPECT_TRUE(corner().black());
    EXPECT_FALSE(modelviewIsIdentity());

    lua("vl.setAutoStartFrame(true)");
    paintBackRed();
    frame();
    EXPECT_TRUE(corner().black());
}

TEST_F(FrameControlTest, DrawObjectsSwitchDrawsTheScene)
{
    ASSERT_TRUE(load(std::string(kBoxScene) + "vl.setAutoEndFrame(false)\n"));
    frame();
    ASSERT_FALSE(middle().black()) << "the box should fill the middle";
    EXPECT_TRUE(corner().black());

    for (const char* args : kIgnoredArguments)
    {
        lua(std::string("vl.setAutoDrawObjects") + args);
        frame();
        EXPECT_FALSE(middle().black()) << args;
    }

    lua("vl.setAutoDrawObjects(false)");
    frame();
    EXPECT_TRUE(middle().black());

    lua("vl.setAutoDrawObjects(true)");
    frame();
    EXPECT_FALSE(middle().black());
}

TEST_F(FrameControlTest, EndFrameSwitchSwapsTheBuffers)
{
    ASSERT_TRUE(load(kBoxScene));
    auto oneFrame = [this] { frame(); };
    EXPECT_TRUE(swaps(oneFrame));

    for (const char* args : kIgnoredArguments)
    {
        lua(std::string("vl.setAutoEndFrame") + args);
        EXPECT_TRUE(swaps(oneFrame)) << args;
    }

    lua("vl.setAutoEndFrame(false)");
    EXPECT_FALSE(swaps(oneFrame));
    // The frame waits in the back buffer until the script swaps it itself.
    EXPECT_FALSE(middle().black());
    EXPECT_TRUE(swaps([this] { lua("vl.endFrame('now')"); }));

    lua("vl.setAutoEndFrame(true)");
    EXPECT_TRUE(swaps(oneFrame));
}

// A dynamic ball with nothing below it falls while the physics runs.
const char* kBallScene = "ball = vl.createSphere(0.5)\n"
                         "function z() local x, y, z = ball:getPosition() return z end\n";

TEST_F(FrameControlTest, PhysicsSwitchStopsTheWorldAndDoPhysicsCatchesUp)
{
    ASSERT_TRUE(load(std::string(kBallScene) + "vl.setAutoEndFrame(false)\n"));
    frame(); // the first physics update only records the time
    SDL_Delay(30);
    frame();
    double fallen = number("z()");
    ASSERT_LT(fallen, 0.0);

    for (const char* args : kIgnoredArguments)
    {
        lua(std::string("vl.setAutoPhysics") + args);
        double before = number("z()");
        SDL_Delay(20);
        frame();
        EXPECT_LT(number("z()"), before) << args;
    }

    lua("vl.setAutoPhysics(false)");
    Uint32 off = SDL_GetTicks();
    double held = number("z()");
    for (int i = 0; i < 4; ++i)
    {
        SDL_Delay(30);
        frame();
        EXPECT_EQ(held, number("z()"));
    }

    // One call steps every millisecond since the last physics update, the
    // time the switch was off included, up to 100 of them: over 120 ms have
    // passed, so 100 steps of 1 ms, which fall at least 0.5 * 9.81 * 0.1^2
    // (more, as the ball is moving already).
    lua("vl.doPhysics(1, 2)");
    Uint32 elapsed = SDL_GetTicks() - off;
    ASSERT_GE(elapsed, 120u);
    EXPECT_LT(number("z()"), held - 0.5 * 9.81 * 0.1 * 0.1);

    lua("vl.setAutoPhysics(true)");
    double before = number("z()");
    SDL_Delay(20);
    frame();
    EXPECT_LT(number("z()"), before);
}

TEST_F(FrameControlTest, GravityTakesNumbersAndNumericStrings)
{
    ASSERT_TRUE(load(""));
    struct
    {
        const char* call;
        float x, y, z;
    } cases[] = {
        {"vl.setGravity('0', '0', '-1')", 0, 0, -1},
        {"vl.setGravity(1, 2, 3)", 1, 2, 3},
        {"vl.setGravity(' 2 ', '0x10', '1e1')", 2, 16, 10},
        // Single precision on the way in.
        {"vl.setGravity(0.1, 0, -0.3)", 0.1f, 0, -0.3f},
        // Not three numbers: nothing changes.
        {"vl.setGravity(0, 0)", 0.1f, 0, -0.3f},
        {"vl.setGravity(0, 0, 0, 0)", 0.1f, 0, -0.3f},
        {"vl.setGravity('0', '0', 'down')", 0.1f, 0, -0.3f},
        {"vl.setGravity({}, 0, 0)", 0.1f, 0, -0.3f},
        {"vl.setGravity(0, nil, 0)", 0.1f, 0, -0.3f},
        {"vl.setGravity(true, 0, 0)", 0.1f, 0, -0.3f},
        {"vl.setGravity()", 0.1f, 0, -0.3f},
        {"vl.setGravity(0, 0, 0)", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        lua(c.call);
        dVector3 g;
        dWorldGetGravity(m_engine->getWorld().getWorldID(), g);
        EXPECT_EQ(static_cast<double>(c.x), g[0]) << c.call;
        EXPECT_EQ(static_cast<double>(c.y), g[1]) << c.call;
        EXPECT_EQ(static_cast<double>(c.z), g[2]) << c.call;
    }
}

TEST_F(FrameControlTest, ElapsedTimeIsSdlsMillisecondCount)
{
    Uint32 before = SDL_GetTicks();
    ASSERT_TRUE(load("t = vl.elapsedTime()\n"
                     "u = vl.elapsedTime(1, 'two', {})\n"));
    Uint32 after = SDL_GetTicks();
    double t = number("t");
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    EXPECT_EQ(std::floor(t), t);
    EXPECT_GE(number("u"), t);

    SDL_Delay(50);
    double later = number("vl.elapsedTime()");
    EXPECT_GE(later - t, 50.0);
    EXPECT_LE(later, SDL_GetTicks());
}

} // namespace
