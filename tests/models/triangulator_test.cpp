#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "models/FaceTriangulator.h"

namespace
{

struct P2
{
    double x, y;
};

// A face drawn in a plane of its own: 2D outline points placed at
// origin + x * e1 + y * e2 in space.
struct Face
{
    std::vector<P2> outline;
    float origin[3] = {0, 0, 0};
    float e1[3] = {1, 0, 0};
    float e2[3] = {0, 1, 0};
    std::vector<float> xyz;

    std::vector<const float*> corners()
    {
        xyz.clear();
        for (const P2& p : outline)
            for (int k = 0; k < 3; ++k)
                xyz.push_back(static_cast<float>(origin[k] + p.x * e1[k] + p.y * e2[k]));
        std::vector<const float*> c;
        for (std::size_t i = 0; i < outline.size(); ++i)
            c.push_back(&xyz[3 * i]);
        return c;
    }
};

double cross(const P2& a, const P2& b, const P2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double signedArea(const std::vector<P2>& poly)
{
    double a = 0;
    for (std::size_t i = 0; i < poly.size(); ++i)
    {
        const P2& p = poly[i];
        const P2& q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

bool insidePolygon(const std::vector<P2>& poly, const P2& p)
{
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    {
        const P2& a = poly[i];
        const P2& b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

bool insideTriangle(const P2& a, const P2& b, const P2& c, const P2& p)
{
    const double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// The triangles, in the face's own 2D coordinates, cover exactly its
// outline: each wound as the outline is, their areas add up to its area,
// and every point of a fine grid lies in as many triangles as in the outline
// (0 or 1).
void expectExactCover(const std::vector<P2>& outline, const std::vector<std::size_t>& triangles)
{
    ASSERT_EQ(0u, triangles.size() % 3);
    ASSERT_FALSE(triangles.empty());
    const double area = signedArea(outline);
    double sum = 0;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const P2& p : outline)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    for (std::size_t t = 0; t < triangles.size(); t += 3)
    {
        for (int k = 0; k < 3; ++k)
            ASSERT_LT(triangles[t + k], outline.size());
        const double a = cross(outline[triangles[t]], outline[triangles[t + 1]], outline[triangles[t + 2]]) / 2;
        EXPECT_GT(a * area, 0) << "triangle " << t / 3 << " is wound against the face";
        sum += a;
    }
    EXPECT_NEAR(area, sum, std::fabs(area) * 1e-9);
    // Steps that are no simple fraction of the outline's size keep the
    // samples off its edges.
    const int steps = 97;
    int wrong = 0;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j)
        {
            const P2 p = {minX + (maxX - minX) * (i + 0.4142) / steps, minY + (maxY - minY) * (j + 0.2718) / steps};
            int in = 0;
            for (std::size_t t = 0; t < triangles.size(); t += 3)
                in += insideTriangle(outline[triangles[t]], outline[triangles[t + 1]], outline[triangles[t + 2]], p);
            wrong += in != (insidePolygon(outline, p) ? 1 : 0);
        }
    EXPECT_EQ(0, wrong) << "grid points covered wrongly";
}

std::vector<P2> reversedOutline(std::vector<P2> p)
{
    return std::vector<P2>(p.rbegin(), p.rend());
}

const std::vector<P2> kU = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};

// A comb of the given number of teeth, each 1 wide, 10 high, 1 apart.
std::vector<P2> comb(int teeth)
{
    std::vector<P2> p = {{0, -2}, {2.0 * teeth - 1, -2}};
    for (int t = teeth - 1; t >= 0; --t)
    {
        p.push_back(P2{2.0 * t + 1, 10});
        p.push_back(P2{2.0 * t, 10});
        if (t > 0)
        {
            p.push_back(P2{2.0 * t, 0});
            p.push_back(P2{2.0 * t - 1, 0});
        }
    }
    return p;
}

std::vector<P2> star(int spikes, double inner, double outer)
{
    std::vector<P2> p;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 2 * spikes; ++i)
    {
        const double r = i % 2 ? inner : outer;
        const double a = pi * i / spikes;
        p.push_back(P2{r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// A ring drawn as one face: around the outer circle, along a cut to the
// inner one, around it the other way and back along the cut.
std::vector<P2> ring(int outerCorners, int innerCorners, double outer, double inner)
{
    const double pi = std::acos(-1.0);
    std::vector<P2> p;
    for (int i = 0; i <= outerCorners; ++i)
        p.push_back(P2{outer * std::cos(2 * pi * i / outerCorners), outer * std::sin(2 * pi * i / outerCorners)});
    for (int i = innerCorners; i >= 0; --i)
        p.push_back(P2{inner * std::cos(2 * pi * i / innerCorners), inner * std::sin(2 * pi * i / innerCorners)});
    // The cut's corners as floats give them, so that both walks meet.
    for (P2& q : p)
        q = P2{static_cast<float>(q.x), static_cast<float>(q.y)};
    return p;
}

} // namespace

TEST(FaceTriangulatorTest, ConcaveFacesAreCoveredExactly)
{
    std::vector<P2> uWithStraightCorners = {{0, 0},  {15, 0},  {30, 0},  {30, 30}, {20, 30}, {20, 20},
                                            {20, 10}, {15, 10}, {10, 10}, {10, 30}, {5, 30},  {0, 30}};
    std::vector<P2> uWithRepeats = {{0, 0}, {30, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10},
                                    {10, 10}, {10, 30}, {0, 30}, {0, 0}};
    std::vector<P2> spiral;
    for (int i = 0; i <= 40; ++i)
    {
        const double a = i * 0.35, r = 10 + 2.0 * i;
        spiral.push_back(P2{r * std::cos(a), r * std::sin(a)});
    }
    for (int i = 40; i >= 0; --i)
    {
        const double a = i * 0.35, r = 8 + 2.0 * i;
        spiral.push_back(P2{r * std::cos(a), r * std::sin(a)});
    }
    struct Case
    {
        std::string what;
        std::vector<P2> outline;
        float origin[3];
        float e1[3];
        float e2[3];
    } cases[] = {
        {"U", kU, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"U wound clockwise", reversedOutline(kU), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"U tilted, facing mostly along x", kU, {0, 0, 0}, {0, 1, 0.2f}, {0.3f, 0, 1}},
        {"U tilted, facing mostly along -y", kU, {0, 0, 0}, {1, -0.2f, 0}, {0.25f, 0.1f, 1}},
        {"U far from the origin", kU, {1000, -2000, 500}, {1, 0, 0}, {0, 0, 1}},
        {"U with corners on straight stretches", uWithStraightCorners, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"U with repeated corners", uWithRepeats, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"star", star(5, 4, 10), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"comb of 300 teeth", comb(300), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"spiral", spiral, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"four corners, one turning in", {{0, 0}, {10, 0}, {3, 3}, {0, 10}}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"square with a square hole, cut to it",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}},
         {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"ring, cut to its hole", ring(32, 16, 10, 6), {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {"a hole touching the outline in a corner", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {1, 3}, {3, 1}},
         {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    FaceTriangulator triangulator;
    std::vector<std::size_t> triangles;
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Face face;
        face.outline = c.outline;
        for (int k = 0; k < 3; ++k)
        {
            face.origin[k] = c.origin[k];
            face.e1[k] = c.e1[k];
            face.e2[k] = c.e2[k];
        }
        ASSERT_EQ(FaceTriangulator::Triangulated, triangulator.split(face.corners(), triangles));
        expectExactCover(c.outline, triangles);
    }
}

TEST(FaceTriangulatorTest, FacesDrawnWhole)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<P2> bigComb = comb(600); // more corners than are clipped
    ASSERT_GT(bigComb.size(), FaceTriangulator::kMaxCorners);
    std::vector<P2> bigParabola; // exact in floats
    for (int x = -2000; x <= 2000; ++x)
        bigParabola.push_back(P2{static_cast<double>(x), static_cast<double>(x) * x});
    struct Case
    {
        std::string what;
        std::vector<P2> outline;
        FaceTriangulator::Result result;
    } cases[] = {
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}, FaceTriangulator::Convex},
        {"convex pentagon", {{0, 0}, {10, 0}, {14, 8}, {5, 14}, {-4, 8}}, FaceTriangulator::Convex},
        {"convex pentagon wound clockwise", reversedOutline({{0, 0}, {10, 0}, {14, 8}, {5, 14}, {-4, 8}}),
         FaceTriangulator::Convex},
        {"square with corners on its sides and repeated",
         {{0, 0}, {5, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, FaceTriangulator::Convex},
        {"convex, more corners than concave faces may have", bigParabola, FaceTriangulator::Convex},
        {"square whose sides wobble by a rounding",
         {{0, 0}, {0.333333f, 0.0000001f}, {0.666667f, -0.0000001f}, {1, 0}, {1, 1}, {0, 1}}, FaceTriangulator::Convex},
        {"all corners on one line", {{0, 0}, {10, 10}, {5, 5}, {20, 20}, {-3, -3}}, FaceTriangulator::Unsplittable},
        {"all corners in one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, FaceTriangulator::Unsplittable},
        {"self-crossing, with a corner turning in",
         {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {30, 70}}, FaceTriangulator::Unsplittable},
        {"two squares meeting in one corner (clipped conservatively)",
         {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}}, FaceTriangulator::Unsplittable},
        {"passing through a corner to wind the other way round",
         {{0, 0}, {10, 0}, {10, 10}, {10, 15}, {15, 15}, {15, 10}, {10, 10}, {0, 10}}, FaceTriangulator::Unsplittable},
        {"coming back to a corner to wind over itself",
         {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}, {3, 1}, {1, 3}},
         FaceTriangulator::Unsplittable},
        {"a bridge partly over another edge",
         {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 5}, {5, 5}, {0, 5}},
         FaceTriangulator::Unsplittable},
        {"a corner touching another side",
         {{0, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 0}, {5, 20}, {0, 20}}, FaceTriangulator::Unsplittable},
        {"a spike folding back on itself",
         {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {5, 30}, {5, 35}, {5, 25}, {0, 30}},
         FaceTriangulator::Unsplittable},
        {"concave, too many corners", bigComb, FaceTriangulator::Unsplittable},
    };
    FaceTriangulator triangulator;
    std::vector<std::size_t> triangles = {1, 2, 3};
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Face face;
        face.outline = c.outline;
        EXPECT_EQ(c.result, triangulator.split(face.corners(), triangles));
        EXPECT_TRUE(triangles.empty());
    }

    // A coordinate that is not finite, anywhere in a concave face.
    for (float bad : {nan, inf, -inf})
        for (int k = 0; k < 3; ++k)
        {
            Face face;
            face.outline = kU;
            std::vector<const float*> corners = face.corners();
            face.xyz[3 * 4 + k] = bad;
            EXPECT_EQ(FaceTriangulator::Unsplittable, triangulator.split(corners, triangles)) << bad << " at " << k;
            EXPECT_TRUE(triangles.empty());
        }
}

TEST(FaceTriangulatorTest, RandomOutlines)
{
    // Star-shaped outlines (corners at increasing angles round one point)
    // never cross themselves, so each is split or is convex. Outlines of
    // random corners mostly cross themselves; those split must be covered
    // exactly all the same. Small integer coordinates make corners meet
    // and line up often.
    std::mt19937 gen(20261231);
    FaceTriangulator triangulator;
    std::vector<std::size_t> triangles;
    int split = 0;
    for (int round = 0; round < 400; ++round)
    {
        const bool starShaped = round % 2 == 0;
        const int n = 4 + static_cast<int>(gen() % 30);
        std::vector<P2> outline;
        for (int i = 0; i < n; ++i)
        {
            if (starShaped)
            {
                const double a = 2 * std::acos(-1.0) * (i + 0.5) / n;
                const double r = 2 + static_cast<double>(gen() % 9);
                outline.push_back(P2{std::round(r * std::cos(a) * 4), std::round(r * std::sin(a) * 4)});
            }
            else
            {
                outline.push_back(P2{static_cast<double>(gen() % 12), static_cast<double>(gen() % 12)});
            }
        }
        SCOPED_TRACE(round);
        Face face;
        face.outline = outline;
        const FaceTriangulator::Result result = triangulator.split(face.corners(), triangles);
        if (starShaped)
        {
            EXPECT_NE(FaceTriangulator::Unsplittable, result);
        }
        if (result == FaceTriangulator::Triangulated)
        {
            ++split;
            expectExactCover(outline, triangles);
        }
    }
    EXPECT_LT(100, split);
}
