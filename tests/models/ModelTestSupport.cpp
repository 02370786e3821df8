/*
 * Replaces file access and texture loading with in-memory versions, logs a chosen set of GL calls
 * and turns GL feedback into primitives, so that model tests can check what was drawn without
 * reading pixels. The extern "C" functions take the place of the driver's entry points: they note
 * the call in the single log behind glCalls(), which grows until a test resets it, and pass it on.
 * A feedback run needs beginFeedback(), the drawing and endFeedback() in that order, as they share
 * one buffer.
 */
#include "ModelTestSupport.h"

#include <dlfcn.h>

#include <cstring>

namespace modeltest
{

// Gives -1 for an empty path, -2 for a path not in the map and 0 for an empty file. load() folds
// the three into one empty buffer.
int MemoryLoader::getSize(const Path& path)
{
    std::map<std::string, std::string>::const_iterator it = files.find(path.fullPath);
    if (path.fullPath.empty())
        return -1;
    return it == files.end() ? -2 : static_cast<int>(it->second.size());
}

FileLoader::Buffer MemoryLoader::load(const Path& path)
{
    // Logged before the lookup, so loadsOf() counts failed loads too.
    requests.push_back(path);
    int size = getSize(path);
    if (size <= 0)
        return Buffer(0);
    Buffer buffer(size);
    std::memcpy(buffer.data, files[path.fullPath].data(), static_cast<std::size_t>(size));
    return buffer;
}

int MemoryLoader::loadsOf(const std::string& fullPath) const
{
    int n = 0;
    for (const Path& p : requests)
        n += p.fullPath == fullPath ? 1 : 0;
    return n;
}

GLuint RecordingTextureLoader::load(const FileLoader::Path& path, FileLoader& loader, bool mipmaps, int mode,
                                    int quality)
{
    // GL_LIST_INDEX is the name of the list under construction and 0 outside glNewList and
    // glEndList, which tells whether the request came during compilation.
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    requests.push_back(Request{path, &loader, mipmaps, mode, quality, list != 0});
    std::map<std::string, GLuint>::const_iterator it = answers.find(path.shortPath);
    return it == answers.end() ? 0 : it->second;
}

GLCallLog& glCalls()
{
    static GLCallLog log;
    return log;
}

void setPixelProjection()
{
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 320, 0, 240, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Inverts the depth mapping of setPixelProjection(): glOrtho with -1000 and 1000 sends object z to
// window z 0.5 - z / 2000. A window z of 0.25 gives (0.5 - 0.25) * 2000 = 500.
float objectZ(float windowZ)
{
    return (0.5f - windowZ) * 2000.0f;
}

bool g_executeWhileCompiling = false;

namespace
{
std::vector<GLfloat>& feedbackBuffer()
{
    // Static, because GL keeps the pointer and writes through it until feedback mode ends.
    static std::vector<GLfloat> buf(1 << 22);
    return buf;
}
} // namespace

void beginFeedback()
{
    std::vector<GLfloat>& buf = feedbackBuffer();
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D_COLOR_TEXTURE, buf.data());
    glRenderMode(GL_FEEDBACK);
}

std::vector<FeedbackPrimitive> endFeedback()
{
    const std::vector<GLfloat>& buf = feedbackBuffer();
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer overflowed; the loop then does not run and the result is empty.
    GLint n = glRenderMode(GL_RENDER);
    std::vector<FeedbackPrimitive> out;
    auto vertexAt = [&](GLint& i) {
        FeedbackVertex v;
        v.x = buf[i];
        v.y = buf[i + 1];
        v.z = buf[i + 2];
        v.r = buf[i + 3];
        v.g = buf[i + 4];
        v.b = buf[i + 5];
        v.a = buf[i + 6];
        v.s = buf[i + 7];
        v.t = buf[i + 8];
        // GL_3D_COLOR_TEXTURE writes 11 floats a vertex: 3 for position, 4 for colour, 4 for
        // texture, of which the last two are skipped. A triangle takes 2 + 3 * 11 = 35 floats with
        // its token and count.
        i += 11;
        return v;
    };
    for (GLint i = 0; i < n;)
    {
        FeedbackPrimitive p;
        p.token = static_cast<GLenum>(buf[i++]);
        int count = 0;
        if (p.token == GL_POLYGON_TOKEN)
            count = static_cast<int>(buf[i++]);
        else if (p.token == GL_LINE_TOKEN || p.token == GL_LINE_RESET_TOKEN)
            count = 2;
        else if (p.token == GL_POINT_TOKEN || p.token == GL_BITMAP_TOKEN || p.token == GL_DRAW_PIXEL_TOKEN ||
                 p.token == GL_COPY_PIXEL_TOKEN)
            count = 1;
        else if (p.token == GL_PASS_THROUGH_TOKEN)
        {
            ++i;
            continue;
        }
        for (int k = 0; k < count; ++k)
            p.vertices.push_back(vertexAt(i));
        out.push_back(p);
    }
    return out;
}

std::vector<FeedbackPrimitive> feedback(GLuint list)
{
    beginFeedback();
    glCallList(list);
    return endFeedback();
}

} // namespace modeltest

