// libFuzzer target: each input is an OBJ model (and, after the first zero
// byte, its material library m.mtl), compiled into a display list that is
// then called. Needs an X server. GL calls are counted on their way to the
// driver, so a primitive too short for its mode stops the run at once.

#include <GL/gl.h>
#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "models/WFObj.h"

namespace
{

class InputLoader : public FileLoader
{
public:
    std::string obj, mtl;
    int getSize(const Path& path) override { return static_cast<int>(text(path).size()); }
    Buffer load(const Path& path) override
    {
        const std::string& t = text(path);
        if (t.empty())
            return Buffer(0);
        Buffer b(static_cast<int>(t.size()));
        std::memcpy(b.data, t.data(), t.size());
        return b;
    }

private:
    const std::string& text(const Path& path) const
    {
        static const std::string none;
        if (path.shortPath == "m.mtl" || path.fullPath == "m.mtl")
            return mtl;
        return path.fullPath == "m.obj" ? obj : none;
    }
};

// Answers every texture request with the same name, so no image is decoded. The name stays 0 until
// LLVMFuzzerInitialize has a GL context to generate it in.
class OneTexture : public TextureLoader
{
public:
    GLuint name = 0;
    GLuint load(const FileLoader::Path&, FileLoader&, bool, int, int) override { return name; }
};

OneTexture g_texture;

// The open primitive: its mode and how many vertices it got so far.
GLenum g_mode = 0;
bool g_open = false;
std::size_t g_vertices = 0;

// Finds the driver's own function behind a wrapper below. RTLD_NEXT skips this program's
// definition; calling the plain name from the wrapper would recurse without end.
template <class F>
F realGL(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f)
    {
        std::fprintf(stderr, "no %s in the GL library\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

// Triangles and quads need a nonzero multiple of 3 or 4: 6 vertices pass as triangles but fail as
// quads. A polygon needs at least 3, and other modes pass unchecked.
bool shortPrimitive(GLenum mode, std::size_t n)
{
    if (mode == GL_TRIANGLES)
        return n == 0 || n % 3 != 0;
    if (mode == GL_QUADS)
        return n == 0 || n % 4 != 0;
    if (mode == GL_POLYGON)
        return n < 3;
    return false;
}

} // namespace

extern "C" {
void glBegin(GLenum mode)
{
    static void (*real)(GLenum) = realGL<void (*)(GLenum)>("glBegin");
    if (g_open)
    {
        std::fprintf(stderr, "glBegin inside glBegin\n");
        std::abort();
    }
    g_open = true;
    g_mode = mode;
    g_vertices = 0;
    real(mode);
}

void glEnd(void)
{
    static void (*real)(void) = realGL<void (*)(void)>("glEnd");
    // Also stops on a glEnd that has no open glBegin.
    if (!g_open || shortPrimitive(g_mode, g_vertices))
    {
        std::fprintf(stderr, "glEnd after %zu vertices of mode %u\n", g_vertices, g_mode);
        std::abort();
    }
    g_open = false;
    real();
}

// The only vertex call that is counted. A renderer using another glVertex variant would need a
// wrapper for it too, or its primitives would look empty at glEnd.
void glVertex3fv(const GLfloat* v)
{
    static void (*real)(const GLfloat*) = realGL<void (*)(const GLfloat*)>("glVertex3fv");
    ++g_vertices;
    real(v);
}

int LLVMFuzzerInitialize(int*, char***)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        std::exit(1);
    }
    // Attributes take effect when the video mode is set, so this has to come first.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!SDL_SetVideoMode(64, 64, 0, SDL_OPENGL))
    {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        std::exit(1);
    }
    glGenTextures(1, &g_texture.name);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputLoader loader;
    const char* text = reinterpret_cast<const char*>(data);
    // With the zero at index 4 of a 10-byte input, the model gets bytes 0 to 3 and the material
    // library the last 5. Without a zero, all of it is model and the library stays empty.
    const void* zero = std::memchr(text, '\0', size);
    const std::size_t objSize = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : size;
    loader.obj.assign(text, objSize);
    if (zero)
        loader.mtl.assign(text + objSize + 1, size - objSize - 1);

    WFObj obj(loader, g_texture);
    if (!obj.load(FileLoader::Path("m.obj", "")))
        return 0;
    // The last byte picks blending while still being part of the text.
    const bool blend = size > 0 && (data[size - 1] & 1);
    GLuint list = obj.render(true, blend);
    glCallList(list);
    glDeleteLists(list, 1);
    // Each call clears one error flag, so loop until none is left to carry over into the next
    // input.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return 0;
}
}
