#include "Platform/H264RepeatPictures.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

// The payload of a NAL unit without its emulation prevention bytes.
std::vector<uint8_t> unescape(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

// Appends `payload` with emulation prevention bytes: no 00 00 0x (x ≤ 3)
// inside a NAL unit.
void appendEscaped(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload)
{
    int zeros = 0;
    for (const uint8_t byte : payload) {
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
}

class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& bytes, size_t startBit = 0) : m_bytes(bytes), m_bit(startBit) {}

    uint32_t u(int bits)
    {
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            if (m_bit >= m_bytes.size() * 8) {
                m_ok = false;
                return 0;
            }
            value = (value << 1) | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1u);
            ++m_bit;
        }
        return value;
    }
    uint32_t ue()
    {
        int zeros = 0;
        while (u(1) == 0 && m_ok)
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        return zeros ? (uint32_t(1) << zeros) - 1 + u(zeros) : 0;
    }
    int32_t se()
    {
        const uint32_t k = ue();
        return k & 1 ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
    size_t position() const { return m_bit; }
    bool ok() const { return m_ok; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_bit;
    bool m_ok = true;
};

class BitWriter {
public:
    void u(int bits, uint32_t value)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_bit % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= uint8_t(((value >> i) & 1u) << (7 - m_bit % 8));
            ++m_bit;
        }
    }
    void ue(uint32_t value)
    {
        const uint64_t coded = uint64_t(value) + 1;
        int bits = 0;
        while ((coded >> bits) > 1)
            ++bits;
        u(bits, 0);
        u(bits + 1, uint32_t(coded));
    }
    void se(int32_t value) { ue(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * int64_t(value))); }
    // The stop bit and zeros up to the next byte.
    void trailingBits()
    {
        u(1, 1);
        while (m_bit % 8)
            u(1, 0);
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bit = 0;
};

// The NAL units of an Annex B buffer: where each one's header byte starts and
// where it ends (before the next start code).
struct Unit {
    size_t begin;
    size_t end;
};

std::vector<Unit> annexBUnits(const uint8_t* data, size_t size)
{
    std::vector<Unit> units;
    size_t i = 0;
    auto startCodeAt = [&](size_t at) { return at + 3 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1; };
    while (i < size && !startCodeAt(i))
        ++i;
    while (i < size) {
        const size_t begin = i + 3;
        size_t j = begin;
        while (j < size && !startCodeAt(j))
            ++j;
        size_t end = j;
        while (end > begin && data[end - 1] == 0 && j < size) // the zero byte of a four-byte start code
            --end;
        units.push_back({begin, end});
        i = j;
    }
    return units;
}

constexpr uint8_t startCode[] = {0, 0, 0, 1};

