#ifndef VORLUNE_FOUNDATION_TEXTURELOADER_H
#define VORLUNE_FOUNDATION_TEXTURELOADER_H

#include <GL/gl.h>

#include "foundation/FileLoader.h"

// Abstract source of OpenGL textures. Implementations own the textures they
// make; callers never delete them.
class TextureLoader
{
public:
    virtual ~TextureLoader() {}

    // The texture name for the image, or 0. mode travels with the request
    // only; quality > 0 asks for linear filtering.
    virtual GLuint load(const FileLoader::Path& path, FileLoader& loader, bool mipmaps,
                        int mode, int quality) = 0;
};

#endif
