// libFuzzer target: each input is an image file named i.tga, loaded through
// the texture cache (detection first, then the name's type). Needs an X
// server. This target is for the files that reach the by-name retry, so
// inputs that SDL_image knows by their signature are passed over. So are TGA
// headers of more than 4M pixels that the cache does not refuse: the decoder
// allocates those in full before it reads a pixel. The last byte picks
// mipmaps.

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "models/TextureCache.h"

namespace
{

class InputLoader : public FileLoader
{
public:
    std::string bytes;
    int getSize(const Path&) override { return static_cast<int>(bytes.size()); }
    Buffer load(const Path&) override
    {
        if (bytes.empty())
            return Buffer(0);
        Buffer b(static_cast<int>(bytes.size()));
        std::memcpy(b.data, bytes.data(), bytes.size());
        return b;
    }
};

bool detected(const uint8_t* data, size_t size)
{
    typedef int (*Is)(SDL_RWops*);
    static const Is checks[] = {IMG_isICO, IMG_isCUR, IMG_isBMP, IMG_isGIF, IMG_isJPG,
                                IMG_isLBM, IMG_isPCX, IMG_isPNG, IMG_isPNM, IMG_isTIF,
                                IMG_isXCF, IMG_isXPM, IMG_isXV,  IMG_isWEBP};
    for (Is is : checks)
    {
        SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
        const int yes = is(rw);
        SDL_RWclose(rw);
        if (yes)
            return true;
    }
    return false;
}

} // namespace

extern "C" {
int LLVMFuzzerInitialize(int*, char***)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        std::exit(1);
    }
    if (!SDL_SetVideoMode(64, 64, 0, SDL_OPENGL))
    {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        std::exit(1);
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || detected(data, size))
        return 0;
    if (size >= 18)
    {
        const int width = data[12] | data[13] << 8, height = data[14] | data[15] << 8;
        if (static_cast<size_t>(width) * height > (1u << 22) && !TextureCache::rgbaTooLarge(width, height))
            return 0;
    }
    InputLoader loader;
    loader.bytes.assign(reinterpret_cast<const char*>(data), size);
    TextureCache cache;
    const bool mipmaps = data[size - 1] & 1;
    GLuint t = cache.loadTexture(FileLoader::Path("i.tga", "i.tga"), loader, mipmaps, GL_MODULATE, 1);
    if (t != 0)
        glDeleteTextures(1, &t);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return 0;
}
}
