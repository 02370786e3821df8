/*
 * Feeds short shape descriptions, held in memory, to PhyObj and checks what it reads from them. A
 * parsing test stores text under a short name in a MemoryLoader, calls load with the Path that phy
 * builds for that name, and reads the shapes back through getNumGeoms and getGeom, mostly by way
 * of types and args. Because load adds to what an object already holds, a test that wants a clean
 * result makes a new PhyObj for each text. The last two tests stand apart from loading: they check
 * how a Geom shares its value vector and what trim strips.
 */
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "physics/PhyObj.h"

namespace
{

// Files by short name; the full path is never read here.
class MemoryLoader : public FileLoader
{
public:
    std::map<std::string, std::string> files;
    // Short names in the order load was called, noted before the lookup so that a missing file
    // leaves a trace too.
    std::vector<std::string> asked;

    int getSize(const Path& path) override
    {
        std::map<std::string, std::string>::iterator it = files.find(path.shortPath);
        // A missing file gives -2 and an empty one 0, so load can refuse both with a single test
        // for size <= 0.
        return it == files.end() ? -2 : static_cast<int>(it->second.size());
    }
    Buffer load(const Path& path) override
    {
        asked.push_back(path.shortPath);
        int size = getSize(path);
        if (size <= 0)
            return Buffer(0);
        Buffer b(size);
        // Exactly the file's bytes, no terminating zero, as real loaders give.
        files[path.shortPath].copy(b.data, size);
        return b;
    }
};

FileLoader::Path phy(const std::string& name) { return FileLoader::Path("", name); }

std::vector<PhyObj::GeomType> types(PhyObj& p)
{
    std::vector<PhyObj::GeomType> t;
    for (int i = 0; i < p.getNumGeoms(); ++i)
        t.push_back(p.getGeom(i)->getType());
    return t;
}

// Hands back a copy of the values. The index must be below getNumGeoms, since the pointer is
// followed unchecked.
std::vector<float> args(PhyObj& p, int i) { return *p.getGeom(i)->getArgs(); }

} // namespace

