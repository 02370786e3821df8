// The exact vertices the 2D primitives emit, read back in GL feedback mode.

#include "OverlayTest.h"

#include <cmath>
#include <limits>

#include "engine/EngineArc.h"
#include "objects/GLCapture.h"

namespace
{

using glcapture::Capture;
using glcapture::Vertex;

// Accepted error of a captured coordinate. quadCorners and cornerAt also use it to decide that two
// points are the same, so it has to stay far below the side lengths of the shapes tested.
const float kTol = 0.05f;

// The vertices of a line strip: the first of every segment, then the last.
std::vector<Vertex> strip(const Capture& c)
{
    // The capture holds two vertices per segment, so 40 segments come in as 80 vertices and leave
    // as 40 starts plus the last end, 41 in all. Where one segment ends and the next starts is
    // taken to be the same point; it is not compared here.
    std::vector<Vertex> v;
    // Written as i + 1 < size, since size() - 1 would wrap around for an empty capture.
    for (size_t i = 0; i + 1 < c.vertices.size(); i += 2)
        v.push_back(c.vertices[i]);
    if (!c.vertices.empty())
        v.push_back(c.vertices.back());
    return v;
}

// The result lies between -pi and pi, so angles can be compared by size only on an arc that does
// not cross the negative x axis.
double angleOf(const Vertex& v, float cx, float cy)
{
    return std::atan2(v.y - cy, v.x - cx);
}

// Compares three counts: what plan() announces, the segments drawn, and the strip's vertices, one
// more than its segments.
TEST_F(OverlayTest, ArcVertexCounts)
{
    struct Case
    {
        float a1, a2;
        int segments;
    };
    // The counts fit 158 segments to a full turn, rounded up, with one as the minimum: 90 degrees
    // gives 39.5 and so 40, 2 degrees gives 0.88 and so 1, and equal angles still give 1.
    // Direction and sign of the angles make no difference.
    const Case cases[] = {{0, 360, 158}, {0, 90, 40}, {90, 0, 40}, {0, 2, 1}, {30, 30, 1},
                          {0, 720, 316}, {-45, 45, 40}};
    for (const Case& c : cases)
    {
        ArcVertices arc;
        ASSERT_TRUE(arc.plan(c.a1, c.a2));
        EXPECT_EQ(c.segments, arc.segments()) << c.a1 << ".." << c.a2;
        Capture cap = glcapture::capture([&] { engine->drawArc(1, 1, 1, 0, 0, 500, c.a1, c.a2); });
        EXPECT_EQ(c.segments, cap.primitives) << c.a1 << ".." << c.a2;
        EXPECT_EQ(static_cast<size_t>(c.segments + 1), strip(cap).size());
    }
}

TEST_F(OverlayTest, FullCircleClosesAndQuarterRunsClockwiseBackwards)
{
    Capture full = glcapture::capture([&] { engine->drawArc(1, 1, 1, 100, 50, 500, 0, 360); });
    std::vector<Vertex> v = strip(full);
    // 158 segments have 159 vertices, the last one repeating the first. The assertion also keeps
    // front() and back() off an empty vector.
    ASSERT_EQ(159u, v.size());
    EXPECT_NEAR(600, v.front().x, kTol);
    EXPECT_NEAR(50, v.front().y, kTol);
    EXPECT_NEAR(600, v.back().x, kTol);
    EXPECT_NEAR(50, v.back().y, kTol);
    // Distance from the centre (100, 50), so a circle drawn around the origin would fail here.
    for (const Vertex& p : v)
        EXPECT_NEAR(500, std::hypot(p.x - 100, p.y - 50), kTol);

    // 90 down to 0: from the top of the circle clockwise to its right.
    Capture quarter = glcapture::capture([&] { engine->drawArc(1, 1, 1, 0, 0, 500, 90, 0); });
    v = strip(quarter);
    ASSERT_EQ(41u, v.size());
    EXPECT_NEAR(0, v.front().x, kTol);
    EXPECT_NEAR(500, v.front().y, kTol);
    EXPECT_NEAR(500, v.back().x, kTol);
    EXPECT_NEAR(0, v.back().y, kTol);
    // Strictly falling angles show both the clockwise direction and that no vertex is repeated.
    // The arc stays between 90 and 0 degrees, where angleOf has no jump.
    for (size_t i = 1; i < v.size(); ++i)
        EXPECT_LT(angleOf(v[i], 0, 0), angleOf(v[i - 1], 0, 0)) << i;

    // Equal angles: two equal vertices.
    Capture same = glcapture::capture([&] { engine->drawArc(1, 1, 1, 0, 0, 500, 30, 30); });
    v = strip(same);
    ASSERT_EQ(2u, v.size());
    EXPECT_NEAR(v[0].x, v[1].x, 1e-3);
    EXPECT_NEAR(v[0].y, v[1].y, 1e-3);
    // 500 * cos(30) = 433.0127, so the single point is on the arc and not merely equal to its
    // twin.
    EXPECT_NEAR(433.0127, v[0].x, kTol);
}

TEST_F(OverlayTest, FillArcIsAFanFromTheCentre)
{
    Capture c = glcapture::capture([&] { engine->fillArc(1, 1, 1, 10, 20, 400, 0, 90); });
    // 42 vertices make 40 triangles, each with the centre.
    ASSERT_EQ(40, c.primitives);
    // Three vertices per triangle, 40 * 3 = 120; the loop below indexes up to 3 * 39 + 2 = 119 and
    // relies on this.
    ASSERT_EQ(120u, c.vertices.size());
    for (int t = 0; t < 40; ++t)
    {
        const Vertex* tri = &c.vertices[3 * t];
        // The place of the centre within a returned triangle is not assumed, so it is counted. The
        // other two vertices must lie on the rim, 400 away, which is too far to be mistaken for
        // the centre.
        int centres = 0;
        for (int k = 0; k < 3; ++k)
        {
            if (std::fabs(tri[k].x - 10) < kTol && std::fabs(tri[k].y - 20) < kTol)
                ++centres;
            else
                EXPECT_NEAR(400, std::hypot(tri[k].x - 10, tri[k].y - 20), kTol);
        }
        EXPECT_EQ(1, centres) << "triangle " << t;
    }
}

TEST_F(OverlayTest, ArcsWithRunawayAnglesDrawNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Besides NaN and infinity there are finite angles with far too many segments: 1e9 degrees
    // would need about 439 million. In the last pair both angles are finite, but their difference,
    // 6e38, overflows a float to infinity.
    const float cases[][2] = {{0, nan}, {nan, 0}, {0, inf}, {-inf, 0}, {0, 1e30f},
                              {0, 1e9f}, {-3e38f, 3e38f}};
    for (const auto& c : cases)
    {
        // Both calls share one capture, so a count of zero clears the outline and the filled arc
        // together.
        Capture cap = glcapture::capture([&] {
            engine->drawArc(1, 1, 1, 0, 0, 100, c[0], c[1]);
            engine->fillArc(1, 1, 1, 0, 0, 100, c[0], c[1]);
        });
        EXPECT_EQ(0, cap.primitives) << c[0] << ".." << c[1];
    }
    // The largest arc that is still drawn: just under the segment limit.
    float turns = (ArcVertices::kMaxSegments - 2) / 158.0f * 360.0f;
    ArcVertices arc;
    // The variable holds degrees: the span that needs kMaxSegments - 2 segments at 158 to the
    // circle. The two left over absorb rounding up and float error.
    EXPECT_TRUE(arc.plan(0, turns));
    // One percent more has to exceed those two spare segments, which holds for any limit above
    // 202; the 720 degree arc above already draws 316.
    EXPECT_FALSE(arc.plan(0, turns * 1.01f));
}

struct XY
{
    float x, y;
};

// Compares position by position, so order counts. The assertion on the size leaves only this
// helper, not the calling test, and keeps the loop within both vectors.
void expectVertices(const std::vector<Vertex>& got, const std::vector<XY>& want,
                    const char* what)
{
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_NEAR(want[i].x, got[i].x, kTol) << what << " vertex " << i;
        EXPECT_NEAR(want[i].y, got[i].y, kTol) << what << " vertex " << i;
    }
}

