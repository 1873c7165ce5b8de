#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Pictures that repeat the previous one in an H.264 stream, written by hand
// instead of by the encoder: one slice in which every macroblock is skipped
// (no motion, no residual), a few dozen bytes that cost microseconds to make
// and a decoder nothing but a copy. Used by the segment writer for a screen
// known not to have changed.
//
// The repeats are reference pictures, so that a run of them keeps the
// stream's picture order strictly increasing; the encoder does not know
// about them, so the numbering (frame_num) of its later pictures is moved on
// by as many repeats as came since its last key frame. They use a parameter
// set of their own (CAVLC, no weighting, deblocking switched off), added to
// the stream's headers when it opens.
//
// Only streams this can follow are taken: frames only (no fields), picture
// order derived from frame_num (no B-frames), one reference picture, one
// colour plane. For any other, `make` returns null and the caller lets the
// encoder code the picture again.
class H264RepeatPictures {
public:
    // From the encoder's headers (Annex B: SPS and PPS with start codes).
    // Null when the stream is not one this can follow.
    static std::optional<H264RepeatPictures> make(const uint8_t* headers, int size);

    // The parameter set the repeats use (a NAL unit with its start code), for
    // the stream's headers.
    std::vector<uint8_t> parameterSet() const;

    // Notes one packet of the encoder (Annex B) and, when repeats came since
    // its last key frame, writes the packet with its slices renumbered into
    // `renumbered` (left empty when the packet stays as it is). False when a
    // slice cannot be read: the stream can then no longer be followed.
    bool followEncoderPacket(const uint8_t* data, int size, std::vector<uint8_t>& renumbered);
    // Whether repeats came since the encoder's last key frame (its packets
    // are then renumbered).
    bool renumbering() const { return m_offset != 0; }

    // A repeat of the last picture (Annex B, one slice), and counts it.
    std::vector<uint8_t> repeat();

private:
    H264RepeatPictures() = default;
    int m_spsId = 0;
    int m_ppsId = 1; // ours
    int m_log2MaxFrameNum = 4;
    int m_macroblocks = 0;
    // frame_num of the last reference picture, in the stream as written, and
    // how many repeats came since the encoder's last key frame.
    int m_frameNum = 0;
    int m_offset = 0;
    bool m_started = false;
};
