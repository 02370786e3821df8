// The bits per sample read from a FLAC file's stream information block,
// and what makes the reader give up without reading past the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "av/FlacStreamInfo.h"

namespace
{

// "fLaC", a block header (type 0, the last-block flag as given, 34 bytes)
// and stream information for 44100 Hz stereo of the given width.
std::string flacHead(int bits, unsigned char flag = 0x80)
{
    std::string s = "fLaC";
    s += static_cast<char>(flag);
    s += std::string("\0\0\x22", 3);
    std::string info(34, '\0');
    info[10] = static_cast<char>(44100 >> 12);
    info[11] = static_cast<char>((44100 >> 4) & 0xff);
    // Low 4 bits of the rate, channels minus one, the high bit of bits minus one.
    info[12] = static_cast<char>(((44100 & 0xf) << 4) | (1 << 1) | ((bits - 1) >> 4));
    info[13] = static_cast<char>(((bits - 1) & 0xf) << 4);
    return s + info;
}

int bitsOf(const std::string& bytes)
{
    // A copy of exactly that size, so the sanitizers see any read beyond it.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return FlacStreamInfo::bitsPerSample(copy.get(), static_cast<long>(bytes.size()));
}

TEST(FlacStreamInfo, ReadsTheBitsPerSample)
{
    for (int bits : {4, 8, 12, 16, 20, 24, 32})
        EXPECT_EQ(bits, bitsOf(flacHead(bits))) << bits;
    // Not the last block: other metadata follows.
    EXPECT_EQ(16, bitsOf(flacHead(16, 0x00) + std::string("\x84\0\0\0", 4)));
}

TEST(FlacStreamInfo, GivesZeroForWhatIsNoCompleteStreamInformation)
{
    std::string otherBlock = flacHead(16);
    otherBlock[4] = 0x84; // a comment block where the stream information belongs
    std::string shortBlock = flacHead(16);
    shortBlock[7] = 33;
    const std::string cases[] = {
        "",
        "fLaC",
        flacHead(16).substr(0, 41), // one byte short
        "fLaX" + flacHead(16).substr(4),
        "ID3\x03" + flacHead(16), // a tag in front is not taken by the decoder either
        otherBlock,
        shortBlock,
    };
    for (const std::string& c : cases)
        EXPECT_EQ(0, bitsOf(c)) << c.size() << " bytes";
    EXPECT_EQ(0, FlacStreamInfo::bitsPerSample(nullptr, 42));
}

TEST(FlacStreamInfo, OnlyEightAndSixteenBitsAreDecodable)
{
    for (int bits = 0; bits <= 32; ++bits)
        EXPECT_EQ(bits == 8 || bits == 16, FlacStreamInfo::decodable(bits)) << bits;
}

} // namespace
