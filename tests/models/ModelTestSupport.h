#ifndef VORLUNE_TESTS_MODELS_MODELTESTSUPPORT_H
#define VORLUNE_TESTS_MODELS_MODELTESTSUPPORT_H

#include <GL/gl.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/FileLoader.h"
#include "foundation/TextureLoader.h"

namespace modeltest
{

// Files held in memory by full path, with a log of every request.
class MemoryLoader : public FileLoader
{
public:
    std::map<std::string, std::string> files;
    std::vector<Path> requests;

    int getSize(const Path& path) override;
    Buffer load(const Path& path) override;
    int loadsOf(const std::string& fullPath) const;
};

// A texture loader that records its requests and answers with fixed names.
class RecordingTextureLoader : public TextureLoader
{
public:
    struct Request
    {
        FileLoader::Path path;
        FileLoader* loader;
        bool mipmaps;
        int mode;
        int quality;
        bool compiling; // asked while a display list was being compiled
    };
    std::vector<Request> requests;
    std::map<std::string, GLuint> answers; // by shortPath; others get 0

    GLuint load(const FileLoader::Path& path, FileLoader& loader, bool mipmaps, int mode, int quality) override;
};

// The GL calls that the code under test makes (the test binary interposes
// these entry points and forwards each to the driver): batches with their
// vertices, and attribute pushes and pops.
struct LoggedVertex
{
    float pos[3];
    bool hasNormal;
    float normal[3];
    bool hasTexCoord;
    float texCoord[2];
};
struct LoggedBatch
{
    GLenum mode;
    std::vector<LoggedVertex> vertices;
};
struct GLCallLog
{
    std::vector<LoggedBatch> batches;
    int ends = 0;
    int pushes = 0;
    int pops = 0;
    std::vector<GLbitfield> pushMasks;
    std::vector<GLuint> binds; // glBindTexture(GL_TEXTURE_2D, ...)
    // Between calls of glVertex: the attributes set since the last vertex.
    bool pendingNormal = false;
    float normal[3] = {0, 0, 0};
    bool pendingTexCoord = false;
    float texCoord[2] = {0, 0};
    void reset() { *this = GLCallLog(); }
};
GLCallLog& glCalls();

// One primitive as GL feedback reports it.
struct FeedbackVertex
{
    float x, y, z;       // window coordinates
    float r, g, b, a;    // colour (lit when lighting is on)
    float s, t;          // texture coordinates
};
struct FeedbackPrimitive
{
    GLenum token; // GL_POLYGON_TOKEN, GL_LINE_TOKEN, GL_POINT_TOKEN, ...
    std::vector<FeedbackVertex> vertices;
};

// Sets a projection under which window x and y equal object x and y.
void setPixelProjection();

// Pushes all attributes, then lights with one white directional light along
// +z and no ambient term, so a face's lit colour is its diffuse colour.
// The caller pops the attributes.
void pushHeadOnWhiteLight();
// Calls the list in feedback mode and returns its primitives. Mesa 22
// replays only the first primitive of a list in feedback mode, so this is
// exact only for lists of one batch; see feedbackWhileCompiling.
std::vector<FeedbackPrimitive> feedback(GLuint list);
// Runs compile() in feedback mode while every glNewList(..., GL_COMPILE)
// it makes is turned into GL_COMPILE_AND_EXECUTE: the primitives GL gets
// are exactly those recorded in the list.
template <class F>
std::vector<FeedbackPrimitive> feedbackWhileCompiling(F compile);
void beginFeedback();
std::vector<FeedbackPrimitive> endFeedback();
extern bool g_executeWhileCompiling;

template <class F>
std::vector<FeedbackPrimitive> feedbackWhileCompiling(F compile)
{
    beginFeedback();
    g_executeWhileCompiling = true;
    compile();
    g_executeWhileCompiling = false;
    return endFeedback();
}
// Window z back to object z under setPixelProjection().
float objectZ(float windowZ);

} // namespace modeltest

#endif