void skipScalingList(BitReader& bits, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && bits.ok(); ++j) {
        if (next != 0)
            next = (last + bits.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

std::optional<H264RepeatPictures> H264RepeatPictures::make(const uint8_t* headers, int size)
{
    if (!headers || size <= 0)
        return std::nullopt;
    H264RepeatPictures pictures;
    bool haveSps = false;
    int highestPps = -1;
    for (const Unit& unit : annexBUnits(headers, size_t(size))) {
        if (unit.end <= unit.begin)
            continue;
        const int type = headers[unit.begin] & 0x1f;
        const std::vector<uint8_t> payload = unescape(headers + unit.begin + 1, unit.end - unit.begin - 1);
        BitReader bits(payload);
        if (type == 7) {
            if (haveSps)
                return std::nullopt; // one sequence only
            const uint32_t profile = bits.u(8);
            bits.u(16); // constraint flags, level
            pictures.m_spsId = int(bits.ue());
            switch (profile) {
            case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
            case 139: case 134: case 135: {
                const uint32_t chromaFormat = bits.ue();
                if (chromaFormat == 3 && bits.u(1))
                    return std::nullopt; // separate colour planes
                bits.ue(); // luma bit depth
                bits.ue(); // chroma bit depth
                bits.u(1);
                if (bits.u(1)) { // scaling matrices
                    for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i)
                        if (bits.u(1))
                            skipScalingList(bits, i < 6 ? 16 : 64);
                }
                break;
            }
            default:
                break;
            }
            pictures.m_log2MaxFrameNum = int(bits.ue()) + 4;
            if (bits.ue() != 2) // picture order from frame_num only
                return std::nullopt;
            const uint32_t referenceFrames = bits.ue();
            bits.u(1); // gaps in frame_num allowed
            const uint32_t widthInMbs = bits.ue() + 1;
            const uint32_t heightInMapUnits = bits.ue() + 1;
            const bool framesOnly = bits.u(1);
            if (!bits.ok() || referenceFrames != 1 || !framesOnly || pictures.m_log2MaxFrameNum > 16)
                return std::nullopt;
            pictures.m_macroblocks = int(widthInMbs * heightInMapUnits);
            haveSps = true;
        } else if (type == 8) {
            const int id = int(bits.ue());
            if (!bits.ok())
                return std::nullopt;
            highestPps = std::max(highestPps, id);
        }
    }
    if (!haveSps || highestPps < 0 || highestPps >= 255)
        return std::nullopt;
    pictures.m_ppsId = highestPps + 1;
    return pictures;
}

std::vector<uint8_t> H264RepeatPictures::parameterSet() const
{
    BitWriter bits;
    bits.ue(uint32_t(m_ppsId));
    bits.ue(uint32_t(m_spsId));
    bits.u(1, 0); // CAVLC
    bits.u(1, 0); // no bottom field order
    bits.ue(0); // one slice group
    bits.ue(0); // one reference picture by default (list 0)
    bits.ue(0); // list 1
    bits.u(1, 0); // no weighted prediction
    bits.u(2, 0); // no weighted bi-prediction
    bits.se(0); // initial QP 26
    bits.se(0); // initial QS 26
    bits.se(0); // chroma QP offset
    bits.u(1, 1); // the slices say whether to deblock
    bits.u(1, 0); // no constrained intra prediction
    bits.u(1, 0); // no redundant pictures
    bits.trailingBits();
    std::vector<uint8_t> unit(std::begin(startCode), std::end(startCode));
    unit.push_back(0x68); // reference priority 3, picture parameter set
    appendEscaped(unit, bits.bytes());
    return unit;
}

bool H264RepeatPictures::followEncoderPacket(const uint8_t* data, int size, std::vector<uint8_t>& renumbered)
{
    renumbered.clear();
    const std::vector<Unit> units = annexBUnits(data, size_t(size));
    const int maxFrameNum = 1 << m_log2MaxFrameNum;
    size_t copied = 0;
    for (const Unit& unit : units) {
        if (unit.end <= unit.begin)
            continue;
        const int type = data[unit.begin] & 0x1f;
        const bool reference = (data[unit.begin] >> 5) & 3;
        if (type != 1 && type != 5)
            continue;
        if (type == 5) { // a key frame starts the numbering again
            m_frameNum = 0;
            m_offset = 0;
            m_started = true;
            continue;
        }
        if (!m_started)
            return false;
        // The fields read lie in the slice header's first bytes; the whole
        // slice is unescaped only when it is renumbered.
        const size_t unitSize = unit.end - unit.begin - 1;
        std::vector<uint8_t> payload =
            unescape(data + unit.begin + 1, m_offset == 0 ? std::min<size_t>(unitSize, 32) : unitSize);
        BitReader bits(payload);
        const uint32_t firstMb = bits.ue();
        bits.ue(); // slice type
        bits.ue(); // parameter set
        const size_t at = bits.position();
        const int encoderFrameNum = int(bits.u(m_log2MaxFrameNum));
        if (!bits.ok())
            return false;
        const int frameNum = (encoderFrameNum + m_offset) % maxFrameNum;
        if (firstMb == 0 && reference)
            m_frameNum = frameNum;
        if (m_offset == 0)
            continue;
        for (int i = 0; i < m_log2MaxFrameNum; ++i) {
            const size_t bit = at + size_t(i);
            const uint8_t mask = uint8_t(0x80 >> (bit % 8));
            if ((frameNum >> (m_log2MaxFrameNum - 1 - i)) & 1)
                payload[bit / 8] |= mask;
            else
                payload[bit / 8] &= uint8_t(~mask);
        }
        renumbered.insert(renumbered.end(), data + copied, data + unit.begin + 1);
        appendEscaped(renumbered, payload);
        copied = unit.end;
    }
    if (copied > 0)
        renumbered.insert(renumbered.end(), data + copied, data + size);
    return true;
}

std::vector<uint8_t> H264RepeatPictures::repeat()
{
    const int maxFrameNum = 1 << m_log2MaxFrameNum;
    m_frameNum = (m_frameNum + 1) % maxFrameNum;
    ++m_offset;
    BitWriter bits;
    bits.ue(0); // first macroblock
    bits.ue(5); // P, as every slice of the picture
    bits.ue(uint32_t(m_ppsId));
    bits.u(m_log2MaxFrameNum, uint32_t(m_frameNum));
    bits.u(1, 0); // the parameter set's count of references
    bits.u(1, 0); // the reference list as it stands
    bits.u(1, 0); // sliding window marking
    bits.se(0); // QP as the parameter set's
    bits.ue(1); // no deblocking
    bits.ue(uint32_t(m_macroblocks)); // every macroblock skipped
    bits.trailingBits();
    std::vector<uint8_t> unit(std::begin(startCode), std::end(startCode));
    unit.push_back(0x41); // reference priority 2, slice of a picture other than a key frame
    appendEscaped(unit, bits.bytes());
    return unit;
}
