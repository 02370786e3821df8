/*
 * Checks how material libraries are read and what GL state a material sets and restores. The first
 * tests compare the parsed lines, the MaterialTest ones call renderBegin() and renderEnd()
 * directly and query GL between them, and the ModelMaterialTest ones compile whole models with
 * mtllib and usemtl lines. Files and textures come from the in-memory loaders, and the shared GL
 * call log supplies the counts of pushes, pops and binds. Tests that loop over cases reset that
 * log for each case, since the counts would otherwise add up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ModelTestSupport.h"
#include "models/WFObj.h"
#include "support/GLWindowTest.h"

using namespace modeltest;
using Lines = std::vector<std::vector<std::string> >;
using Materials = std::map<std::string, Lines>;

namespace
{
// The expected result maps a material's name to its lines in file order, each split into tokens
// with the keyword first.
struct MtlCase
{
    const char* what;
    std::string text;
    Materials materials;
};

// Shared by the stream test and the file test, so both ways of loading are held to the same
// results. A material defined twice keeps the lines of both blocks in order: "a" ends up with Kd 1
// 0 0 and then Kd 0 1 0.
const std::vector<MtlCase>& mtlCases()
{
    static const std::vector<MtlCase> cases = {
        {"lines before newmtl are dropped", "Kd 1 1 1\nnewmtl a\nKd 1 0 0\n", {{"a", {{"Kd", "1", "0", "0"}}}}},
        {"no newmtl, no materials", "Kd 1 0 0\nNs 10\n", {}},
        {"material defined twice", "newmtl a\nKd 1 0 0\nnewmtl b\nNs 3\nnewmtl a\nKd 0 1 0\n",
         {{"a", {{"Kd", "1", "0", "0"}, {"Kd", "0", "1", "0"}}}, {"b", {{"Ns", "3"}}}}},
        {"newmtl without lines is unknown", "newmtl empty\nnewmtl a\nd 1\n", {{"a", {{"d", "1"}}}}},
        {"newmtl without a name is an ordinary line", "newmtl a\nnewmtl\n", {{"a", {{"newmtl"}}}}},
        {"extra tokens after the name", "newmtl a b\nKa 1 1 1\n", {{"a", {{"Ka", "1", "1", "1"}}}}},
        {"line rules apply", "# c\nnewmtl a\r\n  Kd 1 \\\n 0 0  \r\n", {{"a", {{"Kd", "1", "0", "0"}}}}},
    };
    return cases;
}
} // namespace

TEST(WFMtlReader, ThroughStream)
{
    WFObj obj;
    for (const MtlCase& c : mtlCases())
    {
        // A new reader for each case, because a stream load adds to the materials already there.
        WFObj::WFMtl mtl(&obj);
        std::istringstream in(c.text);
        EXPECT_TRUE(mtl.load(in, static_cast<unsigned int>(c.text.size())));
        EXPECT_EQ(c.materials, mtl.getMaterials()) << c.what;
    }
}

TEST(WFMtlReader, ThroughFileLoader)
{
    for (const MtlCase& c : mtlCases())
    {
        MemoryLoader loader;
        // MemoryLoader finds files by full path; the short path given below plays no part in the
        // lookup.
        loader.files["dir/m.mtl"] = c.text;
        WFObj obj(loader);
        WFObj::WFMtl mtl(&obj);
        EXPECT_TRUE(mtl.load(FileLoader::Path("dir/m.mtl", "m.mtl")));
        EXPECT_EQ(c.materials, mtl.getMaterials()) << c.what;
        EXPECT_EQ("dir/m.mtl", mtl.getPath().fullPath);
    }
}

TEST(WFMtlReader, LoadReplacesAndFailureEmpties)
{
    MemoryLoader loader;
    loader.files["a.mtl"] = "newmtl a\nKd 1 0 0\n";
    loader.files["b.mtl"] = "newmtl b\nKd 0 1 0\n";
    loader.files["empty.mtl"] = "";
    WFObj obj(loader);
    WFObj::WFMtl mtl(&obj);
    ASSERT_TRUE(mtl.load(FileLoader::Path("a.mtl", "a")));
    ASSERT_TRUE(mtl.load(FileLoader::Path("b.mtl", "b")));
    // Loading b.mtl has dropped the material of a.mtl.
    EXPECT_EQ(1u, mtl.getMaterials().size());
    EXPECT_EQ(1u, mtl.getMaterials().count("b"));
    // An empty file fails just as a missing one does, and either failure leaves no materials
    // behind.
    EXPECT_FALSE(mtl.load(FileLoader::Path("empty.mtl", "")));
    EXPECT_TRUE(mtl.getMaterials().empty());
    EXPECT_FALSE(mtl.load(FileLoader::Path("missing.mtl", "")));
    // The path is still that of the last load that succeeded, although two loads have failed
    // since.
    EXPECT_EQ("b.mtl", mtl.getPath().fullPath);
    // A stream load adds to what is there.
    std::istringstream in("newmtl c\nNs 1\n");
    mtl.load(in, 15);
    std::istringstream in2("newmtl d\nNs 1\n");
    mtl.load(in2, 15);
    // The failed loads had emptied the library, so only c and d are in it.
    EXPECT_EQ(2u, mtl.getMaterials().size());
}

namespace
{
// Gives each test one library, mtl, tied to a model that has both loaders. Tests fill it through
// library() and then read back GL state with material(), integer() and depth().
class MaterialTest : public GLWindowTest
{
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        setPixelProjection();
        glCalls().reset();
        // The stack depth at the start is kept so that depth() counts only pushes made since then.
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth0);
    }

    // A library read from models/car.mtl through the model's loaders.
    WFObj::WFMtl& library(const std::string& text, const std::string& fullPath = "models/car.mtl")
    {
        loader.files[fullPath] = text;
        mtl.load(FileLoader::Path(fullPath, "car.mtl"));
        return mtl;
    }
    static std::vector<float> material(GLenum what)
    {
        // The -9 values show up in a comparison if GL writes nothing. Shininess is a single value,
        // so only the first element is returned for it.
        GLfloat v[4] = {-9, -9, -9, -9};
        glGetMaterialfv(GL_FRONT, what, v);
        return std::vector<float>(v, v + (what == GL_SHININESS ? 1 : 4));
    }
    static GLint integer(GLenum what)
    {
        GLint v = -1;
        glGetIntegerv(what, &v);
        return v;
    }
    GLint depth() const { return integer(GL_ATTRIB_STACK_DEPTH) - depth0; }

    MemoryLoader loader;
    RecordingTextureLoader textures;
    // Members are built in the order declared and destroyed in reverse, so the loaders outlive
    // obj, and obj outlives the mtl that points to it.
    WFObj obj{loader, textures};
    WFObj::WFMtl mtl{&obj};
    GLint depth0 = 0;
};
} // namespace

TEST_F(MaterialTest, ColoursAndShininess)
{
    const std::vector<float> defaultDiffuse = material(GL_DIFFUSE);
    // A colour needs exactly three values. The spectral row has three tokens after Kd and still
    // applies nothing, so the count alone does not decide; plain words, in contrast, are read as
    // 0.
    struct Case
    {
        const char* what;
        std::string lines;
        GLenum pname;
        std::vector<float> value; // empty: nothing applied
    } cases[] = {
        {"Kd 1 0 0", "Kd 1 0 0", GL_DIFFUSE, {1, 0, 0, 1}},
        {"Ka", "Ka 0.25 0.5 0.75", GL_AMBIENT, {0.25f, 0.5f, 0.75f, 1}},
        {"Ks", "Ks 0.5 0.5 0.5", GL_SPECULAR, {0.5f, 0.5f, 0.5f, 1}},
        {"Kd with two values", "Kd 1 0", GL_DIFFUSE, {}},
        {"Kd with four values", "Kd 1 0 0 1", GL_DIFFUSE, {}},
        {"Kd spectral", "Kd spectral tint.rfl 1", GL_DIFFUSE, {}},
        {"Kd xyz form", "Kd xyz 1 1 1", GL_DIFFUSE, {}},
        {"Kd of words", "Kd red green blue", GL_DIFFUSE, {0, 0, 0, 1}},
        {"later Kd wins", "Kd 1 0 0\nKd 0 0 1", GL_DIFFUSE, {0, 0, 1, 1}},
        {"Ns 96", "Ns 96", GL_SHININESS, {96}},
        {"Ns without value", "Ns", GL_SHININESS, {}},
        {"Ns with two values", "Ns 5 6", GL_SHININESS, {}},
        {"Ns of a word", "Kd 1 1 1\nNs many", GL_SHININESS, {0}},
        {"case counts", "kd 1 0 0\nKD 1 0 0", GL_DIFFUSE, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        glCalls().reset();
        // The d line rides along in each case: it must neither push attributes nor change the
        // alpha, which stays 1 in the expected colours.
        library("newmtl m\n" + c.lines + "\nd 0.5\n");
        const std::vector<float> before = material(c.pname);
        mtl.renderBegin("m", true, false);
        if (c.value.empty())
        {
            // A line that is not understood must leave the old value in place and not even push,
            // so that GL gets no calls for an inert material.
            EXPECT_EQ(before, material(c.pname));
            EXPECT_EQ(0, glCalls().pushes);
        }
        else
        {
            EXPECT_EQ(c.value, material(c.pname));
            EXPECT_EQ(1, glCalls().pushes);
            EXPECT_EQ(1, depth());
        }
        mtl.renderEnd("m", true, false);
        EXPECT_EQ(0, depth());
        EXPECT_EQ(before, material(c.pname));
        // Diffuse is checked apart from the queried value because a row can set both, as "Ns of a
        // word" does with its Kd line.
        EXPECT_EQ(defaultDiffuse, material(GL_DIFFUSE));
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
}

TEST_F(MaterialTest, ShininessIsClampedToWhatGLTakes)
{
    // Within 0..128 the value passes unscaled; GL refuses anything else.
    struct Case
    {
        const char* ns;
        float shininess;
    } cases[] = {
        {"96", 96},          {"0", 0},       {"128", 128},  {"127.5", 127.5f}, {"128.01", 128},
        {"250.000000", 128}, {"1000", 128},  {"1e39", 128}, {"inf", 128},      {"-5", 0},
        {"-0.001", 0},       {"-inf", 0},    {"nan", 0},    {"-nan", 0},
    };
    // The rows past the range include 1e39, which is too large for a float, and both infinities.
    // NaN compares false with any bound, so a clamp made of plain comparisons could let it
    // through; 0 is expected for it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ns);
        library(std::string("newmtl m\nNs ") + c.ns + "\n");
        mtl.renderBegin("m", true, false);
        // GL answers a shininess out of range with an error and keeps the old value, so both the
        // error and the value are checked.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        EXPECT_EQ(std::vector<float>{c.shininess}, material(GL_SHININESS));
        mtl.renderEnd("m", true, false);
    }
}

TEST_F(MaterialTest, PushMaskAndSinglePop)
{
    library("newmtl m\nKd 1 0 0\nKa 1 0 0\nNs 3\n");
    mtl.renderBegin("m", true, false);
    ASSERT_EQ(1, glCalls().pushes); // one push per material use
    // The whole mask is compared: a group missing from it would not be restored by the pop.
    EXPECT_EQ(static_cast<GLbitfield>(0x46040), glCalls().pushMasks[0]);
    EXPECT_TRUE(mtl.attributesPushed());
    mtl.renderEnd("m", true, false);
    // The second call finds nothing pushed and must not pop again, or it would take an entry that
    // belongs to someone else.
    mtl.renderEnd("m", true, false);
    EXPECT_EQ(1, glCalls().pops);
    EXPECT_EQ(0, depth());
}

TEST_F(MaterialTest, UnknownOrInertMaterialsEmitNothing)
{
    library("newmtl inert\nd 0.5\nillum 2\nmap_Ks shine.png\nmap_Kd -o 1 1 tex.png\n");
    // Texturing is switched on first so that a material that wrongly turns it off would be
    // noticed.
    glEnable(GL_TEXTURE_2D);
    for (const char* name : {"inert", "unknown", ""})
    {
        mtl.renderBegin(name, true, true);
        EXPECT_EQ(0, glCalls().pushes) << name;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << name;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << name;
        mtl.renderEnd(name, true, true);
        EXPECT_EQ(0, glCalls().pops) << name;
    }
    // A map_Kd line with options is skipped before the loader is asked, and map_Ks is not asked
    // for either.
    EXPECT_TRUE(textures.requests.empty());
    glDisable(GL_TEXTURE_2D);
}

TEST_F(MaterialTest, DiffuseTextureWithAndWithoutBlend)
{
    textures.answers["tex.png"] = 77;
    for (bool blend : {false, true})
    {
        SCOPED_TRACE(blend ? "blend" : "no blend");
        // Both logs start afresh for each pass, since the checks below expect exactly one request
        // and read it at index 0.
        glCalls().reset();
        textures.requests.clear();
        library("newmtl m\nmap_Kd tex.png\n");
        mtl.renderBegin("m", true, blend);
        ASSERT_EQ(1u, textures.requests.size());
        const RecordingTextureLoader::Request& r = textures.requests[0];
        // The full path is the library's directory, models/, joined with the name in the line; the
        // short path is the name as written.
        EXPECT_EQ("models/tex.png", r.path.fullPath);
        EXPECT_EQ("tex.png", r.path.shortPath);
        EXPECT_EQ(&loader, r.loader);
        EXPECT_TRUE(r.mipmaps);
        // This is the mode passed to the loader. The texture environment checked further down is
        // set separately and depends on blend.
        EXPECT_EQ(GL_DECAL, r.mode);
        EXPECT_EQ(1, r.quality);
        EXPECT_EQ(77, integer(GL_TEXTURE_BINDING_2D));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(blend, glIsEnabled(GL_BLEND) == GL_TRUE);
        if (blend)
        {
            EXPECT_EQ(GL_SRC_ALPHA, integer(GL_BLEND_SRC));
            EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, integer(GL_BLEND_DST));
        }
        GLint env = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        // With blending the texture replaces the lit colour; without it the two are multiplied.
        EXPECT_EQ(blend ? GL_REPLACE : GL_MODULATE, env);
        mtl.renderEnd("m", true, blend);
        // The pop restores binding, enables and the environment.
        EXPECT_EQ(0, integer(GL_TEXTURE_BINDING_2D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        EXPECT_EQ(GL_MODULATE, env);
    }
}

TEST_F(MaterialTest, TexturePathOfLibraryWithoutDirectory)
{
    textures.answers["tex.png"] = 5;
    library("newmtl m\nmap_Kd tex.png\n", "car.mtl");
    mtl.renderBegin("m", true, false);
    ASSERT_EQ(1u, textures.requests.size());
    // A library path without a slash gives the texture no directory, not even a leading slash.
    EXPECT_EQ("tex.png", textures.requests[0].path.fullPath);
    mtl.renderEnd("m", true, false);
}

TEST_F(MaterialTest, TwoTexturesLeaveTheSecondBound)
{
    textures.answers["a.png"] = 11;
    textures.answers["b.png"] = 12;
    library("newmtl m\nmap_Kd a.png\nmap_Kd b.png\n");
    mtl.renderBegin("m", true, false);
    // Both map_Kd lines are loaded and bound in order, so the second binding stays. They share one
    // push, which a single renderEnd() undoes.
    EXPECT_EQ(2u, textures.requests.size());
    EXPECT_EQ(12, integer(GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(1, glCalls().pushes);
    mtl.renderEnd("m", true, false);
}

TEST_F(MaterialTest, FailedTextureHasNoEffect)
{
    // No answer is set for this name, so the loader returns 0. With nothing else to apply, the
    // material counts as inert: no push, no blending, and texturing left as it was.
    library("newmtl m\nmap_Kd missing.png\n");
    glEnable(GL_TEXTURE_2D);
    mtl.renderBegin("m", true, true);
    EXPECT_EQ(1u, textures.requests.size());
    EXPECT_EQ(0, glCalls().pushes);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    mtl.renderEnd("m", true, true);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(MaterialTest, ColoursWithoutTextureDisableTexturing)
{
    textures.answers["tex.png"] = 9;
    // The texture fails here as well, but Kd gives the material something to apply. Texturing is
    // then turned off, so that a texture left bound earlier cannot cover the colour, and the pop
    // turns it on again.
    library("newmtl m\nKd 1 0 0\nmap_Kd missing.png\n");
    glEnable(GL_TEXTURE_2D);
    mtl.renderBegin("m", true, false);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    mtl.renderEnd("m", true, false);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glDisable(GL_TEXTURE_2D);
}

TEST_F(MaterialTest, UntexturedCompilationIgnoresTexturesAndBlend)
{
    textures.answers["tex.png"] = 9;
    library("newmtl m\nKd 0 1 0\nmap_Kd tex.png\n");
    // Run with texturing off and then on: an untextured use must leave the switch alone in either
    // state, though it still pushes for the colour.
    for (bool enabled : {false, true})
    {
        if (enabled)
            glEnable(GL_TEXTURE_2D);
        glCalls().reset();
        mtl.renderBegin("m", false, true);
        EXPECT_EQ((std::vector<float>{0, 1, 0, 1}), material(GL_DIFFUSE));
        EXPECT_TRUE(textures.requests.empty());
        EXPECT_TRUE(glCalls().binds.empty());
        EXPECT_EQ(enabled, glIsEnabled(GL_TEXTURE_2D) == GL_TRUE);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        mtl.renderEnd("m", false, true);
        EXPECT_EQ(1, glCalls().pops);
    }
    glDisable(GL_TEXTURE_2D);
}

TEST_F(MaterialTest, NoTextureLoaderMeansNoTextures)
{
    MemoryLoader files;
    files.files["m.mtl"] = "newmtl m\nmap_Kd tex.png\n";
    // Built with a file loader only, so map_Kd has no one to ask and the material does nothing.
    WFObj plain(files);
    WFObj::WFMtl lib(&plain);
    lib.load(FileLoader::Path("m.mtl", ""));
    lib.renderBegin("m", true, true);
    EXPECT_EQ(0, glCalls().pushes);
    lib.renderEnd("m", true, true);
}

// Materials inside compiled models.
namespace
{
class ModelMaterialTest : public MaterialTest
{
protected:
    // Loads the text, then clears the log, so the counts cover render() alone. The list is
    // returned without being called and is kept in lists for deletion.
    GLuint compile(const std::string& objText, bool textured = true, bool blend = false)
    {
        loader.files["m.obj"] = objText;
        model.load(FileLoader::Path("m.obj", "m.obj"));
        glCalls().reset();
        GLuint list = model.render(textured, blend);
        lists.push_back(list);
        return list;
    }
    void TearDown() override
    {
        for (GLuint l : lists)
            glDeleteLists(l, 1);
    }
    // Lit colour per triangle under a white light straight on the faces.
    std::vector<float> redOfTriangles(const std::function<void()>& f)
    {
        const GLfloat one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 1};
        // This push is logged too, but drops out of the counts when compile() inside f resets the
        // log.
        pushHeadOnWhiteLight();
        glMaterialfv(GL_FRONT, GL_AMBIENT, zero);
        // White diffuse is the base state: a face drawn without a material reads red 1, one with a
        // blue material reads 0.
        glMaterialfv(GL_FRONT, GL_DIFFUSE, one);
        glNormal3f(0, 0, 1);
        std::vector<FeedbackPrimitive> prims = feedbackWhileCompiling(f);
        // The glPopAttrib below goes through the logging wrapper and would add one pop to the
        // model's own. The log is copied before it and put back after it.
        const GLCallLog log = glCalls();
        glPopAttrib();
        glCalls() = log; // count the model's calls only
        std::vector<float> reds;
        // Takes the red of the first vertex. A primitive without vertices gives -1, which no
        // expected colour matches.
        for (const FeedbackPrimitive& p : prims)
            reds.push_back(p.vertices.empty() ? -1 : p.vertices[0].r);
        return reds;
    }

    WFObj model{loader, textures};
    std::vector<GLuint> lists;
};

// A triangle in window pixels, well inside the 320 by 240 view so that it is not clipped, and
// counter-clockwise so that it faces +z.
const char* kTri = "v 10 10 0\nv 50 10 0\nv 50 50 0\n";
} // namespace

TEST_F(ModelMaterialTest, ListRestoresMaterialAfterRunning)
{
    loader.files["m.mtl"] = "newmtl red\nKd 1 0 0\nNs 20\n";
    const std::vector<float> diffuse = material(GL_DIFFUSE);
    GLuint list = compile(std::string(kTri) + "mtllib m.mtl\nusemtl red\nf 1 2 3\n");
    // Counted while the list is compiled: the push and its pop both go into the list.
    EXPECT_EQ(1, glCalls().pushes);
    EXPECT_EQ(1, glCalls().pops);
    glCallList(list);
    EXPECT_EQ(0, depth());
    EXPECT_EQ(diffuse, material(GL_DIFFUSE));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(ModelMaterialTest, UsemtlLines)
{
    loader.files["m.mtl"] = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
    struct Case
    {
        const char* what;
        std::string lines;
        std::vector<float> reds;
        int pushes;
    } cases[] = {
        {"material per face", "usemtl red\nf 1 2 3\nusemtl blue\nf 1 2 3\n", {1, 0}, 2},
        {"usemtl without name ends the material", "usemtl red\nf 1 2 3\nusemtl\nf 1 2 3\n", {1, 1}, 1},
        {"unknown material", "usemtl green\nf 1 2 3\n", {1}, 0},
        {"unknown after known", "usemtl blue\nf 1 2 3\nusemtl green\nf 1 2 3\n", {0, 1}, 1},
    };
    // Red 1 comes from the red material and from the white base state alike, so the colours alone
    // cannot tell them apart. In the second case both faces read 1, and the single push shows that
    // only the first had a material.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<float> reds =
            redOfTriangles([&] { compile(std::string(kTri) + "mtllib m.mtl\n" + c.lines); });
        // Stops here on a wrong number of primitives, before the loop indexes both vectors.
        ASSERT_EQ(c.reds.size(), reds.size());
        for (size_t i = 0; i < reds.size(); ++i)
            EXPECT_NEAR(c.reds[i], reds[i], 0.01) << i;
        EXPECT_EQ(c.pushes, glCalls().pushes);
        EXPECT_EQ(c.pushes, glCalls().pops);
        EXPECT_EQ(0, depth());
    }
}

TEST_F(ModelMaterialTest, UsemtlWithoutLibraryChangesNothing)
{
    // The model names a material but no library, so no library file is guessed or requested.
    compile(std::string(kTri) + "usemtl red\nf 1 2 3\n");
    EXPECT_EQ(0, glCalls().pushes);
    EXPECT_EQ(1u, loader.requests.size()); // the model file only
}

TEST_F(ModelMaterialTest, LibraryReadWhileMaterialIsInUse)
{
    // The material's attributes stay pushed across the new library: faces up
    // to the next usemtl keep its state, and its end pops them once.
    loader.files["a.mtl"] = "newmtl red\nKd 1 0 0\n";
    loader.files["b.mtl"] = "newmtl blue\nKd 0 0 1\n";
    struct Case
    {
        const char* what;
        std::string lines;
        std::vector<float> reds;
        int pushes;
    } cases[] = {
        {"then another material", "mtllib a.mtl\nusemtl red\nf 1 2 3\nmtllib b.mtl\nf 1 2 3\nusemtl blue\nf 1 2 3\n",
         {1, 1, 0}, 2},
        {"then the end of the model", "mtllib a.mtl\nusemtl red\nf 1 2 3\nmtllib b.mtl\n", {1}, 1},
        {"then a library that is missing", "mtllib a.mtl\nusemtl red\nf 1 2 3\nmtllib none.mtl\nusemtl red\nf 1 2 3\n",
         {1, 1}, 1},
        {"then the same material reread", "mtllib a.mtl\nusemtl red\nmtllib a.mtl\nf 1 2 3\nusemtl red\nf 1 2 3\n",
         {1, 1}, 2},
    };
    // In the case of the missing library the failed load empties the materials, so the second
    // "usemtl red" finds nothing: its face shows the white base state and pushes stay at 1.
    // Rereading the same library keeps red known, and the second use pushes again, giving 2.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GLuint list = 0;
        std::vector<float> reds = redOfTriangles([&] { list = compile(std::string(kTri) + c.lines); });
        ASSERT_EQ(c.reds.size(), reds.size());
        for (size_t i = 0; i < reds.size(); ++i)
            EXPECT_NEAR(c.reds[i], reds[i], 0.01) << i;
        EXPECT_EQ(c.pushes, glCalls().pushes);
        EXPECT_EQ(c.pushes, glCalls().pops);
        EXPECT_EQ(0, depth());
        // Calling the list, pushes and pops balance as well.
        glCallList(list);
        // A list with one pop too few would leave the depth above 0, and one pop too many could
        // take entries pushed outside it.
        EXPECT_EQ(0, depth());
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
}

TEST_F(ModelMaterialTest, TexturesAreLoadedBeforeTheListAndOnlyBoundInIt)
{
    // Each use of a material asks for its textures once, in the order of the
    // model's lines and from the library read last; the list gets the binds.
    loader.files["a.mtl"] = "newmtl m\nmap_Kd ta.png\n";
    loader.files["b.mtl"] = "newmtl m\nmap_Kd tb.png\nmap_Kd gone.png\nnewmtl unused\nmap_Kd tu.png\n";
    textures.answers["ta.png"] = 11;
    textures.answers["tb.png"] = 12;
    compile(std::string(kTri) + "mtllib a.mtl\nusemtl m\nf 1 2 3\nmtllib b.mtl\nusemtl m\nf 1 2 3\n"
                                 "usemtl m\nf 1 2 3\n");
    std::vector<std::string> asked;
    for (const RecordingTextureLoader::Request& r : textures.requests)
    {
        asked.push_back(r.path.shortPath);
        // The loader reads GL_LIST_INDEX at the moment of the request, so this fails if a texture
        // is asked for between glNewList and glEndList.
        EXPECT_FALSE(r.compiling) << r.path.shortPath;
    }
    // The repeated "usemtl m" is a use of its own and asks again, even for gone.png, which failed
    // before. The material "unused" is never selected, so tu.png is not asked for.
    EXPECT_EQ((std::vector<std::string>{"ta.png", "tb.png", "gone.png", "tb.png", "gone.png"}), asked);
    // Five requests give three binds, since the two for gone.png return 0.
    EXPECT_EQ((std::vector<GLuint>{11, 12, 12}), glCalls().binds);
    // Each library is read once, however many usemtl lines refer to it.
    EXPECT_EQ(1, loader.loadsOf("a.mtl"));
    EXPECT_EQ(1, loader.loadsOf("b.mtl"));
    EXPECT_EQ(3, glCalls().pushes);
    EXPECT_EQ(3, glCalls().pops);
}