// GL hands a quad back as two triangles: its corners are the distinct
// vertices of those, each with its texture coordinates.
std::vector<Vertex> quadCorners(const Capture& c)
{
    // A quad arrives as six vertices, two of them repeated along the shared diagonal, and leaves
    // as four. The order is that of first appearance and depends on how GL splits the quad, so
    // callers look corners up with cornerAt instead of by index.
    std::vector<Vertex> corners;
    for (const Vertex& v : c.vertices)
    {
        bool seen = false;
        for (const Vertex& k : corners)
            seen = seen || (std::fabs(k.x - v.x) < kTol && std::fabs(k.y - v.y) < kTol);
        if (!seen)
            corners.push_back(v);
    }
    return corners;
}

// The corner at (x, y), or a failure.
const Vertex* cornerAt(const std::vector<Vertex>& corners, float x, float y)
{
    // The pointer refers into the caller's vector and is valid only as long as that vector is
    // unchanged.
    for (const Vertex& k : corners)
        if (std::fabs(k.x - x) < kTol && std::fabs(k.y - y) < kTol)
            return &k;
    // The failure is recorded without ending the test, so a caller that reads the result has to
    // check for null first.
    ADD_FAILURE() << "no corner at " << x << ", " << y;
    return nullptr;
}

TEST_F(OverlayTest, RectanglesTurnAboutTheirCentre)
{
    Capture fill = glcapture::capture([&] { engine->fillRect(1, 1, 1, 20, 10, 100, 50, 0); });
    std::vector<Vertex> corners = quadCorners(fill);
    EXPECT_EQ(4u, corners.size());
    // The return value is dropped because cornerAt reports a missing corner itself. Together with
    // the count of four this leaves no room for an extra corner.
    for (XY p : std::vector<XY>{{90, 45}, {110, 45}, {110, 55}, {90, 55}})
        cornerAt(corners, p.x, p.y);

    // A quarter turn counter-clockwise: 10 wide and 20 high.
    fill = glcapture::capture([&] { engine->fillRect(1, 1, 1, 20, 10, 100, 50, 90); });
    corners = quadCorners(fill);
    EXPECT_EQ(4u, corners.size());
    // A quarter turn maps an offset (x, y) to (-y, x): the corner (-10, -5) becomes (5, -10),
    // which about the centre (100, 50) is (105, 40).
    for (XY p : std::vector<XY>{{105, 40}, {105, 60}, {95, 60}, {95, 40}})
        cornerAt(corners, p.x, p.y);

    // The outline keeps its order: from the turned bottom-left corner
    // (-w/2, -h/2) counter-clockwise, closed.
    Capture outline = glcapture::capture([&] { engine->drawRect(1, 1, 1, 20, 10, 100, 50, 90); });
    EXPECT_EQ(4, outline.primitives);
    std::vector<Vertex> starts;
    // Takes the start of each segment without the final end, unlike strip(), so that the closing
    // vertex can be checked by itself below.
    for (size_t i = 0; i < outline.vertices.size(); i += 2)
        starts.push_back(outline.vertices[i]);
    expectVertices(starts, {{105, 40}, {105, 60}, {95, 60}, {95, 40}}, "drawRect 90");
    expectVertices({outline.vertices.back()}, {{105, 40}}, "drawRect closes");
}

