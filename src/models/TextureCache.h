#ifndef VORLUNE_MODELS_TEXTURECACHE_H
#define VORLUNE_MODELS_TEXTURECACHE_H

#include <GL/gl.h>

#include <map>
#include <string>

#include "foundation/FileLoader.h"
#include "foundation/TextureLoader.h"

// Images decoded with SDL_image into OpenGL textures, each key made once per
// run. Textures are never deleted: they live as long as the GL context.
class TextureCache : public TextureLoader
{
public:
    TextureCache() {}
    // Cached by shortPath, or fullPath when shortPath is empty.
    GLuint load(const FileLoader::Path& path, FileLoader& loader, bool mipmaps, int mode,
                int quality) override;
    virtual ~TextureCache();

    // Makes a new texture from the file without looking at the cache.
    GLuint loadTexture(const FileLoader::Path& path, FileLoader& loader, bool mipmaps, int mode,
                       int quality);

    // Whether the image's RGBA copy would take 2 GiB or more, which the
    // cache refuses to load.
    static bool rgbaTooLarge(int width, int height);

private:
    std::map<std::string, GLuint> m_cache;
};

#endif
