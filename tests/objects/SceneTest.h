#ifndef VORLUNE_TESTS_OBJECTS_SCENETEST_H
#define VORLUNE_TESTS_OBJECTS_SCENETEST_H

// A whole engine in the test process: the window, ODE and the Engine with a
// game script written at test time. Frames are run one at a time and the
// buffers are not swapped, so the back buffer holds the last frame.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <ode/ode.h>

#include <memory>
#include <string>

#include "av/AV.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "support/TestSupport.h"

class SceneTest : public ::testing::Test
{
public:
    struct RGB
    {
        int r, g, b;
    };

protected:
    void SetUp() override
    {
        av.reset(new AV());
        ASSERT_TRUE(av->start(320, 240, false, false, 0));
        dInitODE();
        engine.reset(new Engine(testsupport::buildDir() + "/vorlune", *av));
        g_engine = engine.get();
        engine->setAutoEndFrame(false);
        dir = testsupport::makeTempDir();
    }

    void TearDown() override
    {
        engine.reset();
        g_engine = nullptr;
        dCloseODE();
        if (av)
            av->stop();
        av.reset();
    }

    // Loads the script as the game script (its directory is dir).
    bool load(const std::string& script)
    {
        testsupport::writeFile(dir + "/main.lua", script);
        return engine->load((dir + "/main.lua").c_str());
    }

    void frame() { engine->update_event(); }

    // Pixel of the last frame; y counts from the bottom row.
    RGB pixel(int x, int y)
    {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return RGB{p[0], p[1], p[2]};
    }

    std::unique_ptr<AV> av;
    std::unique_ptr<Engine> engine;
    std::string dir;
};

// A 2 by 2 checker of red and blue texels of the given alpha, with nearest
// filtering so that no mipmaps are needed.
inline GLuint checkerTexture(unsigned char alpha = 255)
{
    const unsigned char px[16] = {255, 0, 0, alpha, 0, 0, 255, alpha,
                                  0,   0, 255, alpha, 255, 0, 0, alpha};
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

inline std::ostream& operator<<(std::ostream& os, const SceneTest::RGB& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

#endif
