/*
 * Finds an asset's real path through the engine and reads the file whole into a buffer. Both
 * getSize and load go through resolvePath, so they agree on the file meant.
 */
#include "engine/EngineFileLoader.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>

std::string Engine::EngineFileLoader::resolvePath(const FileLoader::Path& path)
{
    std::string located = m_engine->locateResource(path.shortPath);
    if (located.empty())
        return path.fullPath;
    return located;
}

int Engine::EngineFileLoader::getSize(const FileLoader::Path& path)
{
    std::string p = resolvePath(path);
    if (p.empty())
        return -1;
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return -2;
    // A size the int result cannot carry is as good as unexaminable.
    if (st.st_size < 0 || st.st_size > INT_MAX)
        return -2;
    return static_cast<int>(st.st_size);
}

FileLoader::Buffer Engine::EngineFileLoader::load(const FileLoader::Path& path)
{
    // An empty path makes getSize return -1, so fopen is never reached with it.
    std::string p = resolvePath(path);
    int size = getSize(path);
    if (size > 0)
    {
        FILE* file = std::fopen(p.c_str(), "rb");
        if (file != nullptr)
        {
            FileLoader::Buffer buffer(size);
            // One item of the full size: the result is 1 only when every byte arrived, so a short
            // read counts as failure.
            size_t items = std::fread(buffer.data, static_cast<size_t>(size), 1, file);
            std::fclose(file);
            if (items == 1)
                return buffer;
        }
    }
    return FileLoader::Buffer(0);
}