// Interposed GL entry points: count, then forward to the driver.
namespace
{
template <class F>
F realGL(const char* name)
{
    // RTLD_NEXT looks past the wrapper's own definition; finding the wrapper again would make it
    // call itself without end.
    void* f = dlsym(RTLD_NEXT, name);
    F fn;
    std::memcpy(&fn, &f, sizeof(fn));
    return fn;
}
} // namespace

extern "C" {
void glBegin(GLenum mode)
{
    static void (*real)(GLenum) = realGL<void (*)(GLenum)>("glBegin");
    modeltest::glCalls().batches.push_back(modeltest::LoggedBatch{mode, {}});
    real(mode);
}
void glEnd(void)
{
    static void (*real)(void) = realGL<void (*)(void)>("glEnd");
    ++modeltest::glCalls().ends;
    real();
}
void glNormal3fv(const GLfloat* v)
{
    static void (*real)(const GLfloat*) = realGL<void (*)(const GLfloat*)>("glNormal3fv");
    modeltest::GLCallLog& log = modeltest::glCalls();
    log.pendingNormal = true;
    std::memcpy(log.normal, v, sizeof(log.normal));
    real(v);
}
void glTexCoord2fv(const GLfloat* v)
{
    static void (*real)(const GLfloat*) = realGL<void (*)(const GLfloat*)>("glTexCoord2fv");
    modeltest::GLCallLog& log = modeltest::glCalls();
    log.pendingTexCoord = true;
    std::memcpy(log.texCoord, v, sizeof(log.texCoord));
    real(v);
}
void glVertex3fv(const GLfloat* v)
{
    static void (*real)(const GLfloat*) = realGL<void (*)(const GLfloat*)>("glVertex3fv");
    modeltest::GLCallLog& log = modeltest::glCalls();
    modeltest::LoggedVertex lv;
    std::memcpy(lv.pos, v, sizeof(lv.pos));
    // The flag tells whether a normal came since the last vertex; the value copied next is the
    // last one seen either way.
    lv.hasNormal = log.pendingNormal;
    std::memcpy(lv.normal, log.normal, sizeof(lv.normal));
    lv.hasTexCoord = log.pendingTexCoord;
    std::memcpy(lv.texCoord, log.texCoord, sizeof(lv.texCoord));
    log.pendingNormal = false;
    log.pendingTexCoord = false;
    // A vertex before the first logged glBegin gets a batch whose mode is no primitive mode.
    if (log.batches.empty())
        log.batches.push_back(modeltest::LoggedBatch{0xFFFF, {}});
    log.batches.back().vertices.push_back(lv);
    real(v);
}
void glPushAttrib(GLbitfield mask)
{
    static void (*real)(GLbitfield) = realGL<void (*)(GLbitfield)>("glPushAttrib");
    ++modeltest::glCalls().pushes;
    modeltest::glCalls().pushMasks.push_back(mask);
    real(mask);
}
void glPopAttrib(void)
{
    static void (*real)(void) = realGL<void (*)(void)>("glPopAttrib");
    ++modeltest::glCalls().pops;
    real();
}
void glBindTexture(GLenum target, GLuint texture)
{
    static void (*real)(GLenum, GLuint) = realGL<void (*)(GLenum, GLuint)>("glBindTexture");
    if (target == GL_TEXTURE_2D)
        modeltest::glCalls().binds.push_back(texture);
    real(target, texture);
}
void glNewList(GLuint list, GLenum mode)
{
    static void (*real)(GLuint, GLenum) = realGL<void (*)(GLuint, GLenum)>("glNewList");
    if (modeltest::g_executeWhileCompiling && mode == GL_COMPILE)
        mode = GL_COMPILE_AND_EXECUTE;
    real(list, mode);
}
}

namespace modeltest
{
void pushHeadOnWhiteLight()
{
    // A w of 0 makes the light directional. GL transforms the position by the current modelview
    // matrix, so that matrix has to be the identity, as setPixelProjection() leaves it, for the
    // light to lie along +z.
    const GLfloat lightPos[4] = {0, 0, 1, 0};
    const GLfloat one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 1};
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
    glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
}

} // namespace modeltest
