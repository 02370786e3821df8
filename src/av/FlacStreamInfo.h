#ifndef VORLUNE_AV_FLACSTREAMINFO_H
#define VORLUNE_AV_FLACSTREAMINFO_H

// Reads what the sound decoder does not tell about a FLAC file: the bits
// per sample stored in its stream information block, the first metadata
// block after the "fLaC" marker.
class FlacStreamInfo
{
public:
    // The bits per sample (1 to 32), or 0 when the bytes do not start with a
    // complete stream information block. Reads nothing beyond size bytes.
    static int bitsPerSample(const unsigned char* data, long size);

    // Whether the decoder library decodes FLAC of that many bits right: it
    // handles 8 and 16 bits and misreads every other width.
    static bool decodable(int bits) { return bits == 8 || bits == 16; }
};

#endif