TEST_F(OverlayTest, ImageTextureCoordinatesAndLinesAndPoints)
{
    // Turned a quarter: texture (0, 0) goes from the bottom-left corner to
    // the bottom-right one.
    struct Case
    {
        float rotation;
        XY at[4]; // where texture (0,0), (1,0), (1,1), (0,1) land
    };
    // In the second row the corner (-20, -10) turns into (10, -20), and around (-100, 200) that is
    // (-90, 180).
    const Case cases[] = {
        {0, {{-120, 190}, {-80, 190}, {-80, 210}, {-120, 210}}},
        {90, {{-90, 180}, {-90, 220}, {-110, 220}, {-110, 180}}},
    };
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Case& c : cases)
    {
        Capture img = glcapture::capture(
            [&] { engine->drawImage(40, 20, -100, 200, 0, c.rotation); }, true);
        std::vector<Vertex> corners = quadCorners(img);
        EXPECT_EQ(4u, corners.size());
        for (int k = 0; k < 4; ++k)
        {
            // The corner is found by its position, then its texture coordinates are compared with
            // entry k of st, so a mirrored image fails even though its outline is right.
            const Vertex* v = cornerAt(corners, c.at[k].x, c.at[k].y);
            if (v == nullptr)
                continue;
            EXPECT_NEAR(st[k][0], v->s, 1e-4) << c.rotation << " corner " << k;
            EXPECT_NEAR(st[k][1], v->t, 1e-4) << c.rotation << " corner " << k;
        }
    }

    Capture line = glcapture::capture([&] { engine->drawLine(1, 0, 0, -5, 6, 300, -70, 3); });
    ASSERT_EQ(1, line.primitives);
    // The ends come back in the order in which they were passed.
    expectVertices(line.vertices, {{-5, 6}, {300, -70}}, "line");

    Capture point = glcapture::capture([&] { engine->drawPoint(4, 1, 1, 1, 7, 8, 9); });
    ASSERT_EQ(1, point.primitives);
    EXPECT_NEAR(7, point.vertices[0].x, kTol);
    EXPECT_NEAR(8, point.vertices[0].y, kTol);
    EXPECT_NEAR(9, point.vertices[0].z, kTol);
}

} // namespace
