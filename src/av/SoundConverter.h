#ifndef VORLUNE_AV_SOUNDCONVERTER_H
#define VORLUNE_AV_SOUNDCONVERTER_H

#include <SDL.h>
#include <SDL_sound.h>

#include <string>
#include <vector>

// Turns what a decoder gives at the file's own rate and channel count
// (16-bit samples) into the device format, one block at a time, with SDL's
// audio conversion.
//
// The decoder library can convert by itself, but it resamples stereo sample
// by sample instead of frame by frame, which mixes up the channels; so the
// decoder is opened at the file's own rate and channels and the conversion
// happens here. SDL's resampler keeps no state from one call to the next
// and pads each call with silence, so every block is converted together
// with a margin of the input before and after it, and only the middle,
// which does not reach the padding, is kept. Blocks and margins are whole
// multiples of the rates' common period, so each block gives a whole number
// of frames and the blocks join without drift. The result matches a
// conversion of the whole file at once.
//
// Some rates make a block far longer than one decode chunk (at 11127 Hz
// one common period is 14700 device frames), so a converted block is
// handed out in pieces of at most 8192 bytes, like the decoder's chunks.
//
// A mono file at the device rate needs no resampling: its samples are
// copied to both channels here, exactly, without SDL's float conversion.
class SoundConverter
{
public:
    // For a sample opened at its own rate and channels with 16-bit samples.
    // Check ok() afterwards; error() then says why not.
    explicit SoundConverter(const Sound_Sample* sample);

    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // Whether a sample in this format needs converting for the device.
    static bool needed(const Sound_Sample* sample);

    // The next piece of converted data, decoding and converting a new block
    // once the current one is handed out. Returns its length in bytes
    // (whole device frames, at most 8192) with *data pointing at it, valid
    // until the next call; 0 at the end of the data (or on a decoding
    // error).
    int next(Sound_Sample* sample, const Uint8** data);

    // Forgets the data taken so far and the pieces not yet handed out; call
    // after rewinding the decoder. The last piece handed out stays valid.
    void restart();

private:
    // Fills the window up to its full length from the decoder, silence
    // after the end of the data.
    void fill(Sound_Sample* sample);
    // Converts the next block into m_work and points m_out at its kept
    // middle; false at the end of the data or on an error.
    bool convert(Sound_Sample* sample);

    std::string m_error;
    SDL_AudioCVT m_cvt;
    int m_in_frame_bytes;  // one input frame
    int m_in_period;       // input frames of one common period of the rates
    int m_out_period;      // device frames of one common period
    int m_block;           // input frames converted and kept per block
    int m_margin;          // input frames before and after, converted and dropped
    std::vector<Uint8> m_window; // margin + block + margin input frames
    int m_filled;          // bytes of m_window holding input (or silence)
    bool m_at_end;         // the decoder has given all its data
    int m_data_end;        // then: input frames of real data in the window (may fall below 0)
    const Uint8* m_pending; // decoded bytes not yet taken into the window
    int m_pending_bytes;
    bool m_double;         // mono at the device rate: copied, not converted
    std::vector<Uint8> m_work; // the converted window
    const Uint8* m_out;    // the block's converted bytes not yet handed out
    int m_out_bytes;
};

#endif
