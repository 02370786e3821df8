// What the frame shows: scene objects drawn by the engine's own frame with
// the default camera (from (0, -1, 0) towards the origin, z up) unless the
// script moves it.

#include "SceneTest.h"

#include <SDL.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace
{

const int kCx = 160, kCy = 120;

bool isBlack(const SceneTest::RGB& c)
{
    return c.r < 16 && c.g < 16 && c.b < 16;
}

TEST_F(SceneTest, WhiteBoxSeenByTheDefaultCamera)
{
    ASSERT_TRUE(load("vl.createBox(0.5, 0.5, 0.5, {static = true})\n"));
    frame();
    RGB c = pixel(kCx, kCy);
    EXPECT_GT(c.r, 200) << c;
    EXPECT_GT(c.g, 200) << c;
    EXPECT_GT(c.b, 200) << c;
    EXPECT_TRUE(isBlack(pixel(5, 5))) << pixel(5, 5);
}

TEST_F(SceneTest, ColouredBox)
{
    ASSERT_TRUE(load("local b = vl.createBox(0.5, 0.5, 0.5, {static = true})\n"
                     "b:setColor(1, 0.5, 0)\n"));
    frame();
    RGB c = pixel(kCx, kCy);
    EXPECT_GT(c.r, 200) << c;
    EXPECT_NEAR(128, c.g, 30) << c;
    EXPECT_LT(c.b, 30) << c;
}

TEST_F(SceneTest, TexturedBoxWithTextureScale)
{
    GLuint tex = checkerTexture();
    std::string make = "local b = vl.createBox(0.5, 0.5, 0.5, {static = true})\n"
                       "b:setTexture({id = " +
                       std::to_string(tex) + "})\nvl._objects.box = b\n";
    ASSERT_TRUE(load(make));

    auto changesAcrossFace = [&]() {
        // The front face spans about 70 pixels either side of the centre.
        int changes = 0;
        bool red = pixel(kCx - 60, kCy).r > 128;
        for (int x = kCx - 60; x <= kCx + 60; x++)
        {
            RGB c = pixel(x, kCy);
            EXPECT_TRUE((c.r > 128) != (c.b > 128)) << "only texture colours at x " << x << c;
            bool r = c.r > 128;
            if (r != red)
                ++changes;
            red = r;
        }
        return changes;
    };
    frame();
    EXPECT_EQ(1, changesAcrossFace()) << "two checker cells across the face";

    lua_State* L = engine->getLuaState();
    ASSERT_EQ(0, luaL_dostring(L, "vl._objects.box:setTextureScale(2)"));
    frame();
    EXPECT_EQ(3, changesAcrossFace()) << "four cells at texture scale 2";

    // Taking the texture off shows the white box again.
    ASSERT_EQ(0, luaL_dostring(L, "vl._objects.box:setTexture({id = 0})"));
    frame();
    RGB c = pixel(kCx, kCy);
    EXPECT_GT(c.g, 200) << c;
    glDeleteTextures(1, &tex);
}

TEST_F(SceneTest, TransparentBoxDrawnOverAnotherInIdOrder)
{
    // Left pair: the opaque red box behind is made first, the half
    // transparent blue one in front after it: drawn in id order, the blue
    // one blends over the red. Right pair: made the other way round, the
    // blue box is drawn first over the black background and its depth
    // then hides the red box behind.
    ASSERT_TRUE(load(R"(
local back = vl.createBox(0.3, 0.1, 0.3, {static = true})
back:setColor(1, 0, 0)
back:setPosition(-0.35, 1.0, 0)
local front = vl.createBox(0.2, 0.1, 0.2, {static = true, enable_blending = true})
front:setColor(0, 0, 1)
front:setTransparency(0.5)
front:setPosition(-0.25, 0.5, 0)

local front2 = vl.createBox(0.2, 0.1, 0.2, {static = true, enable_blending = true})
front2:setColor(0, 0, 1)
front2:setTransparency(0.5)
front2:setPosition(0.25, 0.5, 0)
local back2 = vl.createBox(0.3, 0.1, 0.3, {static = true})
back2:setColor(1, 0, 0)
back2:setPosition(0.35, 1.0, 0)
)"));
    frame();
    // The front faces sit at x = -0.25 and 0.25, 1.45 from the eye; the
    // view is 60 degrees high at aspect 4:3.
    const int dx = static_cast<int>(0.25 / (1.45 * 0.57735 * 4.0 / 3.0) * 160);
    RGB blended = pixel(kCx - dx, kCy);
    RGB hidden = pixel(kCx + dx, kCy);
    EXPECT_GT(blended.r, 40) << "red shows through " << blended;
    EXPECT_LT(hidden.r, 16) << "red is hidden " << hidden;
    for (const RGB& c : {blended, hidden})
    {
        EXPECT_GT(c.b, 100) << "half of the blue " << c;
        EXPECT_LT(c.b, 170) << "half of the blue " << c;
    }
}

TEST_F(SceneTest, PlaneSeenFromAbove)
{
    ASSERT_TRUE(load("vl.setCamera(0, 0, 10, 0, 0, 0, 0, 1, 0)\n"
                     "local p = vl.createPlane(0, 0, 1, 0)\n"
                     "p:setColor(0, 1, 0)\n"));
    frame();
    for (int x : {2, kCx, 317})
        for (int y : {2, kCy, 237})
        {
            RGB c = pixel(x, y);
            EXPECT_GT(c.g, 200) << x << "," << y << c;
            EXPECT_LT(c.r, 30) << x << "," << y << c;
        }
}

// The raw plane factory takes its last two arguments (reference, blending)
// by Lua truth: seen from above, a half transparent blue plane over a red
// floor is drawn blended, opaque or not at all.
TEST_F(SceneTest, PlaneFactoryTakesItsFlagsByTruth)
{
    ASSERT_TRUE(load("vl.setCamera(0, 0, 10, 0, 0, 0, 0, 1, 0)\n"));
    enum Seen
    {
        BLENDED,
        OPAQUE_BLUE,
        NOT_DRAWN
    };
    struct Case
    {
        const char* plane;
        Seen seen;
    };
    const Case cases[] = {
        {"vl.createPlaneSpecify(0, 0, 1, 1, nil, 1)", BLENDED},
        {"vl.createPlaneSpecify(0, 0, 1, 1, false, false)", OPAQUE_BLUE},
        {"vl.createPlaneSpecify(0, 0, 1, 1, 0, nil)", NOT_DRAWN},
        {"vl.createPlaneSpecify(0, 0, 1, 0, 0, 0, 'yes', false)", NOT_DRAWN},
        {"vl.createPlaneSpecify(0, 0, 1, 0, 0, 0, nil, {})", BLENDED},
    };
    lua_State* L = engine->getLuaState();
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.plane);
        engine->clearWorld();
        std::string script = "vl.createPlane(0, 0, 1, 0):setColor(1, 0, 0)\n"
                             "local p = " +
                             std::string(k.plane) +
                             "\n"
                             "p:setColor(0, 0, 1)\n"
                             "p:setTransparency(0.5)\n";
        ASSERT_EQ(0, luaL_dostring(L, script.c_str())) << lua_tostring(L, -1);
        frame();
        RGB c = pixel(kCx, kCy);
        switch (k.seen)
        {
        case BLENDED:
            EXPECT_GT(c.r, 60) << c;
            EXPECT_LT(c.r, 200) << c;
            EXPECT_GT(c.b, 60) << c;
            EXPECT_LT(c.b, 200) << c;
            break;
        case OPAQUE_BLUE:
            EXPECT_LT(c.r, 16) << c;
            EXPECT_GT(c.b, 200) << c;
            break;
        case NOT_DRAWN:
            EXPECT_GT(c.r, 200) << c;
            EXPECT_LT(c.b, 16) << c;
            break;
        }
    }
}

