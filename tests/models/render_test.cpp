/*
 * Compiles small models to display lists through WFObj::render and checks the outcome from two
 * sides: the GL calls logged while compiling, and the primitives or pixels GL made of them. A test
 * hands model text to the fixture, which reads it, empties the log and renders, so the log holds
 * the last compilation only. One model unit is one pixel, which lets coordinates in the model text
 * be compared with window coordinates. Lighting and drawing state is set between a push and a pop
 * of the attributes, as the context would otherwise carry it onwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ModelTestSupport.h"
#include "models/WFObj.h"
#include "support/GLWindowTest.h"
#include "support/TestSupport.h"

using namespace modeltest;

namespace
{
class RenderTest : public GLWindowTest
{
protected:
    // The log is emptied last, so calls made while setting up do not count towards the test.
    void SetUp() override
    {
        GLWindowTest::SetUp();
        setPixelProjection();
        glCalls().reset();
    }
    // Deleting here also covers tests that end early on a failed assertion. glDeleteLists ignores
    // 0 and unknown names, so the result of a failed render may be among them.
    void TearDown() override
    {
        for (GLuint l : lists)
            glDeleteLists(l, 1);
    }
    // Loading from a stream appends, so without clear a second compile in one test would still
    // contain the model of the first.
    void read(const std::string& text)
    {
        obj.clear();
        std::istringstream in(text);
        obj.load(in, static_cast<unsigned int>(text.size()));
    }
    GLuint compile(const std::string& text)
    {
        read(text);
        glCalls().reset();
        GLuint list = obj.render(true, false);
        lists.push_back(list);
        return list;
    }
    // Modes and vertex counts of the batches the last compile issued.
    std::vector<std::pair<GLenum, size_t> > shape() const
    {
        std::vector<std::pair<GLenum, size_t> > s;
        for (const LoggedBatch& b : glCalls().batches)
            s.push_back(std::make_pair(b.mode, b.vertices.size()));
        return s;
    }
    // The 1-based numbers of kFiveVertices that the batches issued, in order.
    std::string issuedPositions() const
    {
        // Spells the order of the vertices as digits: "f 1 2 3" followed by "f 3 4 5" reads
        // "123345", so a lost or swapped vertex shows at once.
        std::string s;
        for (const LoggedBatch& b : glCalls().batches)
            for (const LoggedVertex& v : b.vertices)
                s += vertexNumber(v.pos[0], v.pos[1]);
        return s;
    }
    static char vertexNumber(float x, float y)
    {
        // The same points as kFiveVertices in the same order; the two must change together. Exact
        // comparison works because a float holds these small whole numbers exactly. Depth is not
        // looked at.
        const float xy[5][2] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {30, 70}};
        for (int i = 0; i < 5; ++i)
            if (xy[i][0] == x && xy[i][1] == y)
                return static_cast<char>('1' + i);
        return '?';
    }
    // The count rests on GL handing back quads and polygons already split, so that a face of n
    // corners adds n - 2. Primitives with another token or another number of vertices are left
    // out.
    static size_t triangles(const std::vector<FeedbackPrimitive>& prims)
    {
        size_t n = 0;
        for (const FeedbackPrimitive& p : prims)
            n += p.token == GL_POLYGON_TOKEN && p.vertices.size() == 3 ? 1 : 0;
        return n;
    }

    WFObj obj;
    std::vector<GLuint> lists;
};

// Window coordinates come back from GL with rounding errors.
bool near(float a, float b)
{
    return std::fabs(a - b) < 0.01f;
}

// Taken in the order 1 2 3 4 5, these points form a face that crosses itself: the edge from 5 to 1
// cuts the one from 3 to 4. Such a face stays a GL_POLYGON, whereas a concave one would be split
// into triangles.
const char* kFiveVertices = "v 10 10 0\nv 50 10 0\nv 50 50 0\nv 10 50 0\nv 30 70 0\n";

const char* kCube = "v 10 20 -5\nv 60 20 -5\nv 60 70 -5\nv 10 70 -5\n"
                    "v 10 20 5\nv 60 20 5\nv 60 70 5\nv 10 70 5\n"
                    "f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
} // namespace

// Faces of equal size share one glBegin, so the six quads give 6 * 4 = 24 vertices and a single
// glEnd.
TEST_F(RenderTest, CubeIsOneQuadBatchOf24Vertices)
{
    GLuint list = compile(kCube);
    EXPECT_NE(0u, list);
    ASSERT_EQ(1u, glCalls().batches.size());
    EXPECT_EQ(static_cast<GLenum>(GL_QUADS), glCalls().batches[0].mode);
    EXPECT_EQ(24u, glCalls().batches[0].vertices.size());
    EXPECT_EQ(1, glCalls().ends);

    // Called in feedback mode the list gives the six quads, each split into
    // two triangles, at the cube's corners.
    std::vector<FeedbackPrimitive> prims = feedback(list);
    EXPECT_EQ(12u, triangles(prims));
    for (const FeedbackPrimitive& p : prims)
        for (const FeedbackVertex& v : p.vertices)
        {
            EXPECT_TRUE(near(v.x, 10) || near(v.x, 60)) << v.x;
            EXPECT_TRUE(near(v.y, 20) || near(v.y, 70)) << v.y;
            // Depth comes back in window terms, so objectZ turns it into the model's z first.
            EXPECT_NEAR(5, std::fabs(objectZ(v.z)), 1e-2);
        }

    ASSERT_TRUE(obj.isAABBValid());
    const float expected[6] = {10, 20, -5, 60, 70, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], obj.getAABB()[i]) << i;
}

// Runs of triangles or of quads share a batch, while a larger face gets its own, since GL_POLYGON
// draws one polygon per glBegin. A change of size, a usemtl or a face with a bad reference ends
// the run; v, mtllib and statements such as g or s do not. A face that lost a reference goes out
// alone if at least three vertices remain and not at all otherwise, so it cannot shift the corners
// of its neighbours.
TEST_F(RenderTest, FacesAreBatchedBySize)
{
    typedef std::vector<std::pair<GLenum, size_t> > Shape;
    // In the first case the sizes 3, 3, 4, 4, 3 give batches of 6, 8 and 3 vertices, from which GL
    // makes 2 + 4 + 1 = 7 triangles. The 6-gons name vertex 1 twice to reach six corners, and each
    // still adds 6 - 2 = 4 triangles.
    struct Case
    {
        const char* what;
        std::string faces;
        Shape shape;
        size_t triangles; // what GL makes of them
        const char* issued; // the positions GL gets, in order; nullptr: not checked
    } cases[] = {
        {"3,3,4,4,3", "f 1 2 3\nf 2 3 4\nf 1 2 3 4\nf 2 3 4 5\nf 3 4 5\n",
         {{GL_TRIANGLES, 6}, {GL_QUADS, 8}, {GL_TRIANGLES, 3}}, 7, "12323412342345345"},
        {"two 5-gons", "f 1 2 3 4 5\nf 1 2 3 4 5\n", {{GL_POLYGON, 5}, {GL_POLYGON, 5}}, 6, nullptr},
        {"two 6-gons", "f 1 2 3 4 5 1\nf 1 2 3 4 5 1\n", {{GL_POLYGON, 6}, {GL_POLYGON, 6}}, 8, nullptr},
        {"5-gon then 6-gon", "f 1 2 3 4 5\nf 1 2 3 4 5 1\n", {{GL_POLYGON, 5}, {GL_POLYGON, 6}}, 7, nullptr},
        {"faces of one or two references issue nothing", "f 1 2\nf 3 4\nf 5\n", {}, 0, ""},
        {"faces without references", "f\nf\n", {}, 0, ""},
        {"a two-reference face ends the batch like any other size", "f 1 2 3\nf 1 2\nf 3 4 5\n",
         {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}, 2, "123345"},
        {"a triangle that loses a reference issues nothing, the next starts anew", "f 1 2 3\nf 1 2 9\nf 3 4 5\n",
         {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}, 2, "123345"},
        {"the faces after a broken one batch again", "f 1 2 3\nf 2 3 0\nf 3 4 5\nf 1 3 5\n",
         {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 6}}, 3, "123345135"},
        {"a quad that loses a reference is a polygon of its own", "f 1 2 3 4\nf 1 2 3 9/1\nf 2 3 4 5\n",
         {{GL_QUADS, 4}, {GL_POLYGON, 3}, {GL_QUADS, 4}}, 5, "12341232345"},
        {"a triangle that loses a reference ends a batch", "f 1 2 3\nf 2 3 4\nf 1 x 3\nf 3 4 5\n",
         {{GL_TRIANGLES, 6}, {GL_TRIANGLES, 3}}, 3, "123234345"},
        {"a 6-gon with two bad references is a 4-gon", "f 1 2 -9 3 4 0\n", {{GL_POLYGON, 4}}, 2, "1234"},
        {"a quad left with two vertices issues nothing", "f 1 2 3\nf 1 9 2 9\nf 3 4 5\n",
         {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}, 2, "123345"},
        {"v between triangles", "f 1 2 3\nv 1 1 1\nf 1 2 3\n", {{GL_TRIANGLES, 6}}, 2, nullptr},
        {"mtllib between triangles", "f 1 2 3\nmtllib none.mtl\nf 1 2 3\n", {{GL_TRIANGLES, 6}}, 2, nullptr},
        {"usemtl between triangles", "f 1 2 3\nusemtl red\nf 1 2 3\n", {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}, 2,
         nullptr},
        {"other statements between", "f 1 2 3\ng side\ns 1\no thing\nvp 1 2\nl 1 2\np 1\nf 1 2 3\n",
         {{GL_TRIANGLES, 6}}, 2, nullptr},
        {"keywords are case-sensitive", "F 1 2 3\nV 1 2 3\nf 1 2 3\n", {{GL_TRIANGLES, 3}}, 1, nullptr},
        {"references after form feeds", "f \f1 \f2 \f3\n", {{GL_TRIANGLES, 3}}, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<FeedbackPrimitive> prims =
            feedbackWhileCompiling([&] { compile(std::string(kFiveVertices) + c.faces); });
        EXPECT_EQ(c.shape, shape());
        // Each batch is closed once, and a face that issues nothing opens none: for "f 1 2" both
        // numbers are 0.
        EXPECT_EQ(static_cast<int>(c.shape.size()), glCalls().ends);
        EXPECT_EQ(c.triangles, triangles(prims));
        // An empty string is a check as well: it demands that no position was issued. Only nullptr
        // leaves the order open.
        if (c.issued)
        {
            EXPECT_EQ(c.issued, issuedPositions());
        }
    }
}

// A position that is 0, missing or unreadable drops the whole reference. A texture coordinate or
// normal of that kind drops just the attribute, so "2/x/1" still issues position 2 with its
// normal. Fields after the third are ignored.
TEST_F(RenderTest, ReferenceForms)
{
    struct Case
    {
        const char* ref;
        bool issued, normal, texCoord;
    } cases[] = {
        {"2", true, false, false},     {"2/1", true, false, true},   {"2//1", true, true, false},
        {"2/1/1", true, true, true},   {"2/1/1/7", true, true, true}, {"/1/1", false, false, false},
        {"x/1/1", false, false, false}, {"0/1/1", false, false, false}, {"2/x/1", true, true, false},
        {"\f2/\f1/\f1", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ref);
        // A triangle of three equal references: all issue, or none does and
        // so the face issues nothing.
        const std::string ref(c.ref);
        compile("v 1 2 3\nv 4 5 6\nvt 0.25 0.75\nvn 0 0 1\nf " + ref + " " + ref + " " + ref + "\n");
        ASSERT_EQ(c.issued ? 1u : 0u, glCalls().batches.size());
        if (!c.issued)
            continue;
        const std::vector<LoggedVertex>& vs = glCalls().batches[0].vertices;
        ASSERT_EQ(3u, vs.size());
        // Index 2 has to pick the position 4 5 6; being off by one would give the 1 and 3 of the
        // line before it.
        EXPECT_EQ(4, vs[0].pos[0]);
        EXPECT_EQ(6, vs[0].pos[2]);
        EXPECT_EQ(c.normal, vs[0].hasNormal);
        EXPECT_EQ(c.texCoord, vs[0].hasTexCoord);
        if (c.texCoord)
        {
            EXPECT_EQ(0.25f, vs[0].texCoord[0]);
            EXPECT_EQ(0.75f, vs[0].texCoord[1]);
        }
        if (c.normal)
        {
            EXPECT_EQ(1, vs[0].normal[2]);
        }
    }
}

TEST_F(RenderTest, RelativeIndices)
{
    // Four positions (x = 1..4), two texture coordinates, three normals;
    // lines after the face do not count.
    const std::string model = "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\n"
                              "vt 0.1 0\nvt 0.2 0\nvn 1 0 0\nvn 0 1 0\nvn 0 0 1\n"
                              "f REF\nv 5 0 0\nvt 0.3 0\n";
    // A negative index -k stands for count + 1 - k, with the count taken at the face. With four
    // positions -1 is 4, -4 is 1 and -5 is 0, which issues nothing. With two texture coordinates
    // -3 comes to 0 and reads as none given, so "-1/-3" keeps its position, while -4 comes to -1
    // and drops the whole reference. "5" and "1/3" name lines that exist only after the face.
    struct Case
    {
        const char* ref;
        float x; // 0: nothing issued
        float s; // -1: no texture coordinate
        // The component that must be 1, as normal n of the model points along axis n - 1.
        int normalAxis; // -1: no normal
    } cases[] = {
        {"-1", 4, -1, -1},        {"-2", 3, -1, -1},          {"-4", 1, -1, -1},
        {"-5", 0, -1, -1},        {"-6", 0, -1, -1},          {"-100", 0, -1, -1},
        {"-1/-1", 4, 0.2f, -1},   {"-1/-2/-3", 4, 0.1f, 0},   {"-1/-3", 4, -1, -1},
        {"-1/-4", 0, -1, -1},     {"-1//-1", 4, -1, 2},       {"-1//-4", 4, -1, -1},
        {"-1//-5", 0, -1, -1},    {"5", 0, -1, -1},           {"1/3", 0, -1, -1},
        {"1//4", 0, -1, -1},      {"4/2/3", 4, 0.2f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ref);
        std::string text = model;
        const std::string ref(c.ref);
        // Three equal references make a face that issues all its vertices or none, so an x of 0 in
        // the table can be checked as the absence of a batch.
        text.replace(text.find("REF"), 3, ref + " " + ref + " " + ref);
        compile(text);
        ASSERT_EQ(c.x == 0 ? 0u : 1u, glCalls().batches.size());
        if (c.x == 0)
            continue;
        const std::vector<LoggedVertex>& vs = glCalls().batches[0].vertices;
        ASSERT_EQ(3u, vs.size());
        EXPECT_EQ(c.x, vs[0].pos[0]);
        EXPECT_EQ(c.s >= 0, vs[0].hasTexCoord);
        if (c.s >= 0)
        {
            EXPECT_FLOAT_EQ(c.s, vs[0].texCoord[0]);
        }
        EXPECT_EQ(c.normalAxis >= 0, vs[0].hasNormal);
        if (c.normalAxis >= 0)
        {
            EXPECT_EQ(1, vs[0].normal[c.normalAxis]);
        }
    }
}

TEST_F(RenderTest, ReferenceToMissingNormalIsSkippedWhole)
{
    // The second reference names normal 9 of 1: neither its normal nor its
    // position is issued, so the quad is drawn alone as the triangle 1, 3,
    // 4, and the next face keeps its own three vertices.
    std::vector<FeedbackPrimitive> prims = feedbackWhileCompiling([&] {
        compile(std::string(kFiveVertices) + "vn 0 0 1\nf 1//1 2//9 3//1 4\nf 4 5 1\n");
    });
    EXPECT_EQ((std::vector<std::pair<GLenum, size_t> >{{GL_POLYGON, 3}, {GL_TRIANGLES, 3}}), shape());
    EXPECT_EQ("134451", issuedPositions());
    ASSERT_EQ(2u, glCalls().batches.size());
    const std::vector<LoggedVertex>& vs = glCalls().batches[0].vertices;
    EXPECT_TRUE(vs[0].hasNormal);
    EXPECT_TRUE(vs[1].hasNormal);
    // Reference 4 names no normal and so none is issued for it, although the model has one.
    EXPECT_FALSE(vs[2].hasNormal);

    ASSERT_EQ(2u, triangles(prims));
    // GL rotates the triangles' vertices; compare as sets.
    for (size_t i = 0; i < 2; ++i)
    {
        std::vector<std::pair<float, float> > corners;
        // Rounding takes off GL's small errors, so the sorted corners can be compared exactly.
        for (const FeedbackVertex& v : prims[i].vertices)
            corners.push_back(std::make_pair(std::round(v.x), std::round(v.y)));
        std::sort(corners.begin(), corners.end());
        EXPECT_EQ(i == 0 ? (std::vector<std::pair<float, float> >{{10, 10}, {10, 50}, {50, 50}})
                         : (std::vector<std::pair<float, float> >{{10, 10}, {10, 50}, {30, 70}}),
                  corners);
    }
}

namespace
{
// Lit by one directional light L, a vertex's red channel is n . L, which
// tells apart the normal it was drawn with.
const float kL[3] = {1 / std::sqrt(21.0f), 2 / std::sqrt(21.0f), 4 / std::sqrt(21.0f)};

// With ambient and specular at zero and light and material diffuse at one, red is the dot product
// itself. Normals along x, y and z give about 0.22, 0.44 and 0.87, far enough apart for a
// tolerance of 0.01.
void setUpLight()
{
    // A fourth component of 0 makes the light directional, so its direction is the same at each
    // vertex.
    const GLfloat lightPos[4] = {kL[0], kL[1], kL[2], 0};
    const GLfloat one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
    glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, one);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
}

struct ExpectedVertex
{
    float x, y, red, s, t;
};

// Corners are looked up by position because GL may start the triangle at any of them. A failed
// ASSERT leaves only this function, and the calling test goes on.
void expectVertices(const std::vector<FeedbackPrimitive>& prims, const std::vector<ExpectedVertex>& expected)
{
    ASSERT_EQ(1u, prims.size());
    ASSERT_EQ(3u, prims[0].vertices.size());
    for (const ExpectedVertex& e : expected)
    {
        // Without this flag an absent corner would pass, as no comparison would run for it.
        bool found = false;
        for (const FeedbackVertex& v : prims[0].vertices)
        {
            if (!near(v.x, e.x) || !near(v.y, e.y))
                continue;
            found = true;
            EXPECT_NEAR(e.red, v.r, 0.01) << e.x << "," << e.y;
            EXPECT_NEAR(e.s, v.s, 1e-5) << e.x << "," << e.y;
            EXPECT_NEAR(e.t, v.t, 1e-5) << e.x << "," << e.y;
        }
        EXPECT_TRUE(found) << e.x << "," << e.y;
    }
}
} // namespace

TEST_F(RenderTest, TextureCoordinatesAndNormalsReachGL)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    setUpLight();
    // Corner 1 takes texture coordinate 2 and normal 3, so it must show s 0.5, t 0.75 and a red of
    // kL[2]. Swapped fields would give other values.
    GLuint list = compile("v 10 10 0\nv 50 10 0\nv 50 50 0\n"
                          "vt 0.125 0.25\nvt 0.5 0.75\nvn 1 0 0\nvn 0 1 0\nvn 0 0 1\n"
                          "f 1/2/3 2/1/2 3/2/1\n");
    // The light has to be on at this point, since GL works out the colours when the list runs and
    // not when it is compiled.
    std::vector<FeedbackPrimitive> prims = feedback(list);
    glPopAttrib();
    expectVertices(prims, {{10, 10, kL[2], 0.5f, 0.75f}, {50, 10, kL[1], 0.125f, 0.25f}, {50, 50, kL[0], 0.5f, 0.75f}});
}

TEST_F(RenderTest, VerticesWithoutNormalTakeTheCurrentOne)
{
    // No normals are made up for a model without "vn" lines: the vertices
    // take the normal current when the list runs.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    setUpLight();
    GLuint list = compile("v 10 10 0\nv 50 10 0\nv 50 50 0\nvt 0.25 0.5\nf 1/1 2/1 3/1\n");
    // Set after compiling, so the list cannot have recorded it. All three corners must then show
    // kL[1], about 0.44.
    glNormal3f(0, 1, 0);
    std::vector<FeedbackPrimitive> prims = feedback(list);
    glPopAttrib();
    expectVertices(prims, {{10, 10, kL[1], 0.25f, 0.5f}, {50, 10, kL[1], 0.25f, 0.5f}, {50, 50, kL[1], 0.25f, 0.5f}});
}

// A missing component reads as 0 and an unreadable one becomes 0 in its place, so "v 30 x 40" is
// (30, 0, 40). The bounds take these values as they are: the lowest y is the 0 that came from the
// unreadable component.
TEST_F(RenderTest, ShortAndUnparsableComponents)
{
    compile("v 10 20\nv 30 x 40\nvt 0.5\nf 1/1 2/1 1\n");
    ASSERT_EQ(1u, glCalls().batches.size());
    const std::vector<LoggedVertex>& vs = glCalls().batches[0].vertices;
    ASSERT_EQ(3u, vs.size());
    EXPECT_EQ(0, vs[0].pos[2]);
    EXPECT_EQ(0, vs[1].pos[1]);
    EXPECT_EQ(40, vs[1].pos[2]);
    EXPECT_EQ(0, vs[0].texCoord[1]);
    const float expected[6] = {10, 0, 0, 30, 20, 40};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], obj.getAABB()[i]) << i;
}

// The bounds grow with the v lines while rendering, so no face is needed. On y only the 20 is
// finite, which makes it both minimum and maximum.
TEST_F(RenderTest, NonFinitePositionsLeaveTheBoundsFinite)
{
    compile("v nan 20 inf\nv 10 -inf 5\nv 30 nan -5\n");
    const float expected[6] = {10, 20, -5, 30, 20, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], obj.getAABB()[i]) << i;
}

// Neither a normal nor a face that names missing positions makes the bounds valid.
TEST_F(RenderTest, ModelWithoutPositionsLeavesBoundsInvalid)
{
    compile("vn 0 0 1\nf 1 2 3\n");
    EXPECT_FALSE(obj.isAABBValid());
    EXPECT_TRUE(glCalls().batches.empty());
}

// Rendering has to leave the reader's lines as they are and start its own state afresh, so that a
// second call gives a separate list with the same shape and bounds.
TEST_F(RenderTest, SameModelRenderedTwice)
{
    MemoryLoader loader;
    loader.files["m.obj"] = std::string(kFiveVertices) + "vn 0 0 1\nmtllib m.mtl\nusemtl red\n"
                                                         "f 1//1 2//1 3//1\nf 1 2 3 4\nv -3 100 9\n";
    loader.files["m.mtl"] = "newmtl red\nKd 1 0 0\n";
    WFObj model(loader);
    ASSERT_TRUE(model.load(FileLoader::Path("m.obj", "m.obj")));

    std::vector<FeedbackPrimitive> first, second;
    GLuint a = 0, b = 0;
    glCalls().reset();
    first = feedbackWhileCompiling([&] { a = model.render(true, false); });
    std::vector<std::pair<GLenum, size_t> > firstShape = shape();
    int firstPushes = glCalls().pushes;
    // Copied, so that the check after the second render does not compare the bounds with
    // themselves.
    std::vector<float> firstBounds(model.getAABB(), model.getAABB() + 6);
    glCalls().reset();
    second = feedbackWhileCompiling([&] { b = model.render(true, false); });
    lists.push_back(a);
    lists.push_back(b);

    EXPECT_NE(a, b);
    EXPECT_EQ(firstShape, shape());
    EXPECT_EQ(1, firstPushes);
    EXPECT_EQ(1, glCalls().pushes);
    EXPECT_EQ(2, loader.loadsOf("m.mtl")); // each compilation reads the library
    EXPECT_EQ(1, loader.loadsOf("m.obj"));
    EXPECT_EQ(std::vector<float>(model.getAABB(), model.getAABB() + 6), firstBounds);
    // These two values come from the last v line, which no face uses: positions count towards the
    // bounds whether drawn or not.
    EXPECT_EQ(-3, firstBounds[0]);
    EXPECT_EQ(100, firstBounds[4]);
    ASSERT_EQ(first.size(), second.size());
    // One primitive for the triangle and two for the split quad.
    EXPECT_EQ(3u, first.size());
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t k = 0; k < first[i].vertices.size(); ++k)
        {
            EXPECT_TRUE(near(first[i].vertices[k].x, second[i].vertices[k].x));
            EXPECT_TRUE(near(first[i].vertices[k].y, second[i].vertices[k].y));
        }
}

// The library's full path is the directory of the model's full path plus the name, and its short
// path is the name alone. With an empty full path there is no directory and the two are equal.
// Only the first name on the mtllib line is asked for, so "extra" causes no second request.
TEST_F(RenderTest, MaterialLibraryPaths)
{
    struct Case
    {
        FileLoader::Path model;
        std::string expectedFull;
    } cases[] = {
        {FileLoader::Path("", "car.obj"), "car.mtl"},           // the engine's form of path
        {FileLoader::Path("models/car.obj", "car.obj"), "models/car.mtl"},
        {FileLoader::Path("a\\b/car.obj", ""), "a\\b/car.mtl"},
    };
    for (const Case& c : cases)
    {
        MemoryLoader loader;
        loader.files[c.model.fullPath.empty() ? c.model.shortPath : c.model.fullPath] = "mtllib car.mtl extra\n";
        WFObj model(loader);
        if (c.model.fullPath.empty())
        {
            // Read without a full path, as the engine names its models.
            std::istringstream in("mtllib car.mtl extra\n");
            // 21 is the byte count of the line, line feed included.
            model.load(in, 21);
        }
        else
        {
            ASSERT_TRUE(model.load(c.model));
        }
        // Drops the request for the model itself, so that the library's is the only one left to
        // count.
        loader.requests.clear();
        lists.push_back(model.render(true, false));
        ASSERT_EQ(1u, loader.requests.size());
        EXPECT_EQ(c.expectedFull, loader.requests[0].fullPath);
        EXPECT_EQ("car.mtl", loader.requests[0].shortPath);
    }
}

// Uses the reader's own loader on real files. If the library were looked for in the wrong
// directory, the face would lack its green.
TEST_F(RenderTest, ModelFromDirectoryReadsItsLibraryThere)
{
    std::string dir = testsupport::makeTempDir();
    testsupport::writeFile(dir + "/m.obj", "v 10 10 0\nv 50 10 0\nv 50 50 0\nmtllib m.mtl\nusemtl green\nf 1 2 3\n");
    testsupport::writeFile(dir + "/m.mtl", "newmtl green\nKd 0 1 0\n");
    WFObj model;
    ASSERT_TRUE(model.load(FileLoader::Path(dir + "/m.obj", "m.obj")));

    // The lit colour of the face shows the library's diffuse colour.
    pushHeadOnWhiteLight();
    // The face names no normals and so takes this one. It has to be set before the render, as the
    // primitives are collected while that runs.
    glNormal3f(0, 0, 1);
    std::vector<FeedbackPrimitive> prims;
    GLuint list = 0;
    prims = feedbackWhileCompiling([&] { list = model.render(true, false); });
    lists.push_back(list);
    glPopAttrib();
    ASSERT_EQ(1u, prims.size());
    EXPECT_NEAR(0, prims[0].vertices[0].r, 0.01);
    EXPECT_NEAR(1, prims[0].vertices[0].g, 0.01);
}

namespace
{
// A U of eight corners, its notch from x 80 to 120 above y 80, followed by
// a convex pentagon (9 to 13), a point on the U's base (14) and a face that
// crosses itself (15 to 19). Corner i of the U has its own texture
// coordinate i and normal i.
const char* kConcaveModel = "v 40 40 0\nv 160 40 0\nv 160 160 0\nv 120 160 0\nv 120 80 0\nv 80 80 0\nv 80 160 0\n"
                            "v 40 160 0\n"
                            "v 200 40 0\nv 280 40 0\nv 300 120 0\nv 240 200 0\nv 180 120 0\n"
                            "v 100 40 0\n"
                            "v 40 40 0\nv 160 40 0\nv 160 160 0\nv 40 160 0\nv 100 220 0\n"
                            "vt 0.1 0.9\nvt 0.2 0.8\nvt 0.3 0.7\nvt 0.4 0.6\nvt 0.5 0.5\nvt 0.6 0.4\nvt 0.7 0.3\n"
                            "vt 0.8 0.2\n"
                            "vn 1 0 0\nvn 0 1 0\nvn 0 0 1\nvn 1 1 0\nvn 0 1 1\nvn 1 0 1\nvn 1 1 1\nvn 2 0 0\n";
// The corners run counter-clockwise with y upwards, and the line below names them in reverse,
// which turns the face round. As corner, texture coordinate and normal share a number, a vertex
// carrying another corner's attributes can be told.
const char* kU = "f 1/1/1 2/2/2 3/3/3 4/4/4 5/5/5 6/6/6 7/7/7 8/8/8\n";
const char* kUBackwards = "f 8/8/8 7/7/7 6/6/6 5/5/5 4/4/4 3/3/3 2/2/2 1/1/1\n";

// The number of the U corner at (x, y), 0 when none.
int uCorner(float x, float y)
{
    // Has to stay equal to the first eight v lines of kConcaveModel.
    const float xy[8][2] = {{40, 40}, {160, 40}, {160, 160}, {120, 160}, {120, 80}, {80, 80}, {80, 160}, {40, 160}};
    for (int i = 0; i < 8; ++i)
        if (xy[i][0] == x && xy[i][1] == y)
            return i + 1;
    return 0;
}

// A ring drawn as one face, as modellers write it: around the outer circle,
// along a cut to the inner one, around that the other way and back along
// the cut, naming the cut's corners twice. Its positions follow the
// model's first `before`.
std::string ringModel(int before, float cx, float cy, float outer, float inner)
{
    // The face names the 24 outer corners, the first of them again, the first inner one, the 11
    // other inner ones and the first inner one again. That makes 38 corners, hence 38 - 2 = 36
    // triangles.
    const int n = 24, k = 12;
    const double pi = std::acos(-1.0);
    std::ostringstream s;
    for (int i = 0; i < n; ++i)
        s << "v " << cx + outer * std::cos(2 * pi * i / n) << " " << cy + outer * std::sin(2 * pi * i / n) << " 0\n";
    for (int i = 0; i < k; ++i)
        s << "v " << cx + inner * std::cos(2 * pi * i / k) << " " << cy + inner * std::sin(2 * pi * i / k) << " 0\n";
    s << "f";
    // Indices count from 1, so the ring starts at before + 1. kConcaveModel has 19 positions,
    // which puts the first outer corner at 20.
    for (int i = 1; i <= n; ++i)
        s << " " << before + i;
    s << " " << before + 1 << " " << before + n + 1;
    // Walking the inner circle downwards, against the outer one, makes it a hole. The edge that
    // closes the face then runs back along the cut.
    for (int i = k; i >= 2; --i)
        s << " " << before + n + i;
    s << " " << before + n + 1 << "\n";
    return s.str();
}
} // namespace

// A dented face of five or more corners goes out as GL_TRIANGLES in a batch of its own, even
// between triangles: the U has 8 corners, so 6 triangles or 18 vertices. A whole quad stays in
// GL_QUADS, dented or not, but four corners left over from a broken face are split. Faces lying on
// one line, crossing themselves or holding a NaN stay a GL_POLYGON.
TEST_F(RenderTest, ConcaveFacesAreDrawnAsTriangles)
{
    typedef std::vector<std::pair<GLenum, size_t> > Shape;
    struct Case
    {
        const char* what;
        std::string faces;
        Shape shape;
        size_t triangles; // what GL makes of them; 0: not checked
    } cases[] = {
        {"U", kU, {{GL_TRIANGLES, 18}}, 6},
        {"U wound the other way", kUBackwards, {{GL_TRIANGLES, 18}}, 6},
        {"U among triangles", std::string("f 1 2 3\nf 1 2 3\n") + kU + "f 1 2 3\n",
         {{GL_TRIANGLES, 6}, {GL_TRIANGLES, 18}, {GL_TRIANGLES, 3}}, 9},
        {"two U faces", std::string(kU) + kU, {{GL_TRIANGLES, 18}, {GL_TRIANGLES, 18}}, 12},
        {"U left when a face loses a reference", "f 1 2 3 4 5 99 6 7 8\n", {{GL_TRIANGLES, 18}}, 6},
        {"concave polygon of four left when a face loses one", "f 1 2 6 8 0\n", {{GL_TRIANGLES, 6}}, 2},
        {"a concave quad stays a quad", "f 1 2 6 8\n", {{GL_QUADS, 4}}, 2},
        {"convex pentagon", "f 9 10 11 12 13\n", {{GL_POLYGON, 5}}, 3},
        {"convex pentagon that lost a reference", "f 9 10 11 12 13 0\n", {{GL_POLYGON, 5}}, 3},
        {"all corners on one line", "f 1 14 2 14 1\n", {{GL_POLYGON, 5}}, 3},
        {"a face crossing itself", "f 15 16 17 18 19\n", {{GL_POLYGON, 5}}, 3},
        {"a face with a bad coordinate", "v nan 100 0\nf 1 2 3 4 5 6 7 -1\n", {{GL_POLYGON, 8}}, 0},
        {"ring as one face", ringModel(19, 160, 120, 100, 50), {{GL_TRIANGLES, 3 * 36}}, 36},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<FeedbackPrimitive> prims =
            feedbackWhileCompiling([&] { compile(std::string(kConcaveModel) + c.faces); });
        EXPECT_EQ(c.shape, shape());
        EXPECT_EQ(static_cast<int>(c.shape.size()), glCalls().ends);
        if (c.triangles != 0)
        {
            EXPECT_EQ(c.triangles, triangles(prims));
        }
    }
}

TEST_F(RenderTest, TrianglesOfAConcaveFaceKeepItsCornersAndWinding)
{
    // Both tables repeat the vt and vn lines of kConcaveModel, with entry i - 1 for corner i.
    // Normal 8 differs from normal 1 only in its length, so the comparison also shows that lengths
    // are passed on unchanged.
    const float texCoords[8][2] = {{0.1f, 0.9f}, {0.2f, 0.8f}, {0.3f, 0.7f}, {0.4f, 0.6f},
                                   {0.5f, 0.5f}, {0.6f, 0.4f}, {0.7f, 0.3f}, {0.8f, 0.2f}};
    const float normals[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 0}};
    for (bool backwards : {false, true})
    {
        SCOPED_TRACE(backwards ? "wound clockwise" : "wound counter-clockwise");
        std::vector<FeedbackPrimitive> prims =
            feedbackWhileCompiling([&] { compile(std::string(kConcaveModel) + (backwards ? kUBackwards : kU)); });
        ASSERT_EQ(1u, glCalls().batches.size());
        // Nine counters let the corner number serve as the index; entry 0 stays unused.
        std::vector<int> uses(9, 0);
        for (const LoggedVertex& v : glCalls().batches[0].vertices)
        {
            const int corner = uCorner(v.pos[0], v.pos[1]);
            ASSERT_NE(0, corner) << v.pos[0] << "," << v.pos[1];
            ++uses[corner];
            ASSERT_TRUE(v.hasTexCoord);
            ASSERT_TRUE(v.hasNormal);
            EXPECT_EQ(texCoords[corner - 1][0], v.texCoord[0]) << corner;
            EXPECT_EQ(texCoords[corner - 1][1], v.texCoord[1]) << corner;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(normals[corner - 1][k], v.normal[k]) << corner;
        }
        // The 18 vertices are spread over 8 corners, and how often each comes up depends on where
        // the face is cut. Only a corner that never comes up is an error.
        for (int corner = 1; corner <= 8; ++corner)
            EXPECT_LE(1, uses[corner]) << corner;

        // Every triangle turns as the face does in the window.
        ASSERT_EQ(6u, prims.size());
        for (const FeedbackPrimitive& p : prims)
        {
            ASSERT_EQ(3u, p.vertices.size());
            const FeedbackVertex &a = p.vertices[0], &b = p.vertices[1], &c = p.vertices[2];
            // Twice the signed area, positive for a counter-clockwise triangle: (0, 0), (1, 0),
            // (0, 1) gives 1. Starting at another corner keeps the sign, so it does not matter how
            // GL rotates the vertices.
            const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (backwards)
            {
                // The bound is the first argument, so this asks for an area below 0.
                EXPECT_GT(0, area);
            }
            else
            {
                EXPECT_LT(0, area);
            }
        }
    }
}

TEST_F(RenderTest, ConcaveFacesCoverOnlyTheirArea)
{
    // White on black with back faces culled: what is drawn shows both the
    // area and the winding.
    struct Probe
    {
        int x, y;
        bool lit;
    };
    // For the U, (100, 120) lies in the notch, (60, 120) and (140, 120) in the arms and (100, 60)
    // in the base. The ring is centred on (160, 120) with radii 50 and 100: (180, 130) is about 22
    // away and so in the hole, while (235, 120) is 75 away and next to the cut, which runs along y
    // 120 from x 210 to 260.
    struct Case
    {
        const char* what;
        std::string faces;
        std::vector<Probe> probes;
    } cases[] = {
        {"U", kU, {{100, 120, false}, {100, 150, false}, {60, 120, true}, {140, 120, true}, {100, 60, true}}},
        {"U wound clockwise is a back face", kUBackwards, {{60, 120, false}, {140, 120, false}, {100, 60, false}}},
        {"U that lost a reference", "f 1 2 3 4 5 99 6 7 8\n", {{100, 120, false}, {60, 120, true}, {140, 120, true}}},
        {"convex pentagon", "f 9 10 11 12 13\n", {{240, 120, true}, {190, 60, false}, {290, 180, false}}},
        {"ring as one face", ringModel(19, 160, 120, 100, 50),
         {{160, 120, false}, {180, 130, false}, {235, 120, true}, {85, 120, true}, {160, 45, true}, {160, 195, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GLuint list = compile(std::string(kConcaveModel) + c.faces);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        // Lighting, texture and the depth test could each alter the plain white or hide the face,
        // so all three are off.
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
        // GL takes counter-clockwise faces as front faces by default, so the U wound clockwise has
        // to vanish altogether.
        glCullFace(GL_BACK);
        glClearColor(0, 0, 0, 1);
        // The cases draw into the same window, so what the previous one left has to go first.
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glCallList(list);
        glPopAttrib();
        glFinish();
        for (const Probe& p : c.probes)
        {
            unsigned char px[4] = {0, 0, 0, 0};
            glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            // Red alone is enough, as only black and white occur. The match is exact, so a new
            // probe has to keep clear of the edges.
            EXPECT_EQ(p.lit ? 255 : 0, px[0]) << p.x << "," << p.y;
        }
    }
}
