#include "foundation/refptr.h"

#include <gtest/gtest.h>

// These tests read a shared count right after a second holder released it.
// Once the release is inlined into the test, GCC 12 at -O3 cannot tell that
// the count outlives it and reports the read as a use after free.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace
{

// Counts live instances and deletions so every test can see exactly when
// (and how often) an object is freed.
struct Tracked
{
    static int live;
    static int deleted;
    int value;
    explicit Tracked(int v = 0) : value(v) { ++live; }
    ~Tracked()
    {
        --live;
        ++deleted;
    }
};
int Tracked::live = 0;
int Tracked::deleted = 0;

class RefptrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tracked::live = 0;
        Tracked::deleted = 0;
    }
    void TearDown() override { EXPECT_EQ(0, Tracked::live); }
};

TEST_F(RefptrTest, DefaultCopiesHoldNothing)
{
    refptr<Tracked> a;
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(nullptr, a.refCount());
    {
        refptr<Tracked> b(a);
        refptr<Tracked> c;
        c = b;
        EXPECT_TRUE(b.isNull());
        EXPECT_TRUE(c.isNull());
        EXPECT_EQ(nullptr, b.refCount());
        EXPECT_EQ(nullptr, c.refCount());
    }
    EXPECT_EQ(0, Tracked::deleted);
}

TEST_F(RefptrTest, NullPointerStillGetsACount)
{
    refptr<Tracked> a(static_cast<Tracked*>(nullptr));
    EXPECT_TRUE(a.isNull());
    ASSERT_NE(nullptr, a.refCount());
    EXPECT_EQ(1, *a.refCount());
    {
        refptr<Tracked> b(a);
        EXPECT_EQ(2, *a.refCount());
        EXPECT_EQ(a.refCount(), b.refCount());
        EXPECT_TRUE(b.isNull());
    }
    EXPECT_EQ(1, *a.refCount());
    EXPECT_EQ(0, Tracked::deleted);

    refptr<Tracked> c;
    c = static_cast<Tracked*>(nullptr);
    ASSERT_NE(nullptr, c.refCount());
    EXPECT_EQ(1, *c.refCount());
}

TEST_F(RefptrTest, LastReleaseDeletesExactlyOnce)
{
    refptr<Tracked>* first = new refptr<Tracked>(new Tracked(7));
    refptr<Tracked> second(*first);
    EXPECT_EQ(2, *second.refCount());
    delete first;
    EXPECT_EQ(0, Tracked::deleted);
    EXPECT_EQ(1, *second.refCount());
    EXPECT_EQ(7, second->value);
    EXPECT_EQ(7, (*second).value);
    second = refptr<Tracked>();
    EXPECT_EQ(1, Tracked::deleted);
    EXPECT_TRUE(second.isNull());
}

TEST_F(RefptrTest, SelfAndSharedAssignmentChangeNothing)
{
    refptr<Tracked> a(new Tracked(1));
    refptr<Tracked> b(a);
    const int* count = a.refCount();

    refptr<Tracked>& alias = a;
    a = alias;
    EXPECT_EQ(count, a.refCount());
    EXPECT_EQ(2, *count);

    a = b;
    b = a;
    EXPECT_EQ(2, *count);
    EXPECT_EQ(0, Tracked::deleted);
    EXPECT_EQ(1, a->value);
}

TEST_F(RefptrTest, RawAssignmentReleasesTheOldObjectFirst)
{
    // Last holder: the old object goes before the new one is taken over.
    refptr<Tracked> a(new Tracked(1));
    Tracked* fresh = new Tracked(2);
    a = fresh;
    EXPECT_EQ(1, Tracked::deleted);
    EXPECT_EQ(fresh, a.get());
    EXPECT_EQ(1, *a.refCount());

    // One of two holders: the other keeps the old object alone.
    refptr<Tracked> b(a);
    b = new Tracked(3);
    EXPECT_EQ(1, Tracked::deleted);
    EXPECT_EQ(1, *a.refCount());
    EXPECT_EQ(1, *b.refCount());
    EXPECT_EQ(2, a->value);
    EXPECT_EQ(3, b->value);
}

TEST_F(RefptrTest, AssignmentBetweenDifferentObjects)
{
    refptr<Tracked> a(new Tracked(1));
    refptr<Tracked> b(new Tracked(2));
    a = b;
    EXPECT_EQ(1, Tracked::deleted);
    EXPECT_EQ(2, *a.refCount());
    EXPECT_EQ(2, a->value);
    a = refptr<Tracked>();
    EXPECT_EQ(1, *b.refCount());
    EXPECT_EQ(1, Tracked::deleted);
}

} // namespace