TEST_F(SceneTest, InvisibleAndReferenceObjectsDrawNothing)
{
    ASSERT_TRUE(load(R"(
local template = vl.createBox(0.3, 0.3, 0.3, {reference = true})
local hidden = vl.createBox(0.3, 0.3, 0.3, {static = true})
hidden:setVisible(false)
local clone = template:clone()
clone:setGravityMode(false)
clone:setPosition(0.3, 0, 0)
)"));
    frame();
    EXPECT_TRUE(isBlack(pixel(kCx, kCy))) << pixel(kCx, kCy);
    // The clone of the template is drawn where it was put.
    const int dx = static_cast<int>(0.3 / (0.85 * 0.57735 * 4.0 / 3.0) * 160);
    RGB c = pixel(kCx + dx, kCy);
    EXPECT_GT(c.r, 200) << c;
}

// A template loaded first and never drawn still leaves its model's texture
// with its image: for the copies drawn later and for the script's own handle.
TEST_F(SceneTest, TemplateTextureShowsOnCopiesAndOnTheScriptsHandle)
{
    SDL_Surface* green = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xff, 0xff00, 0xff0000, 0xff000000);
    SDL_FillRect(green, nullptr, SDL_MapRGBA(green->format, 0, 255, 0, 255));
    ASSERT_EQ(0, SDL_SaveBMP(green, (dir + "/skin.bmp").c_str()));
    SDL_FreeSurface(green);
    testsupport::writeFile(dir + "/quad.obj", "mtllib quad.mtl\nusemtl skin\n"
                                              "v -0.3 0 -0.3\nv 0.3 0 -0.3\nv 0.3 0 0.3\nv -0.3 0 0.3\n"
                                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 -1 0\n"
                                              "f 1/1/1 2/2/1 3/3/1 4/4/1\n");
    testsupport::writeFile(dir + "/quad.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd skin.bmp\n");
    ASSERT_TRUE(load(R"(
template = vl.loadModel("quad", {reference = true})
tex = vl.loadTexture("skin.bmp")
function update_overlay_event(w, h) vl.drawImage(40, 40, 30, 30, tex) end
)"));
    lua_State* L = engine->getLuaState();
    ASSERT_EQ(0, luaL_dostring(L, "return tex.id"));
    GLuint id = static_cast<GLuint>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(0u, id);
    // Before any frame ran the template's list, the texture has its image.
    glBindTexture(GL_TEXTURE_2D, id);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(4, width);

    ASSERT_EQ(0, luaL_dostring(L, "copy = vl.loadModel('quad', {static = true})"));
    frame();
    for (RGB c : {pixel(kCx, kCy), pixel(30, 30)})
    {
        EXPECT_LT(c.r, 30) << c;
        EXPECT_GT(c.g, 220) << c;
        EXPECT_LT(c.b, 30) << c;
    }
}

} // namespace
