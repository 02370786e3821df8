/*
 * Checks the window side of AV by driving it through construction, start and stop and then asking
 * SDL and OpenGL what really happened. Each test makes its own AV, since the constructor
 * initialises SDL and start opens the window on top of it. Where start should print something or
 * stay silent, stderr is captured around the call and compared. Environment variables that steer
 * SDL are set before the AV is made, because SDL reads them while it initialises. The death tests
 * cover a constructor that ends the process.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SoundFixtures.h"

namespace
{

// A closing newline adds no empty entry: two lines that each end in a newline give two entries,
// and empty text gives an empty vector. Expected messages can therefore be listed one per entry.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

struct DesktopSize
{
    int w, h;
};

// The size SDL reports before any mode is set: the desktop's.
DesktopSize desktop()
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    return info ? DesktopSize{info->current_w, info->current_h} : DesktopSize{-1, -1};
}

GLint glInt(GLenum what)
{
    // A query that fails leaves v as it was, so -1 tells it apart from a real 0.
    GLint v = -1;
    glGetIntegerv(what, &v);
    return v;
}

TEST(AVWindow, ConstructionOpensNoWindowAndLeavesTheDevicePaused)
{
    AV av;
    EXPECT_EQ(nullptr, av.getSurface());
    EXPECT_EQ(0, av.getWidth());
    EXPECT_EQ(0, av.getHeight());
    EXPECT_TRUE(avtest::devicePaused());
    EXPECT_NE(0u, SDL_WasInit(SDL_INIT_TIMER));
    EXPECT_NE(0u, SDL_WasInit(SDL_INIT_AUDIO));
    EXPECT_NE(0u, SDL_WasInit(SDL_INIT_VIDEO));
}

struct SizeCase
{
    int width, height;
    // Tell which size start must replace: 800 and 0 with false and true expect a window 800 wide
    // and as high as the desktop.
    bool desktopWidth, desktopHeight;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class AVWindowSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(AVWindowSize, ZeroTakesTheDesktopSizeEachOnItsOwn)
{
    const SizeCase c = GetParam();
    AV av;
    // Taken before start, as SDL reports the window's own size once a mode is set.
    const DesktopSize d = desktop();
    ASSERT_GT(d.w, 0);
    ASSERT_TRUE(av.start(c.width, c.height, false, false, 0));
    const int w = c.desktopWidth ? d.w : c.width;
    const int h = c.desktopHeight ? d.h : c.height;
    EXPECT_EQ(w, av.getWidth());
    EXPECT_EQ(h, av.getHeight());
    ASSERT_NE(nullptr, av.getSurface());
    EXPECT_EQ(w, av.getSurface()->w);
    EXPECT_EQ(h, av.getSurface()->h);
    // Holds x, y, width and height, so elements 2 and 3 show that OpenGL got the replaced sizes
    // and not the zeros passed in.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(w, viewport[2]);
    EXPECT_EQ(h, viewport[3]);
    av.stop();
}

INSTANTIATE_TEST_SUITE_P(Sizes, AVWindowSize,
                         ::testing::Values(SizeCase{0, 0, true, true}, SizeCase{800, 0, false, true},
                                           SizeCase{0, 300, true, false},
                                           SizeCase{320, 240, false, false}));

TEST(AVWindow, SecondStartChangesNothing)
{
    AV av;
    ASSERT_TRUE(av.start(320, 240, false, false, 0));
    SDL_Surface* surface = av.getSurface();
    testing::internal::CaptureStderr();
    // Every argument differs from the first start's, so that applying them again would show in the
    // surface, the size, the cursor or the grab.
    EXPECT_TRUE(av.start(640, 480, true, true, 64));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(surface, av.getSurface());
    EXPECT_EQ(surface, SDL_GetVideoSurface());
    EXPECT_EQ(320, av.getWidth());
    EXPECT_EQ(240, av.getHeight());
    EXPECT_EQ(320, surface->w);
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY)) << "grab of the second start was applied";
    EXPECT_EQ(SDL_GRAB_OFF, SDL_WM_GrabInput(SDL_GRAB_QUERY));
    av.stop();
}

TEST(AVWindow, StopReleasesTheSurfaceOnceAndKeepsTheSize)
{
    AV av;
    ASSERT_TRUE(av.start(320, 240, false, false, 0));
    av.stop();
    EXPECT_EQ(nullptr, av.getSurface());
    EXPECT_EQ(320, av.getWidth());
    EXPECT_EQ(240, av.getHeight());
    av.stop();
    EXPECT_EQ(nullptr, av.getSurface());
}

TEST(AVWindow, CaptionNamesTheEngine)
{
    AV av;
    ASSERT_TRUE(av.start(320, 240, false, false, 0));
    char* title = nullptr;
    char* icon = nullptr;
    // Hands out pointers to SDL's own strings, so they are not freed here and are read before
    // stop.
    SDL_WM_GetCaption(&title, &icon);
    ASSERT_NE(nullptr, title);
    ASSERT_NE(nullptr, icon);
    EXPECT_STREQ("Vorlune", title);
    EXPECT_STREQ("Vorlune", icon);
    av.stop();
}

TEST(AVWindow, InitialGLStateAndSixtyDegreeProjection)
{
    AV av;
    ASSERT_TRUE(av.start(400, 200, false, false, 0));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "only the blend function is set";
    EXPECT_EQ(GL_SMOOTH, glInt(GL_SHADE_MODEL));
    EXPECT_EQ(GL_MODELVIEW, glInt(GL_MATRIX_MODE));
    // A new OpenGL context has GL_ONE and GL_ZERO here and GL_MODULATE as its texture environment,
    // so these values and GL_DECAL below must have been set by start.
    EXPECT_EQ(GL_SRC_ALPHA, glInt(GL_BLEND_SRC));
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, glInt(GL_BLEND_DST));
    GLint env = -1;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(GL_DECAL, env);
    int doubleBuffer = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_EQ(1, doubleBuffer);

    GLdouble mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    // Elements 0, 5, 10 and 15 form the diagonal, so this expects the identity matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(i % 5 == 0 ? 1.0 : 0.0, mv[i]) << "modelview element " << i;

    // 60 degrees vertically, aspect 400/200, near 0.01, far 10000.
    const double f = 1.0 / std::tan(30.0 * M_PI / 180.0);
    const double n = 0.01, fa = 10000.0, aspect = 2.0;
    // Listed in OpenGL's column order, so -1 is element 11 and the depth offset is element 14.
    // With f about 1.732 the diagonal begins 0.866, 1.732, -1.000002, and element 14 is about
    // -0.02.
    const double expected[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1,
                                 0, 0, 2 * fa * n / (n - fa), 0};
    GLdouble proj[16];
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    // The tolerance grows with the value, from 1e-5 at zero to about 2.7e-5 at 1.732, because
    // OpenGL may keep the matrix in single precision.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], proj[i], 1e-5 * (1 + std::fabs(expected[i])))
            << "projection element " << i;
    // Error flags stay set until they are read, so this also covers the calls made by start.
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    av.stop();
}

struct MultisampleCase
{
    const char* name;
    int samples;
    bool presetMultisample; // attributes set by someone else before start
    bool retries;
    GLint sampleBuffers;
};

void PrintTo(const MultisampleCase& c, std::ostream* os) { *os << c.name; }

class AVMultisample : public ::testing::TestWithParam<MultisampleCase>
{
};

TEST_P(AVMultisample, FallsBackOnceWithoutMultisampling)
{
    const MultisampleCase c = GetParam();
    // Multisampling must reach the window itself, not an offscreen buffer.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 1);
    AV av;
    if (c.presetMultisample)
    {
        // Set between construction and start: initialising video resets these attributes, and
        // start creates the context from them.
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
    }
    testing::internal::CaptureStderr();
    const bool ok = av.start(320, 240, false, false, c.samples);
    const std::vector<std::string> err = lines(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(ok);
    ASSERT_NE(nullptr, av.getSurface());
    if (c.retries)
    {
        const std::vector<std::string> expected = {
            "Error setting video mode, trying again without multisampling",
            "Successfully set video mode without multisampling"};
        EXPECT_EQ(expected, err);
    }
    else
    {
        // The message is built only when the check fails, so front() is not reached on an empty
        // vector.
        EXPECT_TRUE(err.empty()) << err.front();
    }
    EXPECT_EQ(c.sampleBuffers, glInt(GL_SAMPLE_BUFFERS));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "GL state set on the retried window";
    av.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, AVMultisample,
    ::testing::Values(MultisampleCase{"none", 0, false, false, 0},
                      MultisampleCase{"four", 4, false, false, 1},
                      // 64 samples exist on no visual here: the first mode fails.
                      MultisampleCase{"unsupported", 64, false, true, 0},
                      // 0 and 1 leave the attributes as they are.
                      MultisampleCase{"zeroKeepsPreset", 0, true, false, 1},
                      MultisampleCase{"oneKeepsPreset", 1, true, false, 1}),
    [](const ::testing::TestParamInfo<MultisampleCase>& i) { return std::string(i.param.name); });

TEST(AVWindow, SoundStillPlaysAfterTheMultisampleRetry)
{
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 1);
    AV av;
    testing::internal::CaptureStderr();
    // 64 samples force the retry, as in the unsupported case above; its lines are captured only to
    // keep them out of the test's output.
    ASSERT_TRUE(av.start(320, 240, false, false, 64));
    testing::internal::GetCapturedStderr();
    avtest::MemoryLoader loader;
    refptr<AV::Sound> s = avtest::loadWav(av, loader, "s", avtest::ramp(1000));
    s->play();
    // The device's own thread mixes it and takes it off the set.
    for (int i = 0; i < 300 && av.isPlaying(s.get()); ++i)
        SDL_Delay(10);
    EXPECT_FALSE(av.isPlaying(s.get()));
    EXPECT_TRUE(avtest::devicePaused());
    // Released here because the end of the scope would come after stop.
    s = refptr<AV::Sound>();
    av.stop();
}

struct FailureCase
{
    const char* name;
    int width, height;
    bool fullscreen, grab;
    int samples;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AVModeFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(AVModeFailure, ReportsTheSizeAfterReplacementAndTheFlags)
{
    const FailureCase c = GetParam();
    // The dummy video driver has no OpenGL: no mode can be set.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    AV av;
    const DesktopSize d = desktop();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(av.start(c.width, c.height, c.fullscreen, c.grab, c.samples));
    const std::vector<std::string> err = lines(testing::internal::GetCapturedStderr());
    std::vector<std::string> expected;
    // Only a request for more than one sample is tried twice. For 640, 0, false, true and 4 this
    // gives seven lines: the retry, the error, Parameters, width 640, the desktop's height,
    // fullscreen 0 and input grab 1.
    if (c.samples > 1)
        expected.push_back("Error setting video mode, trying again without multisampling");
    expected.push_back("Error setting SDL video mode.");
    expected.push_back("Parameters:");
    expected.push_back("  width = " + std::to_string(c.width ? c.width : d.w));
    expected.push_back("  height = " + std::to_string(c.height ? c.height : d.h));
    expected.push_back(std::string("  fullscreen = ") + (c.fullscreen ? "1" : "0"));
    expected.push_back(std::string("  input grab = ") + (c.grab ? "1" : "0"));
    EXPECT_EQ(expected, err);
    EXPECT_EQ(nullptr, av.getSurface());
    // The replaced size is reported but not kept: after a failure both stay 0.
    EXPECT_EQ(0, av.getWidth());
    EXPECT_EQ(0, av.getHeight());
    av.stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, AVModeFailure,
                         ::testing::Values(FailureCase{"desktop", 0, 0, true, false, 0},
                                           FailureCase{"partial", 640, 0, false, true, 4},
                                           FailureCase{"given", 320, 240, false, false, 1}),
                         [](const ::testing::TestParamInfo<FailureCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(AVStartupDeathTest, EndsWithStatusThreeWhenSDLCannotStart)
{
    // This style runs the test binary anew for the child instead of only forking, which would not
    // carry other threads over. The variable is set inside the statement, so only the child sees
    // it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            AV av;
        },
        ::testing::ExitedWithCode(3), "^SDL_Init\\(\\) returned error!\n$");
}

TEST(AVStartupDeathTest, EndsWithStatusThreeWhenTheDeviceCannotOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The disk driver writes to a file, and the missing directory makes opening it fail after
    // SDL_Init has passed. Without a leading ^ the pattern allows other text before the message.
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", "/nonexistent-dir/vorlune/out.raw", 1);
            AV av;
        },
        ::testing::ExitedWithCode(3), "SDL_OpenAudio\\(\\) error\\.\n$");
}

} // namespace
