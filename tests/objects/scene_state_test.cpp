// What one object draws does not change how the next one looks: each is drawn
// from the frame's own material, normal and texture coordinate, so a model
// without materials or normals looks the same whatever came before it, in
// the same frame or the last one. The camera looks down the z axis from
// (0, 0, 5), so the plane z = 0 faces it and the light.

#include "SceneTest.h"

#include <lua.hpp>

#include <string>

namespace
{

const int kCx = 160, kCy = 120;

// A triangle about the origin in the plane z = 0, facing the camera.
const char* kTriangle = "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0 0.5 0\n";

class SceneStateTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        if (HasFatalFailure())
            return;
        testsupport::writeFile(dir + "/bare.obj", std::string(kTriangle) + "f 1 2 3\n");
        testsupport::writeFile(dir + "/normals.obj",
                               std::string(kTriangle) + "vn 0 0 1\nf 1//1 2//1 3//1\n");
        // Red, with normals that face neither the camera nor the light.
        testsupport::writeFile(dir + "/red.obj", std::string("mtllib red.mtl\nusemtl red\n") +
                                                     kTriangle + "vt 1 1\nvn 1 0 0\n"
                                                                 "f 1/1/1 2/1/1 3/1/1\n");
        // Its material ends before any face: the faces are drawn without it.
        testsupport::writeFile(dir + "/unused.obj", std::string("mtllib red.mtl\nusemtl red\nusemtl\n") +
                                                        kTriangle + "f 1 2 3\n");
        testsupport::writeFile(dir + "/red.mtl", "newmtl red\nKa 1 0 0\nKd 1 0 0\nKs 1 1 1\nNs 50\n");
        ASSERT_TRUE(load("vl.setCamera(0, 0, 5, 0, 0, 0, 0, 1, 0)\n"));
        clear = checkerTexture(0);
        checker = checkerTexture(255);
        lua("CLEAR = " + std::to_string(clear) + " CHECKER = " + std::to_string(checker));
    }

    void TearDown() override
    {
        glDeleteTextures(1, &clear);
        glDeleteTextures(1, &checker);
        SceneTest::TearDown();
    }

    void lua(const std::string& code)
    {
        lua_State* L = engine->getLuaState();
        ASSERT_EQ(0, luaL_dostring(L, code.c_str())) << code << ": " << lua_tostring(L, -1);
    }

    // A fresh scene from the script, drawn twice; the centre of the last frame.
    RGB centreOf(const std::string& script)
    {
        engine->clearWorld();
        lua("vl.setAutoDrawObjects(true) vl.clearEventHandler('update')\n" +
            script);
        frame();
        frame();
        return pixel(kCx, kCy);
    }

    GLuint clear = 0, checker = 0;
};

void expectSame(const SceneTest::RGB& want, const SceneTest::RGB& got)
{
    EXPECT_NEAR(want.r, got.r, 2) << "want " << want << ", got " << got;
    EXPECT_NEAR(want.g, got.g, 2) << "want " << want << ", got " << got;
    EXPECT_NEAR(want.b, got.b, 2) << "want " << want << ", got " << got;
}

void expectLitGrey(const SceneTest::RGB& c)
{
    EXPECT_GT(c.r, 150) << c;
    EXPECT_NEAR(c.r, c.g, 2) << c;
    EXPECT_NEAR(c.r, c.b, 2) << c;
}

