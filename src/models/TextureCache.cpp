#include "models/TextureCache.h"

#include <GL/glu.h>
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <iostream>
#include <vector>

#include <strings.h>

namespace
{
// Whether the file name's extension is .tga (in any case): TGA has no
// signature, so SDL_image detects it by no other means.
bool namedTga(const FileLoader::Path& path)
{
    const std::string& name = path.shortPath.empty() ? path.fullPath : path.shortPath;
    const std::string::size_type slash = name.find_last_of('/');
    const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type dot = name.find_last_of('.');
    return dot != std::string::npos && dot > start && name.size() - dot == 4 &&
           strcasecmp(name.c_str() + dot, ".tga") == 0;
}

// Whether any of SDL_image's signature checks claims the bytes. Each check
// rewinds the stream it is given.
bool formatDetected(const FileLoader::Buffer& buffer)
{
    typedef int (*Is)(SDL_RWops*);
    static const Is checks[] = {IMG_isICO, IMG_isCUR, IMG_isBMP, IMG_isGIF, IMG_isJPG, IMG_isLBM, IMG_isPCX,
                                IMG_isPNG, IMG_isPNM, IMG_isTIF, IMG_isXCF, IMG_isXPM, IMG_isXV,  IMG_isWEBP};
    SDL_RWops* rw = SDL_RWFromConstMem(buffer.data, buffer.size);
    if (!rw)
        return false;
    bool detected = false;
    for (Is is : checks)
        if (is(rw))
        {
            detected = true;
            break;
        }
    SDL_RWclose(rw);
    return detected;
}

void reportTooLarge(const FileLoader::Path& path, int width, int height)
{
    std::cerr << "Failed to load image ('" << path.fullPath << "', '" << path.shortPath << "'): " << width
              << " x " << height << " pixels is too large (2 GiB or more as RGBA)" << std::endl;
}
} // namespace

bool TextureCache::rgbaTooLarge(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    return static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4 >= (1ull << 31);
}

GLuint TextureCache::load(const FileLoader::Path& path, FileLoader& loader, bool mipmaps, int mode, int quality)
{
    // The key leaves out mipmaps and quality, so the first successful request for a name settles
    // its filtering and later ones get the same texture.
    const std::string& key = path.shortPath.empty() ? path.fullPath : path.shortPath;
    if (key.empty())
        return 0;
    std::map<std::string, GLuint>::const_iterator it = m_cache.find(key);
    if (it != m_cache.end())
        return it->second;
    GLuint texture = loadTexture(path, loader, mipmaps, mode, quality);
    // A failure is not stored, so the next request for the same key reads the file again.
    if (texture != 0)
        m_cache[key] = texture;
    return texture;
}

TextureCache::~TextureCache()
{
}

GLuint TextureCache::loadTexture(const FileLoader::Path& path, FileLoader& loader, bool mipmaps, int /*mode*/,
                                 int quality)
{
    FileLoader::Buffer buffer = loader.load(path);
    if (buffer.size <= 0)
        return 0;

    // Detection first, so that a file keeps the format its bytes show
    // whatever its name; the first try closes its stream. A file whose
    // format was detected but did not decode (a truncated PNM, say) keeps
    // that decoder's failure: only bytes no format claims are read as TGA.
    SDL_Surface* image = IMG_Load_RW(SDL_RWFromMem(buffer.data, buffer.size), 1);
    if (!image && namedTga(path) && !formatDetected(buffer))
    {
        // The TGA decoder allocates the whole image from the header before
        // it reads a pixel: 18 bytes can ask for gigabytes.
        if (buffer.size >= 18)
        {
            const unsigned char* header = reinterpret_cast<const unsigned char*>(buffer.data);
            const int width = header[12] | header[13] << 8;
            const int height = header[14] | header[15] << 8;
            if (rgbaTooLarge(width, height))
            {
                reportTooLarge(path, width, height);
                return 0;
            }
        }
        char tga[] = "TGA";
        image = IMG_LoadTyped_RW(SDL_RWFromMem(buffer.data, buffer.size), 1, tga);
    }
    if (!image)
    {
        std::cerr << "Failed to load image ('" << path.fullPath << "', '" << path.shortPath
                  << "'): " << SDL_GetError() << std::endl;
        return 0;
    }
    // GLU indexes the image with int: a copy of 2 GiB or more ends inside
    // gluBuild2DMipmaps.
    if (rgbaTooLarge(image->w, image->h))
    {
        reportTooLarge(path, image->w, image->h);
        SDL_FreeSurface(image);
        return 0;
    }

    SDL_PixelFormat format;
    std::memset(&format, 0, sizeof(format));
    format.palette = nullptr;
    format.BitsPerPixel = 32;
    format.BytesPerPixel = 4;
    format.Rmask = 0x000000ff;
    format.Gmask = 0x0000ff00;
    format.Bmask = 0x00ff0000;
    format.Amask = 0xff000000;
    format.Rshift = 0;
    format.Gshift = 8;
    format.Bshift = 16;
    format.Ashift = 24;
    format.alpha = 255;

    SDL_Surface* rgba = SDL_ConvertSurface(image, &format, 0);
    SDL_FreeSurface(image);
    if (!rgba)
    {
        std::cerr << "Image was not converted properly!" << std::endl;
        return 0;
    }

    const int width = rgba->w;
    const int height = rgba->h;
    // Bottom row first, so that t = 0 lies at the image's bottom edge. One
    // spare pixel at the end: GLU's scaler reads up to 3 bytes past the image
    // for some sides that are not powers of two (32 x 252, say).
    std::vector<Uint32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 1);
    if (SDL_MUSTLOCK(rgba))
        SDL_LockSurface(rgba);
    // An image without width has no rows to copy, and no array to copy to.
    for (int r = 0; width > 0 && r < height; ++r)
    {
        const Uint8* src = static_cast<const Uint8*>(rgba->pixels) + static_cast<std::size_t>(r) * rgba->pitch;
        std::memcpy(pixels.data() + static_cast<std::size_t>(height - 1 - r) * width, src,
                    static_cast<std::size_t>(width) * 4);
    }
    if (SDL_MUSTLOCK(rgba))
        SDL_UnlockSurface(rgba);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (quality > 0)
    {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    }
    else
    {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    }
    if (mipmaps)
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    SDL_FreeSurface(rgba);
    return texture;
}