TEST(PhyObjTest, LineRules)
{
    const PhyObj::GeomType NONE = PhyObj::GEOM_NONE;
    struct Case
    {
        const char* line;
        PhyObj::GeomType type; // NONE: the line gives no shape
        // A word with no number at its start counts as 0 instead of being dropped, so "# note"
        // after nine numbers adds two zeros and gives eleven values. A word that starts with a
        // number gives that part: 3E2x is read as 300.
        std::vector<float> values;
    } cases[] = {
        {"cube \"hull\" 2 1 0.5 0 0 0.25 0 0 0", PhyObj::GEOM_CUBE, {2, 1, 0.5f, 0, 0, 0.25f, 0, 0, 0}},
        {"sphere \"ball\" 1 2 3 4", PhyObj::GEOM_SPHERE, {1, 2, 3, 4}},
        {"capsule \"c\" 1 2 3 4 5 6 7 8", PhyObj::GEOM_CAPSULE, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"plane \"p\" 0 0 1 0", PhyObj::GEOM_PLANE, {0, 0, 1, 0}},
        {"plane \"p\" 0 0 1 0 0 0", PhyObj::GEOM_PLANE, {0, 0, 1, 0, 0, 0}},
        {"plane \"p\" 1 2 3 4 5", PhyObj::GEOM_PLANE, {1, 2, 3, 4, 5}},
        {"cube hull 2 1 0.5 0 0 0.25 0 0 0", NONE, {}},
        {"cube", NONE, {}},
        {"cube 1 2 3", NONE, {}},
        {"cube \"unclosed 1 2 3", NONE, {}},
        {"Cube \"x\" 1", NONE, {}},
        {"cubes \"x\" 1", NONE, {}},
        {"cylinder \"x\" 1 1 0 0 0 0 0 0", NONE, {}},
        {"# cube \"x\" 1", NONE, {}},
        {"   # indented comment", NONE, {}},
        {"", NONE, {}},
        {" \t\f ", NONE, {}},
        {"cube junk here \"x\" 1 2", PhyObj::GEOM_CUBE, {1, 2}},
        {"sphere \"x\"1 2", PhyObj::GEOM_SPHERE, {1, 2}},
        {"sphere \"\"", PhyObj::GEOM_SPHERE, {}},
        {"sphere \"a name # with\ttabs\" 3", PhyObj::GEOM_SPHERE, {3}},
        {"cube \"x\" 1 2 3 4 5 6 7 8 9 # note", PhyObj::GEOM_CUBE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}},
        {"sphere \"x\" 1,5 abc -2.5e1 +.5 0x10", PhyObj::GEOM_SPHERE, {1, 0, -25, 0.5f, 0}},
        {"sphere \"x\" inf nan -infinity 1e 2e+ 3E2x . - 7.", PhyObj::GEOM_SPHERE,
         {0, 0, 0, 1, 2, 300, 0, 0, 7}},
        {"\tsphere\t\"x\"\t1\f2 ", PhyObj::GEOM_SPHERE, {1, 2}},
        // A vertical tab is not white space here: it stays part of a word.
        {"sphere\v\"x\" 1", NONE, {}},
        {"sphere \"x\" 1\v2", PhyObj::GEOM_SPHERE, {1}},
        // ...but, as for atof, it may stand before a number.
        {"sphere \"x\" \v2 \v\v-3 \va", PhyObj::GEOM_SPHERE, {2, -3, 0}},
    };
    for (const Case& c : cases)
    {
        // A new loader and object per case, or shapes from earlier lines would be counted again.
        MemoryLoader loader;
        loader.files["m.phy"] = c.line;
        PhyObj p;
        p.load(&loader, phy("m.phy"));
        if (c.type == NONE)
        {
            EXPECT_EQ(0, p.getNumGeoms()) << c.line;
            continue;
        }
        ASSERT_EQ(1, p.getNumGeoms()) << c.line;
        EXPECT_EQ(c.type, p.getGeom(0)->getType()) << c.line;
        // Compares length as well as values, so a number too many or too few fails.
        EXPECT_EQ(c.values, args(p, 0)) << c.line;
    }
}

TEST(PhyObjTest, NumbersBeyondFloatRangeBecomeInfinities)
{
    MemoryLoader loader;
    // 1e39 is over the largest float, about 3.4e38, and -1e400 is beyond double too, so both
    // overflow with their sign kept. 1e-50 lies below the smallest float and becomes 0.
    loader.files["big.phy"] = "sphere \"x\" 1e39 -1e400 1e-50";
    PhyObj p;
    p.load(&loader, phy("big.phy"));
    ASSERT_EQ(1, p.getNumGeoms());
    const std::vector<float> a = args(p, 0);
    ASSERT_EQ(3u, a.size());
    EXPECT_TRUE(std::isinf(a[0]) && a[0] > 0);
    EXPECT_TRUE(std::isinf(a[1]) && a[1] < 0);
    EXPECT_EQ(0, a[2]);
}

TEST(PhyObjTest, FileOfSeveralLinesInOrderWithAndWithoutFinalLineFeed)
{
    const std::string body = "# shapes of a cart\n"
                             "cube \"body\" 2 1 0.5 0 0 0.25 0 0 0\n"
                             "\n"
                             "sphere \"wheel\" 0.3 1 0 0\n"
                             "nonsense line\n"
                             "capsule \"axle\" 0.1 1 0 0 0 1.5708 0 0";
    // The same six lines end with no line feed, with one, and with a blank line after. Three of
    // the six give shapes; the comment, the blank line and the nonsense do not.
    for (const std::string& text : {body, body + "\n", body + "\n\n"})
    {
        MemoryLoader loader;
        loader.files["cart.phy"] = text;
        PhyObj p;
        p.load(&loader, phy("cart.phy"));
        const std::vector<PhyObj::GeomType> expected = {PhyObj::GEOM_CUBE, PhyObj::GEOM_SPHERE,
                                                        PhyObj::GEOM_CAPSULE};
        EXPECT_EQ(expected, types(p));
        // The capsule is the last line, so its eight values show that nothing is lost when the
        // text stops without a line feed.
        EXPECT_EQ(8u, args(p, 2).size());
        EXPECT_FLOAT_EQ(1.5708f, args(p, 2)[5]);
    }
}