// Each subject, drawn in the middle of the view, against objects drawn out
// of view before it (lower ids) or after it (higher ids: they come before it
// in the next frame), or drawn by the script itself.
TEST_F(SceneStateTest, AnObjectLooksTheSameWhateverWasDrawnBeforeIt)
{
    struct Subject
    {
        const char* name;
        const char* make; // makes the global subject
    };
    const Subject subjects[] = {
        {"model without materials or normals", "subject = vl.loadModel('bare', {static = true})"},
        {"model without materials", "subject = vl.loadModel('normals', {static = true})"},
        // Where its image is transparent, the lit colour of its own surface shows.
        {"box with a transparent texture",
         "subject = vl.createBox(1, 1, 0.2, {static = true}) subject:setTexture({id = CLEAR})"},
    };
    struct Other
    {
        const char* name;
        const char* before;
        const char* after;
    };
    const Other others[] = {
        {"red box", "local o = vl.createBox(1, 1, 1, {static = true}) o:setColor(1, 0, 0) "
                    "o:setPosition(50, 0, 0)",
         ""},
        {"red box made after it", "",
         "local o = vl.createBox(1, 1, 1, {static = true}) o:setColor(1, 0, 0) "
         "o:setPosition(50, 0, 0)"},
        {"red sphere", "local o = vl.createSphere(1, {static = true}) o:setColor(1, 0, 0) "
                       "o:setPosition(-50, 0, 0)",
         ""},
        {"red plane behind the camera", "vl.createPlane(0, 0, 1, 10):setColor(1, 0, 0)", ""},
        {"red capsule", "local o = vl.createCapsule(1, 2, {static = true}) o:setColor(1, 0, 0) "
                        "o:setPosition(0, 50, 0)",
         ""},
        {"textured box", "local o = vl.createBox(1, 1, 1, {static = true}) "
                         "o:setTexture({id = CHECKER}) o:setPosition(50, 0, 0)",
         ""},
        {"transparent green box",
         "local o = vl.createBox(1, 1, 1, {static = true, enable_blending = true}) "
         "o:setColor(0, 1, 0) o:setTransparency(0.5) o:setPosition(50, 0, 0)",
         ""},
        {"red model with a material", "vl.loadModel('red', {static = true}):setPosition(50, 0, 0)", ""},
        {"red model made after it", "", "vl.loadModel('red', {static = true}):setPosition(50, 0, 0)"},
        {"model with a material before no face",
         "vl.loadModel('unused', {static = true}):setPosition(50, 0, 0)", ""},
        {"red model of scale 2",
         "vl.loadModel('red', {static = true, scale = 2}):setPosition(50, 0, 0)", ""},
    };
    for (const Subject& s : subjects)
    {
        SCOPED_TRACE(s.name);
        RGB alone = centreOf(s.make);
        expectLitGrey(alone);
        for (const Other& o : others)
        {
            SCOPED_TRACE(o.name);
            expectSame(alone, centreOf(std::string(o.before) + "\n" + s.make + "\n" + o.after));
        }
        // Drawn by the script: a red box first, the subject after it.
        SCOPED_TRACE("drawn from update_event");
        expectSame(alone, centreOf(std::string(s.make) +
                                   "\nlocal o = vl.createBox(1, 1, 1, {static = true}) "
                                   "o:setColor(1, 0, 0) o:setPosition(50, 0, 0)\n"
                                   "vl.setAutoDrawObjects(false)\n"
                                   "function update_event() o:draw() subject:draw() end\n"
                                   "vl.registerEventHandler('update', update_event)\n"));
    }
}

// Lit 2D shapes drawn from update_event show the frame's material: the GL
// default grey, lit through the plane's normal, whatever objects were drawn
// in the frame before or by the script itself.
TEST_F(SceneStateTest, LitShapesFromUpdateShowTheDefaultMaterial)
{
    const int rx = 77; // the rectangle's centre at x = -2 of the plane z = 0
    const std::string green = "box = vl.createBox(0.5, 0.5, 0.5, {static = true}) "
                              "box:setColor(0, 1, 0) box:setPosition(2, 0, 0)\n";
    const std::string rect = "vl.fillRect(1, 0, 0, 1, 1, -2, 0, 0)";
    struct Case
    {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"no objects", "function update_event() " + rect + " end\n"},
        {"a green box drawn by the frame", green + "function update_event() " + rect + " end\n"},
        {"a green box drawn by the script first",
         green + "vl.setAutoDrawObjects(false)\nfunction update_event() box:draw() " + rect +
             " end\n"},
        {"text and an image drawn first, out of view",
         "function update_event() vl.drawText('a', 0, 1, 0, 10, 100, 100) "
         "vl.drawImage(1, 1, 100, 0, {id = CHECKER}, 0) " +
             rect + " end\n"},
        {"a red model drawn by the script first",
         "m = vl.loadModel('red', {static = true}) m:setPosition(2, 0, 0)\n"
         "vl.setAutoDrawObjects(false)\nfunction update_event() m:draw() " +
             rect + " end\n"},
    };
    RGB first{0, 0, 0};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        engine->clearWorld();
        lua("vl.setAutoDrawObjects(true)\n" + c.script + "vl.registerEventHandler('update', update_event)\n");
        frame();
        frame();
        RGB got = pixel(rx, kCy);
        if (&c == &cases[0])
        {
            first = got;
            expectLitGrey(got); // not the red passed
        }
        else
            expectSame(first, got);
    }
}

} // namespace
