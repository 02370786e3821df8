#ifndef VORLUNE_AV_OGGHEADERPAGES_H
#define VORLUNE_AV_OGGHEADERPAGES_H

// Tells whether rewinding the decoder of an Ogg Vorbis file gives its first
// samples back as opening it does. Opening starts at the page after the one
// that ends the three codec headers, and skips whatever audio that page
// also carries; rewinding plays that audio. So rewinding is exact only when
// the last header ends its page alone.
class OggHeaderPages
{
public:
    // True when the bytes are Ogg pages whose first logical stream ends its
    // third packet at the end of a page with granule position 0. False for
    // anything else, also for bytes cut short. Reads nothing beyond size.
    static bool headersEndTheirPage(const unsigned char* data, long size);
};

#endif
