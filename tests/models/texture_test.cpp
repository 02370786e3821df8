#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

#include <GL/glu.h>
#include <SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#endif

#include "ModelTestSupport.h"
#include "models/TextureCache.h"
#include "models/WFObj.h"
#include "support/GLWindowTest.h"
#include "support/TestSupport.h"

using namespace modeltest;

// Whether the last image handed to gluBuild2DMipmaps had the bytes after it
// that GLU's scaler may read. Only the ASan build can tell, so only it wraps
// GLU's function; elsewhere this stays true.
static bool g_mipmap_slack = true;

#if defined(__SANITIZE_ADDRESS__)
extern "C" GLint GLAPIENTRY gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width,
                                              GLsizei height, GLenum format, GLenum type, const void* data)
{
    typedef GLint(GLAPIENTRY * Build)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    static Build real = []() {
        // With this definition in the executable, the linker may drop GLU.
        void* f = dlsym(RTLD_NEXT, "gluBuild2DMipmaps");
        if (!f)
            f = dlsym(dlopen("libGLU.so.1", RTLD_NOW), "gluBuild2DMipmaps");
        return reinterpret_cast<Build>(f);
    }();
    if (data && width > 0 && height > 0)
    {
        const char* end = static_cast<const char*>(data) + static_cast<std::size_t>(width) * height * 4;
        g_mipmap_slack = __asan_region_is_poisoned(const_cast<char*>(end), 4) == nullptr;
    }
    return real(target, internalFormat, width, height, format, type, data);
}
#endif

