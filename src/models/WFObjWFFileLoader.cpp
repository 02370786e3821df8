/*
 * Reads a file into one Buffer with plain POSIX calls; load goes on only when getSize reports at
 * least one byte, so an empty file ends like a missing one.
 */
#include "models/WFObjWFFileLoader.h"

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int WFObj::WFFileLoader::getSize(const FileLoader::Path& path)
{
    if (path.fullPath.empty())
        return -1;
    struct stat st;
    if (stat(path.fullPath.c_str(), &st) != 0)
        return -2;
    // A size that an int cannot hold cannot be read into one buffer.
    if (st.st_size < 0 || st.st_size > INT_MAX)
        return -2;
    return static_cast<int>(st.st_size);
}

FileLoader::Buffer WFObj::WFFileLoader::load(const FileLoader::Path& path)
{
    int size = getSize(path);
    if (size <= 0)
        return FileLoader::Buffer(0);
    int fd = open(path.fullPath.c_str(), O_RDONLY);
    if (fd < 0)
        return FileLoader::Buffer(0);
    FileLoader::Buffer buffer(size);
    ssize_t got = read(fd, buffer.data, static_cast<size_t>(size));
    close(fd);
    if (got <= 0)
        return FileLoader::Buffer(0);
    // read may deliver fewer bytes than stat announced, so size is set to what really arrived.
    buffer.size = static_cast<int>(got);
    return buffer;
}
