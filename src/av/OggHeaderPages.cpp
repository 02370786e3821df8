/*
 * Walks the Ogg pages from the start of the buffer, using each page's lacing values to find the
 * next, and counts packets ending in the first page's stream until the third decides the answer.
 */
#include "av/OggHeaderPages.h"

#include <cstring>

namespace
{
const long kPageHeaderBytes = 27;
const int kHeaderPackets = 3;

unsigned long read32(const unsigned char* p)
{
    // Each byte is widened before its shift, so a top byte of 128 or more cannot run into an int's
    // sign bit.
    return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}
} // namespace

bool OggHeaderPages::headersEndTheirPage(const unsigned char* data, long size)
{
    if (data == nullptr)
        return false;
    long pos = 0;
    int packets = 0;
    bool first = true;
    unsigned long serial = 0;
    while (pos + kPageHeaderBytes <= size)
    {
        const unsigned char* page = data + pos;
        if (std::memcmp(page, "OggS", 4) != 0)
            return false;
        const long segments = page[26];
        // The lacing table must lie within size before the loop below reads it.
        if (pos + kPageHeaderBytes + segments > size)
            return false;
        const unsigned char* lacing = page + kPageHeaderBytes;
        long body = 0;
        for (long i = 0; i < segments; ++i)
            body += lacing[i];
        if (pos + kPageHeaderBytes + segments + body > size)
            return false;
        const unsigned long pageSerial = read32(page + 14);
        if (first)
            serial = pageSerial;
        first = false;
        // Pages of other streams woven in do not count.
        if (pageSerial == serial)
        {
            bool granuleZero = true;
            for (int i = 6; i < 14; ++i)
                granuleZero = granuleZero && page[i] == 0;
            // Lacing 255, 255, 40 is one packet of 550 bytes; a page ending in 255 leaves its
            // packet open for the next page.
            for (long i = 0; i < segments; ++i)
            {
                // A lacing value below 255 ends a packet.
                if (lacing[i] == 255)
                    continue;
                if (++packets == kHeaderPackets)
                    return i == segments - 1 && granuleZero;
            }
        }
        pos += kPageHeaderBytes + segments + body;
    }
    // The data ended before a third packet did.
    return false;
}
