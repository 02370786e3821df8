/*
 * Exercises the counted byte buffer and the loader interface through a loader that keeps its files
 * in memory. A path goes through getSize(), whose answer decides what load() returns, and the
 * resulting Buffer is then copied, assigned or dropped. The tests read the shared count through
 * refcount to see how many holders a block has at each point.
 */
#include "foundation/FileLoader.h"
#include "foundation/TextureLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{

// A loader over an in-memory set of files, to exercise the interface the way
// readers use it.
class MapLoader : public FileLoader
{
public:
    std::map<std::string, std::string> files;

    int getSize(const Path& path) override
    {
        // An empty path answers -1 and an unknown one -2; shortPath plays no part, so a path with
        // only a short name counts as empty.
        if (path.fullPath.empty())
            return -1;
        auto it = files.find(path.fullPath);
        return it == files.end() ? -2 : static_cast<int>(it->second.size());
    }

    Buffer load(const Path& path) override
    {
        int size = getSize(path);
        // A missing file and an empty one both give a buffer of size 0; only getSize() tells them
        // apart.
        if (size <= 0)
            return Buffer(0);
        Buffer b(size);
        // getSize() has found the key, so operator[] cannot insert an empty entry here.
        std::memcpy(b.data, files[path.fullPath].data(), static_cast<size_t>(size));
        return b;
    }
};

TEST(PathTest, ConstructorsKeepBothNames)
{
    FileLoader::Path empty;
    EXPECT_TRUE(empty.fullPath.empty());
    EXPECT_TRUE(empty.shortPath.empty());
    FileLoader::Path p("dir/a.obj", "a.obj");
    EXPECT_EQ("dir/a.obj", p.fullPath);
    EXPECT_EQ("a.obj", p.shortPath);
}

TEST(BufferTest, SizesAndCounts)
{
    FileLoader::Buffer def;
    EXPECT_EQ(1, def.size);
    EXPECT_EQ(1, *def.refcount);
    ASSERT_NE(nullptr, def.data);

    FileLoader::Buffer empty(0);
    EXPECT_EQ(0, empty.size);
    EXPECT_EQ(1, *empty.refcount);
    EXPECT_NE(nullptr, empty.data);

    FileLoader::Buffer five(5);
    EXPECT_EQ(5, five.size);
}

TEST(BufferTest, CopiesShareBytesAndOutliveEachOther)
{
    FileLoader::Buffer* a = new FileLoader::Buffer(3);
    std::memcpy(a->data, "xyz", 3);
    FileLoader::Buffer b(*a);
    EXPECT_EQ(a->data, b.data);
    EXPECT_EQ(2, *b.refcount);
    // The block must survive its first owner: the count drops from 2 to 1.
    delete a;
    EXPECT_EQ(1, *b.refcount);
    EXPECT_EQ(0, std::memcmp(b.data, "xyz", 3));
}

TEST(BufferTest, AssignmentReleasesTheOldBlock)
{
    MapLoader loader;
    loader.files["f"] = "hello";
    FileLoader::Buffer holder(4);
    FileLoader::Buffer other(holder);
    EXPECT_EQ(2, *holder.refcount);

    // The temporary is gone when the statement ends, so holder is the only one counted on the new
    // block and other the only one left on the old: its count falls from 2 to 1.
    holder = loader.load(FileLoader::Path("f", ""));
    EXPECT_EQ(1, *holder.refcount);
    EXPECT_EQ(5, holder.size);
    EXPECT_EQ(1, *other.refcount);

    // Assigning a buffer that shares the same count changes nothing.
    FileLoader::Buffer same(holder);
    holder = same;
    EXPECT_EQ(2, *holder.refcount);
    holder = holder;
    EXPECT_EQ(2, *holder.refcount);
}

TEST(BufferTest, LoaderResults)
{
    MapLoader loader;
    loader.files["zero"] = "";
    loader.files["text"] = std::string("ab", 2);
    // size is what getSize() answers, loaded the size of the buffer that load() returns.
    struct Case
    {
        FileLoader::Path path;
        int size;
        int loaded;
    } cases[] = {
        {FileLoader::Path("", "text"), -1, 0},
        {FileLoader::Path("missing", ""), -2, 0},
        {FileLoader::Path("zero", ""), 0, 0},
        {FileLoader::Path("text", ""), 2, 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.size, loader.getSize(c.path)) << c.path.fullPath;
        FileLoader::Buffer b = loader.load(c.path);
        EXPECT_EQ(c.loaded, b.size) << c.path.fullPath;
        EXPECT_EQ(1, *b.refcount);
    }
    // No terminating zero: a reader must use the size.
    FileLoader::Buffer b = loader.load(FileLoader::Path("text", ""));
    EXPECT_EQ("ab", std::string(b.data, static_cast<size_t>(b.size)));
}

// Deleting a loader through the interface runs the derived destructor.
struct CountingLoader : MapLoader
{
    static int destroyed;
    ~CountingLoader() override { ++destroyed; }
};
int CountingLoader::destroyed = 0;

TEST(BufferTest, LoaderDeletedThroughInterface)
{
    FileLoader* l = new CountingLoader;
    delete l;
    EXPECT_EQ(1, CountingLoader::destroyed);
}

} // namespace
