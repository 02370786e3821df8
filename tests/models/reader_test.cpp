/*
 * Takes the model reader from raw text to split token lines, parsed numbers and bounds, mostly
 * with tables of cases whose text appears in the failure message. The string helpers come first,
 * as the line rules use the same notion of white space; one table of line rules then runs through
 * both ways of loading. These treat lines already held differently: a stream adds to them, while a
 * path replaces them or, on failure, drops them. Real files and the ownership of the loader come
 * last.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <sstream>

#include "ModelTestSupport.h"
#include "models/StringFunctions.h"
#include "models/WFObj.h"
#include "support/TestSupport.h"

using modeltest::MemoryLoader;
using Lines = std::vector<std::vector<std::string> >;

// Only the ends are trimmed, so the blanks between tokens stay. Vertical tab counts as white space
// but form feed does not, unlike with isspace.
TEST(StringFunctions, TrimString)
{
    struct Case
    {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v", ""},
        {"  v 1 2  \r\n", "v 1 2"},
        {"\fv\f", "\fv\f"}, // form feed is not white space
        {"a", "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, trimString(c.in)) << "[" << c.in << "]";
}

// The token is returned and the argument is cut in place just behind it, so "  usemtl  red "
// leaves "  red " with its blanks still in front.
TEST(StringFunctions, StripFirstToken)
{
    struct Case
    {
        std::string in, token, rest;
    } cases[] = {
        {"  usemtl  red ", "usemtl", "  red "},
        {"f", "f", ""},
        {" \t \v ", "", " \t \v "}, // no token: unchanged
        {"", "", ""},
        {"a\fb c", "a\fb", " c"},
        {"\vx\vy", "x", "\vy"},
    };
    for (const Case& c : cases)
    {
        std::string s = c.in;
        EXPECT_EQ(c.token, stripFirstToken(s)) << "[" << c.in << "]";
        EXPECT_EQ(c.rest, s) << "[" << c.in << "]";
    }
}

// One pass over the line gives what stripping the first token until none is
// left gives.
TEST(StringFunctions, SplitTokensMatchesRepeatedStrip)
{
    const std::string lines[] = {
        "", " \t\v\r\n ", "Kd 1 0.5 0", "  newmtl   red  ", "a\fb\tc\vd", "x", "Kd\t1\r\n",
    };
    for (const std::string& line : lines)
    {
        std::vector<std::string> stripped;
        std::string rest = line;
        // The loop has to stop on an empty token, not on an empty rest: "Kd\t1\r\n" still holds
        // "\r\n" after its second token, and that is never consumed.
        for (std::string t = stripFirstToken(rest); !t.empty(); t = stripFirstToken(rest))
            stripped.push_back(t);
        EXPECT_EQ(stripped, splitTokens(line)) << "[" << line << "]";
    }
}

// The cut comes after the last slash or backslash, whichever is further right, and keeps it.
// Without a separator the result is empty, so a file name can be appended in either case.
TEST(StringFunctions, BasePath)
{
    struct Case
    {
        std::string in, out;
    } cases[] = {
        {"models/car.obj", "models/"},
        {"car.obj", ""},
        {"a\\b/c.obj", "a\\b/"},
        {"a/b\\c.obj", "a/b\\"},
        {"models/", "models/"},
        {"", ""},
        {"/car.obj", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, basePath(c.in)) << c.in;
}

// The line rules, applied both through a stream and through a file loader.
namespace
{
struct LineCase
{
    const char* what;
    std::string text;
    Lines lines;
};

// Both tests below run this table, so a rule added here is checked on both ways of loading. A
// continuation joins lines but parts tokens, and one that never gets its end is dropped whole,
// including the tokens before the backslash. Texts with a NUL need the explicit length, as
// std::string would otherwise stop at it.
const std::vector<LineCase>& lineCases()
{
    static const std::vector<LineCase> cases = {
        {"last line without line feed", "v 1 2 3\nf 1 2 3", {{"v", "1", "2", "3"}, {"f", "1", "2", "3"}}},
        {"CR LF like LF", "v 1 2 3\r\nvn 0 0 1\r\n", {{"v", "1", "2", "3"}, {"vn", "0", "0", "1"}}},
        {"lone CR is no line end", "v 1\rv 2\rv 3\r", {{"v", "1", "v", "2", "v", "3"}}},
        {"blank, comment, indented comment", " \t \n#\n   # note\nv 1\n", {{"v", "1"}}},
        {"# inside a line is ordinary", "v 1 2 3 # a note\n", {{"v", "1", "2", "3", "#", "a", "note"}}},
        {"continuation over three lines", "f 1 \\\n2\\\n 3\n", {{"f", "1", "2", "3"}}},
        {"blank and comment inside a continuation", "f 1\\\n\n# c\n2 3\n", {{"f", "1", "2", "3"}}},
        {"backslash joins tokens apart", "a\\\nb\n", {{"a", "b"}}},
        {"dangling continuation is dropped", "v 1\nf 1 2 \\", {{"v", "1"}}},
        {"dangling continuation before a comment", "v 1\nf 1 \\\n# end\n", {{"v", "1"}}},
        {"line of a backslash only", "\\\nf 1\n", {{"f", "1"}}},
        {"form feed is part of a token", "g a\fb\n", {{"g", "a\fb"}}},
        {"vertical tab separates", "v\v1\v2\n", {{"v", "1", "2"}}},
        {"NUL ends the line's text", std::string("v 1 2\0 3 4\nv 5\n", 16), {{"v", "1", "2"}, {"v", "5"}}},
        {"NUL at the start of a line", std::string("\0v 9\nv 5", 8), {{"v", "5"}}},
        {"only white space", "  \n\t\r\n", {}},
        {"backslash inside a token stays", "mtllib a\\b.mtl\n", {{"mtllib", "a\\b.mtl"}}},
    };
    return cases;
}
} // namespace

TEST(WFObjReader, LineRulesThroughStream)
{
    for (const LineCase& c : lineCases())
    {
        WFObj obj;
        std::istringstream in(c.text);
        // Text that yields no line at all, such as pure white space, still counts as a successful
        // load.
        EXPECT_TRUE(obj.load(in, static_cast<unsigned int>(c.text.size())));
        EXPECT_EQ(c.lines, obj.getLines()) << c.what;
    }
}

TEST(WFObjReader, LineRulesThroughFileLoader)
{
    for (const LineCase& c : lineCases())
    {
        MemoryLoader loader;
        loader.files["m.obj"] = c.text;
        WFObj obj(loader);
        EXPECT_TRUE(obj.load(FileLoader::Path("m.obj", "")));
        EXPECT_EQ(c.lines, obj.getLines()) << c.what;
        EXPECT_EQ(1, loader.loadsOf("m.obj"));
    }
}

// A stream load does not clear first, so a caller that wants a fresh model has to call clear. The
// 4 is the byte count of "v 1\n".
TEST(WFObjReader, StreamLoadAppends)
{
    WFObj obj;
    std::istringstream a("v 1\n"), b("v 2\n");
    obj.load(a, 4);
    obj.load(b, 4);
    EXPECT_EQ((Lines{{"v", "1"}, {"v", "2"}}), obj.getLines());
    obj.processInputLine("  f \t 1  ");
    EXPECT_EQ((Lines{{"v", "1"}, {"v", "2"}, {"f", "1"}}), obj.getLines());
    obj.processInputLine("   ");
    EXPECT_EQ(3u, obj.getLines().size());
}

TEST(WFObjReader, FailedLoadsLeaveReaderEmptyAndPathUnchanged)
{
    MemoryLoader loader;
    loader.files["a.obj"] = "v 1 2 3\n";
    loader.files["empty.obj"] = "";
    WFObj obj(loader);
    ASSERT_TRUE(obj.load(FileLoader::Path("a.obj", "a")));
    EXPECT_EQ(1u, obj.getLines().size());

    // The third path is empty in full but its short path names a stored file, which shows that the
    // short path is no fallback. Only the first failure starts from loaded lines; the later ones
    // find the reader empty and must leave it so.
    const FileLoader::Path failures[] = {FileLoader::Path("empty.obj", "e"), FileLoader::Path("missing.obj", "m"),
                                         FileLoader::Path("", "a.obj")};
    for (const FileLoader::Path& p : failures)
    {
        EXPECT_FALSE(obj.load(p)) << p.fullPath;
        EXPECT_TRUE(obj.getLines().empty()) << p.fullPath;
        EXPECT_EQ("a.obj", obj.getPath().fullPath);
        EXPECT_EQ("a", obj.getPath().shortPath);
        EXPECT_FALSE(obj.isAABBValid());
    }
}

TEST(WFObjReader, SecondLoadReplacesFirst)
{
    MemoryLoader loader;
    loader.files["a.obj"] = "v 1\nv 2\n";
    loader.files["b.obj"] = "vn 0 0 1\n";
    WFObj obj(loader);
    ASSERT_TRUE(obj.load(FileLoader::Path("a.obj", "")));
    ASSERT_TRUE(obj.load(FileLoader::Path("b.obj", "b")));
    EXPECT_EQ((Lines{{"vn", "0", "0", "1"}}), obj.getLines());
    EXPECT_EQ("b.obj", obj.getPath().fullPath);
    EXPECT_FALSE(obj.load(FileLoader::Path("c.obj", "")));
    EXPECT_TRUE(obj.getLines().empty());
}

TEST(WFObjReader, ClearKeepsPath)
{
    MemoryLoader loader;
    loader.files["a.obj"] = "v 1\n";
    WFObj obj(loader);
    ASSERT_TRUE(obj.load(FileLoader::Path("a.obj", "s")));
    obj.clear();
    EXPECT_TRUE(obj.getLines().empty());
    EXPECT_EQ("a.obj", obj.getPath().fullPath);
}

// The keyword in front is passed over. An unreadable component becomes 0 and keeps its place, so
// {"v", "1", "x", "3"} gives 1, 0, 3. Reading stops at the first odd character, which makes "2abc"
// a 2; a fifth component is ignored.
TEST(WFObjReader, ReadVertex)
{
    struct Case
    {
        std::vector<std::string> parts;
        float v[4];
    } cases[] = {
        {{"v"}, {0, 0, 0, 0}},
        {{"v", "1", "2"}, {1, 2, 0, 0}},
        {{"v", "1", "x", "3"}, {1, 0, 3, 0}},
        {{"v", "1", "2", "3", "4", "5"}, {1, 2, 3, 4}},
        {{"vt", "0.5"}, {0.5f, 0, 0, 0}},
        {{"v", "-1.5e2", "2abc", ".25"}, {-150, 2, 0.25f, 0}},
    };
    WFObj obj;
    for (const Case& c : cases)
    {
        WFObj::Vertex v = obj.readVertex(c.parts);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.v[i], v.v[i]) << c.parts.size() << " parts, component " << i;
    }
}

// The fields are position, texture coordinate and normal, each read by itself: a bad or empty one
// gives 0 and leaves the others intact. As indices count from 1, 0 is free to mean that nothing
// was named. Saturation matters because 4294967297 is 2^32 + 1: cut to 32 bits it would be 1 and
// pick the first vertex.
TEST(WFObjReader, ParseVertexIndices)
{
    struct Case
    {
        std::string ref;
        int idx[3];
    } cases[] = {
        {"7", {7, 0, 0}},       {"7/3", {7, 3, 0}},        {"7//2", {7, 0, 2}},
        {"7/3/2", {7, 3, 2}},   {"7/3/2/9", {7, 3, 2}},    {"/3/2", {0, 3, 2}},
        {"x/3", {0, 3, 0}},     {"-1/-2/-3", {-1, -2, -3}}, {"7/", {7, 0, 0}},
        {"+4", {4, 0, 0}},      {"5a/6", {5, 6, 0}},       {"", {0, 0, 0}},
        // Beyond the int range: saturated, never wrapped round to a small index.
        {"4294967297", {2147483647, 0, 0}},
        {"-4294967297", {-2147483647 - 1, 0, 0}},
        {"99999999999999999999999/1", {2147483647, 1, 0}},
        // Leading form feeds are passed over as "%d" does; after a sign they end the number.
        {"\f1", {1, 0, 0}},     {"\f\f7/\f3/\f-2", {7, 3, -2}}, {"-\f1/2", {0, 2, 0}},
        {"\f", {0, 0, 0}},      {"1\f/2", {1, 2, 0}},
    };
    WFObj obj;
    for (const Case& c : cases)
    {
        int idx[3] = {0, 0, 0};
        obj.parseVertexIndices(c.ref, idx);
        EXPECT_EQ(c.idx[0], idx[0]) << c.ref;
        EXPECT_EQ(c.idx[1], idx[1]) << c.ref;
        EXPECT_EQ(c.idx[2], idx[2]) << c.ref;
    }
}

// The box is held as three minima followed by three maxima. Over a, b and c the y values are 2, 5
// and -7, so entry 1 is -7 and entry 4 is 5.
TEST(WFObjReader, UpdateAABB)
{
    WFObj obj;
    EXPECT_FALSE(obj.isAABBValid());
    const float a[3] = {1, 2, 3}, b[3] = {-1, 5, 3}, c[3] = {0, -7, 9};
    obj.updateAABB(a);
    EXPECT_TRUE(obj.isAABBValid());
    obj.updateAABB(b);
    obj.updateAABB(c);
    const float expected[6] = {-1, -7, 3, 1, 5, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], obj.getAABB()[i]) << i;
    obj.clear();
    EXPECT_FALSE(obj.isAABBValid());
    // A single point after clear is both minimum and maximum; leftovers of the old box would show
    // as -1 and 1 in x.
    obj.updateAABB(c);
    EXPECT_EQ(0, obj.getAABB()[0]);
    EXPECT_EQ(0, obj.getAABB()[3]);
}

// Each axis is judged by itself, so a point with one bad coordinate still counts on the others. In
// the first case x sees 1 and 4, y sees 2, -2 and 0, and z sees 3 and 5. A NaN taken as the
// starting value would stay for good, since every comparison with it is false.
TEST(WFObjReader, NonFiniteCoordinatesTakeNoPartInTheBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::vector<std::array<float, 3> > points;
        std::array<float, 6> bounds;
    } cases[] = {
        {"NaN first", {{nan, 2, 3}, {1, -2, 5}, {4, 0, nan}}, {1, -2, 3, 4, 2, 5}},
        {"NaN later", {{1, -2, 5}, {nan, nan, nan}, {4, 0, 3}}, {1, -2, 3, 4, 0, 5}},
        {"infinities", {{-inf, 1, inf}, {2, inf, -1}, {3, -inf, 1}}, {2, 1, -1, 3, 1, 1}},
        {"an axis with no finite value reads 0", {{nan, 1, 2}, {inf, 3, 4}}, {0, 1, 2, 0, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WFObj obj;
        for (const std::array<float, 3>& p : c.points)
            obj.updateAABB(p.data());
        // Valid means that a point was given, not that each axis has a finite value.
        EXPECT_TRUE(obj.isAABBValid());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(c.bounds[i], obj.getAABB()[i]) << i;
        // Reading again after clear starts the bounds afresh.
        obj.clear();
        const float again[3] = {7, nan, 8};
        obj.updateAABB(again);
        EXPECT_EQ(7, obj.getAABB()[0]);
        EXPECT_EQ(0, obj.getAABB()[1]);
        EXPECT_EQ(0, obj.getAABB()[4]);
        EXPECT_EQ(8, obj.getAABB()[5]);
    }
}

// getSize tells an empty full path (-1) from a missing file (-2), while load answers both, and an
// empty file too, with size 0.
TEST(WFFileLoader, SizesAndLoads)
{
    std::string dir = testsupport::makeTempDir();
    testsupport::writeFile(dir + "/m.obj", "v 1 2 3\n");
    testsupport::writeFile(dir + "/empty.obj", "");
    WFObj::WFFileLoader loader;

    EXPECT_EQ(-1, loader.getSize(FileLoader::Path("", dir + "/m.obj"))); // shortPath never used
    EXPECT_EQ(-2, loader.getSize(FileLoader::Path(dir + "/missing.obj", "")));
    EXPECT_EQ(0, loader.getSize(FileLoader::Path(dir + "/empty.obj", "")));
    EXPECT_EQ(8, loader.getSize(FileLoader::Path(dir + "/m.obj", "")));

    FileLoader::Buffer ok = loader.load(FileLoader::Path(dir + "/m.obj", "x"));
    ASSERT_EQ(8, ok.size);
    EXPECT_EQ("v 1 2 3\n", std::string(ok.data, 8));
    const char* failing[] = {"/empty.obj", "/missing.obj", ""};
    // The empty entry stands for an empty path. Putting dir before it would name the directory,
    // which is tried separately below.
    for (const char* f : failing)
        EXPECT_EQ(0, loader.load(FileLoader::Path(*f ? dir + f : "", "")).size) << f;
    // A directory can be examined but not read.
    EXPECT_EQ(0, loader.load(FileLoader::Path(dir, "")).size);
}

// A reader made without a loader owns the one it creates. One that is handed a loader only borrows
// it, so the caller has to keep that loader alive for as long as the reader uses it.
TEST(WFFileLoader, OwnLoaderReadsFilesAndGivenLoaderIsKept)
{
    std::string dir = testsupport::makeTempDir();
    testsupport::writeFile(dir + "/m.obj", "v 1 2 3\nf 1 1 1\n");
    {
        WFObj own; // creates and later deletes its own loader (checked by ASan)
        EXPECT_TRUE(own.load(FileLoader::Path(dir + "/m.obj", "m.obj")));
        EXPECT_EQ(2u, own.getLines().size());
        EXPECT_FALSE(own.load(FileLoader::Path("", "m.obj")));
    }

    // The flag lives outside the object, so it can still be read after the destructor has set it.
    struct Tracked : MemoryLoader
    {
        bool* destroyed;
        explicit Tracked(bool* d) : destroyed(d) {}
        ~Tracked() override { *destroyed = true; }
    };
    bool destroyed = false;
    {
        Tracked loader(&destroyed);
        loader.files["m.obj"] = "v 1\n";
        {
            WFObj given(loader);
            EXPECT_TRUE(given.load(FileLoader::Path("m.obj", "")));
        }
        // The reader is gone by now and the loader is not. It stands on the stack, so deleting it
        // from the reader would be undefined behaviour.
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}