namespace
{
// A 2 x 2 true-colour TGA, a red row over a blue one (the blue at half alpha
// in 32 bits), its rows stored bottom first as the format's default or top
// first, uncompressed or as one run per row.
std::string redOverBlueTga(int bits, bool rle, bool topFirst)
{
    std::string tga = testsupport::tgaHeader(2, 2, bits, topFirst, rle);
    const std::string red = bits == 32 ? std::string("\0\0\xff\xff", 4) : std::string("\0\0\xff", 3);
    const std::string blue = bits == 32 ? std::string("\xff\0\0\x7f", 4) : std::string("\xff\0\0", 3);
    std::vector<std::string> rows = {blue, red};
    if (topFirst)
        std::swap(rows[0], rows[1]);
    for (const std::string& row : rows)
        tga += rle ? "\x81" + row : row + row; // a run of two pixels, or the two pixels
    return tga;
}

// Image files made once per test process, most with ImageMagick.
const std::string& imageDir()
{
    static std::string dir;
    if (!dir.empty())
        return dir;
    dir = testsupport::makeTempDir();
    const std::vector<std::vector<std::string> > commands = {
        {"convert", "-size", "2x1", "xc:red", "-size", "2x1", "xc:blue", "-append", dir + "/rb.png"},
        {"convert", "-size", "2x1", "xc:red", "-size", "2x1", "xc:blue", "-append", "PNG32:" + dir + "/rb32.png"},
        {"convert", "-size", "2x1", "xc:red", "-size", "2x1", "xc:blue", "-append", dir + "/rb.bmp"},
        {"convert", "-size", "16x8", "xc:red", "-size", "16x8", "xc:blue", "-append", "-quality", "100",
         "-sampling-factor", "1x1", dir + "/rb.jpg"},
        {"convert", "-size", "4x4", "xc:green", dir + "/green.png"},
    };
    for (const std::vector<std::string>& c : commands)
    {
        testsupport::RunResult r = testsupport::runProcess(c);
        EXPECT_EQ(0, r.status) << c.back() << ": " << r.err;
    }
    // ImageMagick writes TGA rows top first but marks them as bottom first,
    // so these are written here.
    testsupport::writeFile(dir + "/rb.tga", redOverBlueTga(24, false, false));
    testsupport::writeFile(dir + "/rb-top.tga", redOverBlueTga(24, false, true));
    testsupport::writeFile(dir + "/rb-rle.tga", redOverBlueTga(24, true, false));
    testsupport::writeFile(dir + "/rb32.tga", redOverBlueTga(32, false, false));
    testsupport::writeFile(dir + "/RB.TGA", redOverBlueTga(24, false, false));
    return dir;
}

// Files read from disk by full path, counting the reads.
class CountingLoader : public FileLoader
{
public:
    int getSize(const Path& path) override { return disk.getSize(path); }
    Buffer load(const Path& path) override
    {
        // Recorded before reading, so a request for a file that cannot be read counts too.
        requests.push_back(path);
        return disk.load(path);
    }
    WFObj::WFFileLoader disk;
    std::vector<Path> requests;
};

class TextureCacheTest : public GLWindowTest
{
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        setPixelProjection();
        glCalls().reset();
    }
    std::string image(const std::string& name) { return imageDir() + "/" + name; }
    static GLint parameter(GLenum pname)
    {
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
        return v;
    }
    static GLint levelWidth(int level)
    {
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        return w;
    }
    // A quad over the whole window, model name.obj, whose one material has
    // the image as its texture; compiled through the cache.
    GLuint compileTexturedQuad(const std::string& name, const std::string& image)
    {
        const std::string dir = imageDir();
        testsupport::writeFile(dir + "/" + name + ".obj", "v 0 0 0\nv 320 0 0\nv 320 240 0\nv 0 240 0\n"
                                                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nmtllib " +
                                                              name + ".mtl\nusemtl tex\nf 1/1 2/2 3/3 4/4\n");
        testsupport::writeFile(dir + "/" + name + ".mtl", "newmtl tex\nmap_Kd " + image + "\n");
        WFObj model(cache);
        EXPECT_TRUE(model.load(FileLoader::Path(dir + "/" + name + ".obj", name + ".obj")));
        return model.render(true, false);
    }
    static GLint bound()
    {
        GLint v = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
        return v;
    }
    // Draws the texture over the whole window and reads the colour at the
    // given texture coordinate t (s = 0.5).
    static std::vector<int> sample(GLuint texture, float t)
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(320, 0);
        glTexCoord2f(1, 1);
        glVertex2f(320, 240);
        glTexCoord2f(0, 1);
        glVertex2f(0, 240);
        glEnd();
        glPopAttrib();
        unsigned char px[4] = {0, 0, 0, 0};
        glReadPixels(160, static_cast<GLint>(t * 240), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return std::vector<int>{px[0], px[1], px[2]};
    }

    TextureCache cache;
    CountingLoader loader;
};

// Compares red, green and blue; alpha is left out.
void expectNear(const std::vector<int>& expected, const std::vector<int>& got, int tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], got[i], tolerance) << what << " channel " << i;
}
} // namespace

