/*
 * Feeds broken, huge and random model text to WFObj and checks that GL still gets only whole
 * primitives. The tests hand their text to compile(), which loads it from memory, renders it to a
 * list, runs the list and then checks the call log: vertex counts against the primitive mode,
 * glBegin against glEnd, pushes against pops. Where a test states no vertex count, these checks
 * and a run to the end are what it tests.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "ModelTestSupport.h"
#include "models/WFObj.h"
#include "support/GLWindowTest.h"

using namespace modeltest;

namespace
{
class BadInputTest : public GLWindowTest
{
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        setPixelProjection();
        glCalls().reset();
    }
    // Reads the text as a model file and compiles it; returns the vertices issued.
    size_t compile(const std::string& text, const std::string& mtl = "")
    {
        loader.files["m.obj"] = text;
        loader.files["m.mtl"] = mtl;
        // Only an empty file may fail to load; other text has to load, however broken. render() is
        // called in both cases.
        EXPECT_EQ(!text.empty(), obj.load(FileLoader::Path("m.obj", "")));
        glCalls().reset();
        GLuint list = obj.render(true, true);
        glCallList(list);
        glDeleteLists(list, 1);
        // Errors are drained, not checked, so that they cannot show up in a later glGetError().
        while (glGetError() != GL_NO_ERROR)
        {
        }
        size_t n = 0;
        for (const LoggedBatch& b : glCalls().batches)
        {
            n += b.vertices.size();
            expectWholePrimitives(b);
        }
        EXPECT_EQ(static_cast<int>(glCalls().batches.size()), glCalls().ends);
        EXPECT_EQ(glCalls().pushes, glCalls().pops);
        return n;
    }
    // GL must never get a primitive with fewer vertices than its mode needs.
    static void expectWholePrimitives(const LoggedBatch& b)
    {
        const size_t n = b.vertices.size();
        if (b.mode == GL_TRIANGLES)
            EXPECT_TRUE(n > 0 && n % 3 == 0) << n;
        else if (b.mode == GL_QUADS)
            EXPECT_TRUE(n > 0 && n % 4 == 0) << n;
        else
            EXPECT_TRUE(b.mode == GL_POLYGON && n >= 3) << b.mode << " " << n;
    }
    static std::string garbage(size_t n, unsigned seed)
    {
        // The standard fixes the output of mt19937, so a seed gives the same bytes on each run.
        std::mt19937 gen(seed);
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(gen() & 0xff);
        return s;
    }

    MemoryLoader loader;
    RecordingTextureLoader textures;
    WFObj obj{loader, textures};
};
} // namespace

TEST_F(BadInputTest, HugeIndicesIssueNothing)
{
    // Some of these turn valid if cut to 32 bits: 4294967297 is 2^32 + 1 and would become 1, as
    // would -4294967295. In two of them the position is valid and only the texture or normal index
    // is out of range.
    const char* refs[] = {"4294967297",  "4294967296/1/1", "-4294967295", "2147483647",     "-2147483648",
                          "-2147483647", "1/4294967297",   "1//-4294967295", "99999999999999999999999999999", "1/1/1"};
    std::string text = "v 1 2 3\nvt 0 0\nvn 0 0 1\n";
    for (const char* r : refs)
        text += std::string("f ") + r + " " + r + " " + r + "\n";
    // Only the last face names entries that exist.
    EXPECT_EQ(3u, compile(text));
}

TEST_F(BadInputTest, MegabyteLines)
{
    std::string manyTokens = "f";
    while (manyTokens.size() < (1u << 20))
        manyTokens += " 1/1/1";
    const std::string oneToken(1u << 20, 'x');
    const std::string blanks(1u << 20, ' ');
    std::string text = "v 1 2 3\nvt 0 0\nvn 0 0 1\n" + manyTokens + "\n" + "g " + oneToken + "\n" + blanks + "\n" +
                       "v" + std::string(1u << 20, ' ') + "4 5 6\n";
    // The line is "f" plus 6 characters a reference and ends once it reaches 2^20: 174763
    // references in 1048579 characters.
    size_t refs = (manyTokens.size() - 1) / 6;
    EXPECT_EQ(refs, compile(text));
    std::vector<std::vector<std::string> > lines = obj.getLines();
    // The line of blanks leaves no entry, so six of the seven lines remain.
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(refs + 1, lines[3].size());
    EXPECT_EQ(oneToken, lines[4][1]);
    EXPECT_EQ((std::vector<std::string>{"v", "4", "5", "6"}), lines[5]);
    // The z of the last vertex, which follows a megabyte of blanks. No face uses that vertex, yet
    // it counts in the box.
    EXPECT_EQ(6, obj.getAABB()[5]);

    // The same through a stream and in a material library.
    WFObj fromStream;
    std::istringstream in(text);
    fromStream.load(in, static_cast<unsigned int>(text.size()));
    EXPECT_EQ(lines, fromStream.getLines());
    EXPECT_EQ(3u, compile("mtllib m.mtl\nusemtl a\nv 1 2 3\nf 1 1 1\n", "newmtl a\nKd " + oneToken + " 1 1\nNs " + blanks + "\n"));
}

TEST_F(BadInputTest, BinaryGarbage)
{
    for (unsigned seed = 1; seed <= 4; ++seed)
    {
        std::string g = garbage(1u << 16, seed);
        compile(g, garbage(1u << 12, seed + 100));
        compile("mtllib m.mtl\nusemtl " + g.substr(0, 64) + "\n" + g, g);
        // Statements that begin well and go on as garbage.
        compile("v " + g.substr(0, 500) + "\nf 1/" + g.substr(500, 500) + "\nusemtl\nf\n");
    }
}

TEST_F(BadInputTest, EmptyAndWhiteSpaceFiles)
{
    EXPECT_EQ(0u, compile(""));
    EXPECT_TRUE(obj.getLines().empty());
    EXPECT_EQ(0u, compile(std::string(1000, '\n') + "\\"));
    EXPECT_EQ(0u, compile(std::string(100, '\0')));
    EXPECT_TRUE(obj.getLines().empty());
}

TEST_F(BadInputTest, FacesThatLoseReferencesIssueNoShortPrimitives)
{
    // Models that once gave GL primitives too short for their mode; Mesa's
    // list compiler then wrote past a heap block.
    const char* models[] = {
        "v\nf 1 1\nf t 1 2 3",
        "v 0 0 0\nv 1 0 0\nf 1 2 3 4\nf 1 2\nf 2 1 2\n",
        "v 0 0 0\nf 1\nf 1 1 9\nf 1 1 1 9\nf 1 1 1 1 9 9\n",
    };
    for (const char* m : models)
    {
        SCOPED_TRACE(m);
        compile(m);
    }
}

TEST_F(BadInputTest, HugeConcaveFaces)
{
    // A comb of the given number of teeth: 4 corners a tooth, all of them
    // one concave face.
    auto comb = [](int teeth) {
        std::ostringstream s;
        s << "v 0 -2 0\nv " << 2 * teeth - 1 << " -2 0\n";
        for (int t = teeth - 1; t >= 0; --t)
        {
            s << "v " << 2 * t + 1 << " 10 0\nv " << 2 * t << " 10 0\n";
            // The gap between two teeth. The last tooth written has none, so the corners add up to
            // 2 + 2 * teeth + 2 * (teeth - 1) = 4 * teeth.
            if (t > 0)
                s << "v " << 2 * t << " 0 0\nv " << 2 * t - 1 << " 0 0\n";
        }
        s << "f";
        for (int i = 1; i <= 4 * teeth; ++i)
            s << " " << i;
        s << "\n";
        return s.str();
    };
    // Cutting a face of n corners gives n - 2 triangles: 512 teeth have 2048 corners, so 2046
    // triangles and 6138 vertices.
    struct Case
    {
        const char* what;
        std::string model;
        GLenum mode;
        size_t vertices;
    } cases[] = {
        {"512 teeth are cut into triangles", comb(512), GL_TRIANGLES, 3 * (4 * 512 - 2)},
        {"5000 teeth stay one polygon", comb(5000), GL_POLYGON, 4 * 5000},
        {"a face of 100000 corners on one line", comb(1) + "f" + [] {
             std::string refs;
             for (int i = 0; i < 100000; ++i)
                 refs += i % 2 ? " 1" : " 2";
             return refs;
         }() + "\n",
         GL_POLYGON, 100000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        compile(c.model);
        ASSERT_FALSE(glCalls().batches.empty());
        // In the last case comb(1) brings a face of its own ahead of the long one, so only the
        // last batch is compared.
        const LoggedBatch& last = glCalls().batches.back();
        EXPECT_EQ(c.mode, last.mode);
        EXPECT_EQ(c.vertices, last.vertices.size());
    }
}
