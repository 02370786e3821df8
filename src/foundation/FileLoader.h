#ifndef VORLUNE_FOUNDATION_FILELOADER_H
#define VORLUNE_FOUNDATION_FILELOADER_H

#include <string>

// Abstract access to the bytes of asset files. Readers never open files
// themselves; the owner of a loader decides where names are looked up.
class FileLoader
{
public:
    class Path
    {
    public:
        Path() {}
        Path(const std::string& full, const std::string& shortName)
            : fullPath(full), shortPath(shortName)
        {
        }

        std::string fullPath;  // used unchanged
        std::string shortPath; // resource name a loader may look up itself
    };

    // A shared block of file bytes; size 0 marks a failed load. No zero
    // byte follows the data.
    class Buffer
    {
    public:
        Buffer() : data(new char[1]), size(1), refcount(new int(1)) {}
        explicit Buffer(int sz)
            : data(new char[sz > 0 ? sz : 0]), size(sz > 0 ? sz : 0), refcount(new int(1))
        {
        }
        Buffer(const Buffer& other) : data(other.data), size(other.size), refcount(other.refcount)
        {
            ++*refcount;
        }
        Buffer& operator=(const Buffer& other)
        {
            if (other.refcount != refcount)
            {
                ++*other.refcount;
                release();
                data = other.data;
                size = other.size;
                refcount = other.refcount;
            }
            return *this;
        }
        ~Buffer() { release(); }

        char* data;
        int size;
        int* refcount;

    private:
        void release()
        {
            if (--*refcount <= 0)
            {
                delete[] data;
                delete refcount;
            }
        }
    };

    virtual ~FileLoader() {}

    // Size in bytes, -1 without a usable path, -2 when the file cannot be examined.
    virtual int getSize(const Path& path) = 0;
    // The whole file, or an empty buffer on any failure.
    virtual Buffer load(const Path& path) = 0;
};

#endif