TEST_F(TextureCacheTest, RedOverBlueSamplesBlueAtTZero)
{
    struct Case
    {
        const char* file;
        int tolerance;
    } cases[] = {{"rb.png", 0},     {"rb32.png", 0},   {"rb.bmp", 0},     {"rb.jpg", 40},
                 {"rb.tga", 0},     {"rb-top.tga", 0}, {"rb-rle.tga", 0}, {"rb32.tga", 0},
                 {"RB.TGA", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        GLuint t = cache.load(FileLoader::Path(image(c.file), c.file), loader, false, GL_DECAL, 0);
        ASSERT_NE(0u, t);
        // Away from the edges, where the repeating wrap mixes in the far row.
        expectNear({0, 0, 255}, sample(t, 0.1f), c.tolerance, "t = 0.1");
        expectNear({255, 0, 0}, sample(t, 0.9f), c.tolerance, "t = 0.9");
    }
}

TEST_F(TextureCacheTest, TgaIsDecodedByTheNamesExtensionAfterDetection)
{
    const std::string dir = imageDir();
    testsupport::writeFile(dir + "/png.tga", testsupport::readFile(dir + "/rb.png"));
    testsupport::writeFile(dir + "/tga-without-extension", testsupport::readFile(dir + "/rb.tga"));
    // A PPM, red over blue, whose comment is also the header of a TGA: the
    // TGA decoder reads it as 2 x 2 green from its 99th byte on.
    std::string ppm("P6\n#x\0\0xxxxx\x02\0\x02\0\x18\x20\n2 2\n255\n\xff\0\0\xff\0\0\0\0\xff\0\0\xff", 39);
    ppm += std::string(98 - ppm.size(), 'x') + std::string("\x83\0\xff\0", 4);
    testsupport::writeFile(dir + "/ppm.tga", ppm);
    struct Case
    {
        const char* what;
        std::string full, shortName;
        bool loads;
    } cases[] = {
        {"extension of the short name", dir + "/tga-without-extension", "skin.Tga", true},
        {"full path when the short name is empty", dir + "/rb.tga", "", true},
        {"short name without extension", dir + "/rb.tga", "rb", false},
        {"dot in a directory only", dir + "/rb.tga", "maps.tga/rb", false},
        // Detected formats keep their decoder, whatever the name says.
        {"PNG named .tga", dir + "/png.tga", "png.tga", true},
        {"PPM that is also a TGA", dir + "/ppm.tga", "ppm.tga", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FileLoader::Path path(c.full, c.shortName);
        ::testing::internal::CaptureStderr();
        GLuint t = cache.loadTexture(path, loader, false, GL_DECAL, 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.loads)
        {
            ASSERT_NE(0u, t) << err;
            EXPECT_EQ("", err);
            expectNear({0, 0, 255}, sample(t, 0.1f), 0, "t = 0.1");
            expectNear({255, 0, 0}, sample(t, 0.9f), 0, "t = 0.9");
            glDeleteTextures(1, &t);
        }
        else
        {
            EXPECT_EQ(0u, t);
            EXPECT_EQ("Failed to load image ('" + c.full + "', '" + c.shortName + "'): " + SDL_GetError() +
                          "\n",
                      err);
        }
    }
}

TEST_F(TextureCacheTest, TgaKeepsItsAlpha)
{
    GLuint t = cache.load(FileLoader::Path(image("rb32.tga"), "rb32.tga"), loader, false, GL_DECAL, 0);
    ASSERT_NE(0u, t);
    unsigned char texels[2 * 2 * 4];
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    const unsigned char expected[] = {0, 0, 255, 127, 0, 0, 255, 127, 255, 0, 0, 255, 255, 0, 0, 255};
    EXPECT_EQ(std::vector<unsigned char>(expected, expected + 16),
              std::vector<unsigned char>(texels, texels + 16));
}

TEST_F(TextureCacheTest, TgaWithoutPixelsGivesAnEmptyTexture)
{
    // TGA headers may give a side of 0, which the decoder accepts.
    const std::string dir = imageDir();
    const int sizes[][2] = {{0, 5}, {5, 0}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
        testsupport::writeFile(dir + "/empty.tga", testsupport::tgaHeader(size[0], size[1], 24, false));
        FileLoader::Path path(dir + "/empty.tga", "empty.tga");
        GLuint t = cache.loadTexture(path, loader, true, GL_DECAL, 1);
        ASSERT_NE(0u, t);
        GLint height = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(0, levelWidth(0) * height); // no texels
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        glDeleteTextures(1, &t);
    }
}

TEST_F(TextureCacheTest, MipmapsOfSidesThatAreNotPowersOfTwo)
{
    // GLU scales such images before it builds the levels, and its scaler
    // reads a few bytes past the end of the image for some of them (a
    // power-of-two width over another height): 32 x 252 ended the ASan build.
    const std::string dir = imageDir();
    const int sizes[][2] = {{32, 252}, {1, 3}, {64, 77}, {100, 77}, {256, 1000}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
        std::string tga = testsupport::tgaHeader(size[0], size[1], 32, false);
        for (int i = 0; i < size[0] * size[1]; ++i)
            tga += std::string("\x40\x80\xc0\xff", 4); // blue, green, red, alpha
        testsupport::writeFile(dir + "/npot.tga", tga);
        g_mipmap_slack = true;
        GLuint t = cache.loadTexture(FileLoader::Path(dir + "/npot.tga", "npot.tga"), loader, true, GL_DECAL, 1);
        ASSERT_NE(0u, t);
        EXPECT_TRUE(g_mipmap_slack);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        // Every level GLU made is the image's one colour.
        for (int level = 0; levelWidth(level) > 0; ++level)
        {
            GLint w = levelWidth(level), h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
            std::vector<unsigned char> texels(static_cast<std::size_t>(w) * h * 4);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            for (std::size_t i = 0; i < texels.size(); i += 4)
            {
                const std::vector<unsigned char> texel(texels.begin() + i, texels.begin() + i + 4);
                ASSERT_EQ((std::vector<unsigned char>{0xc0, 0x80, 0x40, 0xff}), texel)
                    << "level " << level << " texel " << i / 4;
            }
        }
        glDeleteTextures(1, &t);
    }
}

TEST_F(TextureCacheTest, FileThatIsNeitherDetectedNorTgaNamesItsPaths)
{
    // The TGA decoder is tried on it too, and refuses it.
    const std::string dir = imageDir();
    testsupport::writeFile(dir + "/text.tga", "not an image at all\n");
    FileLoader::Path path(dir + "/text.tga", "text.tga");
    for (int round = 0; round < 2; ++round)
    {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(0u, cache.load(path, loader, true, GL_DECAL, 1));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ("Failed to load image ('" + path.fullPath + "', 'text.tga'): " + SDL_GetError() + "\n",
                  err);
        EXPECT_NE("", std::string(SDL_GetError()));
    }
}

TEST_F(TextureCacheTest, DetectedFormatThatFailsIsNotRetriedAsTga)
{
    // Named .tga, these fail as they do under their own extension, with the
    // decoder's message: the TGA decoder is not tried on them.
    const std::string dir = imageDir();
    // A PPM of 8 x 8 pixels cut off after 102 bytes, whose comment is also
    // the header of a TGA: the TGA decoder reads it as 2 x 2 green.
    std::string ppm("P6\n#x\0\0xxxxx\x02\0\x02\0\x18\x20\n8 8\n255\n\xff\0\0\xff\0\0\0\0\xff\0\0\xff", 39);
    ppm += std::string(98 - ppm.size(), 'x') + std::string("\x83\0\xff\0", 4);
    const std::string png = testsupport::readFile(dir + "/rb32.png");
    struct Case
    {
        const char* stem;
        const char* extension;
        std::string bytes;
    } cases[] = {
        {"cut-ppm", ".ppm", ppm},
        {"cut-png", ".png", png.substr(0, png.size() / 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stem);
        std::string errors[2];
        for (int named = 0; named < 2; ++named)
        {
            const std::string name = c.stem + std::string(named ? ".tga" : c.extension);
            testsupport::writeFile(dir + "/" + name, c.bytes);
            FileLoader::Path path(dir + "/" + name, name);
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(0u, cache.loadTexture(path, loader, false, GL_DECAL, 0)) << name;
            const std::string err = ::testing::internal::GetCapturedStderr();
            // The image library may print warnings of its own first, from
            // bytes past the end of the file that it did not check it got.
            const std::string::size_type at = err.find("Failed to load image ('" + path.fullPath + "', '" + name +
                                                       "'): ");
            ASSERT_NE(std::string::npos, at) << err;
            errors[named] = err.substr(at);
        }
        // The same line but for the names.
        std::string renamed = errors[1];
        const std::string from = c.stem + std::string(".tga"), to = c.stem + std::string(c.extension);
        for (std::string::size_type at = renamed.find(from); at != std::string::npos; at = renamed.find(from, at))
            renamed.replace(at, from.size(), to);
        EXPECT_EQ(errors[0], renamed);
    }
}

namespace
{
// Caps the address space for as long as it lives at what is mapped now plus
// some headroom, so that an image decoded in full fails at once instead of
// taking gigabytes. The sanitizers' shadow memory needs more address space
// than any cap leaves, so their builds go uncapped.
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap(unsigned long long headroom)
    {
#if !defined(__SANITIZE_ADDRESS__)
        unsigned long long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages > 0 && getrlimit(RLIMIT_AS, &m_old) == 0)
        {
            struct rlimit cap = m_old;
            cap.rlim_cur = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + headroom;
            if (m_old.rlim_cur == RLIM_INFINITY || cap.rlim_cur < m_old.rlim_cur)
                m_capped = setrlimit(RLIMIT_AS, &cap) == 0;
        }
#else
        (void)headroom;
#endif
    }
    ~AddressSpaceCap()
    {
        if (m_capped)
            setrlimit(RLIMIT_AS, &m_old);
    }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    struct rlimit m_old = {};
    bool m_capped = false;
};

long peakKb()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

TEST_F(TextureCacheTest, TgaHeaderOfTwoGibibytesIsRefusedBeforeDecoding)
{
    // The decoder would allocate the whole image from these 18 bytes, and
    // GLU would overrun its int indices on the RGBA copy.
    const std::string dir = imageDir();
    struct Case
    {
        int width, height, bits;
        bool rle;
    } cases[] = {
        {16384, 32768, 24, false}, // exactly 2 GiB as RGBA
        {13279, 65535, 24, false},
        {65535, 8193, 32, true},
        {65535, 65535, 32, false}, // 16 GiB, which wraps to below 0 in 32-bit int
    };
    const long before = peakKb();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        testsupport::writeFile(dir + "/huge.tga", testsupport::tgaHeader(c.width, c.height, c.bits, false, c.rle));
        FileLoader::Path path(dir + "/huge.tga", "huge.tga");
        std::string err;
        GLuint t = 0;
        {
            AddressSpaceCap cap(1ull << 30);
            ::testing::internal::CaptureStderr();
            t = cache.load(path, loader, true, GL_DECAL, 1);
            err = ::testing::internal::GetCapturedStderr();
        }
        ASSERT_EQ(0u, t);
        ASSERT_EQ("Failed to load image ('" + path.fullPath + "', 'huge.tga'): " + std::to_string(c.width) + " x " +
                      std::to_string(c.height) + " pixels is too large (2 GiB or more as RGBA)\n",
                  err);
    }
    EXPECT_LT(peakKb() - before, 256 * 1024) << "kB more at the peak";
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST(TextureCacheBound, RgbaCopyOfTwoGibibytesIsTooLarge)
{
    struct Case
    {
        int width, height;
        bool tooLarge;
    } cases[] = {
        {0, 0, false},
        {0, INT_MAX, false},
        {-1, 5, false},
        {16384, 32767, false}, // 4 pixels short of 2 GiB
        {16384, 32768, true},
        {65535, 8192, false},  // the largest TGA below the bound
        {65535, 8193, true},
        {23170, 23170, false},
        {23171, 23171, true},
        {1, 536870911, false},
        {1, 536870912, true},
        {65535, 65535, true}, // 4 x 65535 x 65535 wraps to below 0 in 32 bits
        {65536, 65536, true}, // and to 0
        {INT_MAX, INT_MAX, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tooLarge, TextureCache::rgbaTooLarge(c.width, c.height)) << c.width << " x " << c.height;
}

TEST_F(TextureCacheTest, MipmappedLinearTextureAlsoHasBlueAtBottom)
{
    // With two rows the texel centres are at t = 0.25 and 0.75. Linear filtering mixes the rows
    // elsewhere, so the samples are taken exactly there.
    GLuint t = cache.load(FileLoader::Path(image("rb.png"), "rb.png"), loader, true, GL_DECAL, 1);
    ASSERT_NE(0u, t);
    expectNear({0, 0, 255}, sample(t, 0.25f), 2, "bottom texel centre");
    expectNear({255, 0, 0}, sample(t, 0.75f), 2, "top texel centre");
}

TEST_F(TextureCacheTest, HitReadsNoFileAndBindsNothing)
{
    FileLoader::Path path(image("rb.png"), "rb.png");
    GLuint first = cache.load(path, loader, true, GL_DECAL, 1);
    ASSERT_NE(0u, first);
    EXPECT_EQ(static_cast<GLint>(first), bound()); // a miss leaves its texture bound
    EXPECT_EQ(1u, loader.requests.size());

    // Unbinding first and emptying the log makes any bind done by the hit visible, both in the log
    // and in the current binding.
    glBindTexture(GL_TEXTURE_2D, 0);
    glCalls().reset();
    // Other filters and mode on the hit: the first texture, unchanged.
    EXPECT_EQ(first, cache.load(path, loader, false, GL_MODULATE, 0));
    EXPECT_EQ(1u, loader.requests.size());
    EXPECT_TRUE(glCalls().binds.empty());
    EXPECT_EQ(0, bound());
    // The hit left nothing bound, so the texture must be bound again before its filters can be
    // read.
    glBindTexture(GL_TEXTURE_2D, first);
    EXPECT_EQ(GL_LINEAR, parameter(GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, parameter(GL_TEXTURE_MIN_FILTER));
}

TEST_F(TextureCacheTest, KeyedByShortNameThenFullPath)
{
    // The short name is the key whenever it is not empty, so two different files sharing the name
    // "tex" share one texture.
    GLuint a = cache.load(FileLoader::Path(image("rb.png"), "tex"), loader, false, GL_DECAL, 1);
    GLuint b = cache.load(FileLoader::Path(image("green.png"), "tex"), loader, false, GL_DECAL, 1);
    EXPECT_NE(0u, a);
    EXPECT_EQ(a, b); // the first one's texture; the second file is not read
    EXPECT_EQ(1u, loader.requests.size());

    // With an empty short name the full path becomes the key. The green image was not read above,
    // so this is the second read, and the repeat below it is a hit.
    GLuint c = cache.load(FileLoader::Path(image("green.png"), ""), loader, false, GL_DECAL, 1);
    EXPECT_NE(a, c);
    EXPECT_EQ(c, cache.load(FileLoader::Path(image("green.png"), ""), loader, true, GL_DECAL, 1));
    EXPECT_EQ(2u, loader.requests.size());

    // With both names empty there is nothing to look up or read, and the result is 0.
    EXPECT_EQ(0u, cache.load(FileLoader::Path("", ""), loader, true, GL_DECAL, 1));
    EXPECT_EQ(2u, loader.requests.size()); // the loader is not asked
}

TEST_F(TextureCacheTest, FilterTable)
{
    // The positive qualities here give linear filtering; 0 and -1 give nearest. The mipmap flag
    // selects the matching minification filter.
    struct Case
    {
        int quality;
        bool mipmaps;
        GLint mag, min;
    } cases[] = {
        {1, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
        {5, false, GL_LINEAR, GL_LINEAR},
        {0, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {-1, false, GL_NEAREST, GL_NEAREST},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << " mipmaps " << c.mipmaps);
        GLuint t = cache.loadTexture(FileLoader::Path(image("green.png"), ""), loader, c.mipmaps, GL_DECAL,
                                     c.quality);
        ASSERT_NE(0u, t);
        EXPECT_EQ(static_cast<GLint>(t), bound());
        EXPECT_EQ(c.mag, parameter(GL_TEXTURE_MAG_FILTER));
        EXPECT_EQ(c.min, parameter(GL_TEXTURE_MIN_FILTER));
        EXPECT_EQ(4, levelWidth(0));
        // A 4 by 4 image halves to 2 and then 1, so level 2 is one texel wide when mipmaps were
        // built and absent otherwise.
        EXPECT_EQ(c.mipmaps ? 1 : 0, levelWidth(2));
        // No wrap mode is set: GL's default stays.
        EXPECT_EQ(GL_REPEAT, parameter(GL_TEXTURE_WRAP_S));
        // The cache does not hold this texture, so the test deletes it.
        glDeleteTextures(1, &t);
    }
    // loadTexture neither reads nor fills the cache.
    EXPECT_EQ(4u, loader.requests.size());
    // A fifth read, although the same path has been loaded four times already.
    cache.load(FileLoader::Path(image("green.png"), ""), loader, false, GL_DECAL, 1);
    EXPECT_EQ(5u, loader.requests.size());
}

TEST_F(TextureCacheTest, MissingFileIsRetriedSilently)
{
    // A failed load is not remembered: each request goes to the loader again, so the count rises
    // with i. Nothing is printed, unlike for a file that can be read but not decoded.
    FileLoader::Path path(image("none.png"), "none.png");
    for (int i = 1; i <= 2; ++i)
    {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(0u, cache.load(path, loader, true, GL_DECAL, 1));
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
        EXPECT_EQ(static_cast<size_t>(i), loader.requests.size());
    }
}

TEST_F(TextureCacheTest, BadImagesFailWithMessageEveryTime)
{
    const std::string dir = imageDir();
    const std::string png = testsupport::readFile(dir + "/rb32.png");
    std::string garbage;
    // A fixed formula instead of random numbers, so the bytes are the same on each run.
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 7919 + 13) & 0xff));
    testsupport::writeFile(dir + "/truncated.png", png.substr(0, png.size() / 2));
    // The first 8 bytes of a PNG are just its signature, with no image header after them.
    testsupport::writeFile(dir + "/header-only.png", png.substr(0, 8));
    testsupport::writeFile(dir + "/garbage.png", garbage);
    testsupport::writeFile(dir + "/text.png", "v 1 2 3\n");
    testsupport::writeFile(dir + "/zero.png", "");

    struct Case
    {
        const char* file;
        // An empty file fails as silently as a missing one; the files with content that cannot be
        // decoded print an error.
        bool message;
    } cases[] = {{"truncated.png", true}, {"header-only.png", true}, {"garbage.png", true}, {"text.png", true},
                 {"zero.png", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        FileLoader::Path path(dir + "/" + c.file, c.file);
        // The second round shows that the failure was not cached, since the same message must
        // appear again.
        for (int round = 0; round < 2; ++round)
        {
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(0u, cache.load(path, loader, true, GL_DECAL, 1));
            std::string err = ::testing::internal::GetCapturedStderr();
            if (c.message)
            {
                // The image library may print warnings of its own first;
                // ours is one line, the last.
                const std::string head = "Failed to load image ('" + path.fullPath + "', '" + c.file + "'): ";
                size_t at = err.find("Failed to load image");
                ASSERT_NE(std::string::npos, at) << err;
                // The first and last occurrence coincide, so the message was printed once.
                EXPECT_EQ(at, err.rfind("Failed to load image")) << err;
                EXPECT_TRUE(at == 0 || err[at - 1] == '\n') << err;
                EXPECT_EQ(head, err.substr(at, head.size()));
                // The extra 1 allows for the newline, so at least one character of error text is
                // required.
                EXPECT_GT(err.size(), at + head.size() + 1) << "SDL's error text follows";
                // The first newline after the message is also the last character, so the message
                // is one line with nothing after it.
                EXPECT_EQ(err.size() - 1, err.find('\n', at)) << err;
            }
            else
            {
                EXPECT_EQ("", err);
            }
        }
    }
}

TEST_F(TextureCacheTest, FirstRequestWhileCompilingAList)
{
    GLuint list = glGenLists(1);
    // GL_COMPILE records commands without running them. Creating the texture name is not recorded
    // and happens at once, so load can return a usable name while the image and filters wait in
    // the list.
    glNewList(list, GL_COMPILE);
    GLuint t = cache.load(FileLoader::Path(image("green.png"), "green.png"), loader, true, GL_DECAL, 1);
    glEndList();
    ASSERT_NE(0u, t);
    glBindTexture(GL_TEXTURE_2D, t);
    EXPECT_EQ(0, levelWidth(0)); // no image until the list runs
    // Unbound again, so that the binding seen after glCallList must come from the list.
    glBindTexture(GL_TEXTURE_2D, 0);

    glCallList(list);
    EXPECT_EQ(static_cast<GLint>(t), bound());
    EXPECT_EQ(4, levelWidth(0));
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, parameter(GL_TEXTURE_MIN_FILTER));
    // ImageMagick's "green" is (0, 128, 0), not full green.
    expectNear({0, 128, 0}, sample(t, 0.5f), 2, "green");
    // The full path is empty, so this can succeed only as a hit on the short name.
    EXPECT_EQ(t, cache.load(FileLoader::Path("", "green.png"), loader, true, GL_DECAL, 1));
    EXPECT_EQ(1u, loader.requests.size());
    glDeleteLists(list, 1);
}

TEST_F(TextureCacheTest, ModelTextureHasItsImageBeforeItsListRuns)
{
    // The model's texture is uploaded as the model compiles, outside its
    // list: it holds its image and mipmaps at once, and the list binds it
    // without uploading it again.
    const GLint before = bound();
    GLuint list = compileTexturedQuad("g", "green.png");
    EXPECT_EQ(before, bound()); // the upload's bind does not outlast the compilation

    GLuint t = cache.load(FileLoader::Path("", "green.png"), loader, true, GL_DECAL, 1);
    ASSERT_NE(0u, t);
    EXPECT_TRUE(loader.requests.empty()); // the model's compilation cached it
    glBindTexture(GL_TEXTURE_2D, t);
    EXPECT_EQ(4, levelWidth(0));
    EXPECT_EQ(2, levelWidth(1));
    // A list holding the upload would put the 4x4 image back over this one.
    const unsigned char red[4] = {255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    glBindTexture(GL_TEXTURE_2D, 0);
    glCallList(list);
    glBindTexture(GL_TEXTURE_2D, t);
    EXPECT_EQ(1, levelWidth(0));
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    glDeleteLists(list, 1);
}

TEST_F(TextureCacheTest, ModelMaterialUsesTheCache)
{
    // A material's texture comes through the cache, read by the model's
    // own loader from the library's directory, and is bound in the list.
    const char* const images[][2] = {{"m", "rb.png"}, {"t", "rb.tga"}};
    for (const auto& m : images)
    {
        SCOPED_TRACE(m[1]);
        GLuint list = compileTexturedQuad(m[0], m[1]);

        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glClear(GL_COLOR_BUFFER_BIT);
        glCallList(list);
        glPopAttrib();
        unsigned char low[4], high[4];
        glReadPixels(160, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, low);
        glReadPixels(160, 180, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, high);
        // Texel centres, where linear filtering gives the pure colours.
        EXPECT_NEAR(255, low[2], 2);
        EXPECT_NEAR(0, low[0], 2);
        EXPECT_NEAR(255, high[0], 2);
        EXPECT_NEAR(0, high[2], 2);
        // The texture is cached under the name the library gave.
        EXPECT_NE(0u, cache.load(FileLoader::Path("", m[1]), loader, true, GL_DECAL, 1));
        EXPECT_TRUE(loader.requests.empty());
        glDeleteLists(list, 1);
    }
}