TEST(PhyObjTest, CarriageReturnLineFeedReadsLikeLineFeed)
{
    const std::string lf = "cube \"a\" 1 2 3 0 0 0 0 0 0\nsphere \"b\" 4 0 0 0\n";
    std::string crlf;
    for (char ch : lf)
    {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    MemoryLoader loader;
    loader.files["lf.phy"] = lf;
    loader.files["crlf.phy"] = crlf;
    PhyObj a, b;
    a.load(&loader, phy("lf.phy"));
    b.load(&loader, phy("crlf.phy"));
    // Fixing the count first keeps two empty results from passing as equal.
    ASSERT_EQ(2, b.getNumGeoms());
    EXPECT_EQ(types(a), types(b));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(args(a, i), args(b, i));
}

TEST(PhyObjTest, MissingOrEmptyFileAddsNothing)
{
    MemoryLoader loader;
    loader.files["empty.phy"] = "";
    loader.files["blank.phy"] = "\n\n  \n# only a comment\n";
    for (const char* name : {"missing.phy", "empty.phy", "blank.phy"})
    {
        PhyObj p;
        p.load(&loader, phy(name));
        EXPECT_EQ(0, p.getNumGeoms()) << name;
        EXPECT_TRUE(p.getGeom(0).isNull()) << name;
    }
    // The reader asks for the short name it was given.
    EXPECT_EQ("missing.phy", loader.asked[0]);
    PhyObj p;
    // With no loader at all, load leaves the object empty.
    p.load(nullptr, phy("missing.phy"));
    EXPECT_EQ(0, p.getNumGeoms());
}

TEST(PhyObjTest, SecondLoadAppends)
{
    MemoryLoader loader;
    loader.files["a.phy"] = "sphere \"a\" 1 0 0 0\ncube \"b\" 1 1 1 0 0 0 0 0 0";
    PhyObj p;
    p.load(&loader, phy("a.phy"));
    p.load(&loader, phy("a.phy"));
    const std::vector<PhyObj::GeomType> expected = {PhyObj::GEOM_SPHERE, PhyObj::GEOM_CUBE,
                                                    PhyObj::GEOM_SPHERE, PhyObj::GEOM_CUBE};
    EXPECT_EQ(expected, types(p));
    // Each line gets its own vector.
    EXPECT_NE(p.getGeom(0)->getArgs().get(), p.getGeom(2)->getArgs().get());
}

TEST(PhyObjTest, GeomSharesItsVector)
{
    refptr<std::vector<float> > v(new std::vector<float>{1, 2, 3, 4});
    PhyObj::Geom g(PhyObj::GEOM_SPHERE, v);
    EXPECT_EQ(v.get(), g.getArgs().get());
    // One reference is held by v and one by g.
    EXPECT_EQ(2, *v.refCount());
    PhyObj::Geom none;
    EXPECT_EQ(PhyObj::GEOM_NONE, none.getType());
    EXPECT_TRUE(none.getArgs().isNull());
}

TEST(PhyObjTest, TrimUsesItsOwnWhiteSpace)
{
    EXPECT_EQ("a b", trim(" \t\r\n\fa b\f\n\r\t "));
    EXPECT_EQ("", trim(" \t\r\n\f"));
    EXPECT_EQ("", trim(""));
    // The vertical tab is not in trim's set, so stripping stops there and only the outer spaces
    // go.
    EXPECT_EQ("\va\v", trim(" \va\v "));
}
