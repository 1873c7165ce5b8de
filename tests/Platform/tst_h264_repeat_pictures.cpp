// Repeat pictures written into an H.264 stream by hand, and the encoder's
// later pictures renumbered after them, on a small stream made here: one
// macroblock, every picture a slice of raw samples (I_PCM), so that the
// bytes of a slice are exactly the samples chosen. Streams are decoded by
// FFMPEG's H.264 decoder, as the program's reader decodes segments.

#include "Platform/H264RepeatPictures.h"

#include <QTest>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <vector>

namespace {

// The bits of a NAL unit's payload (RBSP), most significant first.
class RbspWriter {
public:
    void u(int bits, uint32_t value)
    {
        for (int i = bits - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    void ue(uint32_t value)
    {
        const uint64_t coded = uint64_t(value) + 1;
        int length = 0;
        while ((coded >> (length + 1)) != 0)
            ++length;
        u(length, 0);
        u(length + 1, uint32_t(coded));
    }
    void se(int32_t value) { ue(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * int64_t(value))); }
    void alignWithZeros()
    {
        while (m_bits % 8)
            bit(false);
    }
    void bytes(const QByteArray& bytes)
    {
        for (const char byte : bytes)
            u(8, uint8_t(byte));
    }
    void trailingBits()
    {
        bit(true);
        alignWithZeros();
    }
    const QByteArray& result() const { return m_bytes; }

private:
    void bit(bool set)
    {
        if (m_bits % 8 == 0)
            m_bytes.append('\0');
        if (set)
            m_bytes.back() = char(uint8_t(m_bytes.back()) | (0x80u >> (m_bits % 8)));
        ++m_bits;
    }
    QByteArray m_bytes;
    qint64 m_bits = 0;
};

// A NAL unit with its start code, its payload with emulation prevention
// bytes: a 03 before any byte of 00…03 that follows two zero bytes.
QByteArray nalUnit(uint8_t header, const QByteArray& rbsp)
{
    QByteArray unit("\0\0\0\1", 4);
    unit.append(char(header));
    int zeros = 0;
    for (const char c : rbsp) {
        const auto byte = uint8_t(c);
        if (zeros == 2 && byte <= 3) {
            unit.append('\3');
            zeros = 0;
        }
        unit.append(c);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

// Baseline, 16×16 (one macroblock), picture order from frame_num, one
// reference picture, 16 frame numbers.
QByteArray sequenceParameterSet()
{
    RbspWriter bits;
    bits.u(8, 66);    // baseline
    bits.u(8, 0xc0);  // constrained
    bits.u(8, 30);    // level 3
    bits.ue(0);       // sequence parameter set 0
    bits.ue(0);       // log2(max frame_num) - 4
    bits.ue(2);       // picture order from frame_num
    bits.ue(1);       // one reference picture
    bits.u(1, 0);     // no gaps in frame_num
    bits.ue(0);       // one macroblock wide
    bits.ue(0);       // and high
    bits.u(1, 1);     // frames only
    bits.u(1, 1);     // direct 8×8 inference
    bits.u(1, 0);     // no cropping
    bits.u(1, 0);     // no VUI
    bits.trailingBits();
    return nalUnit(0x67, bits.result());
}

QByteArray pictureParameterSet()
{
    RbspWriter bits;
    bits.ue(0); // picture parameter set 0
    bits.ue(0); // of sequence parameter set 0
    bits.u(1, 0); // CAVLC
    bits.u(1, 0);
    bits.ue(0); // one slice group
    bits.ue(0);
    bits.ue(0);
    bits.u(1, 0);
    bits.u(2, 0);
    bits.se(0);
    bits.se(0);
    bits.se(0);
    bits.u(1, 1); // slices say whether to deblock
    bits.u(1, 0);
    bits.u(1, 0);
    bits.trailingBits();
    return nalUnit(0x68, bits.result());
}

// The samples of a picture: 256 luma then 64 + 64 chroma.
QByteArray samples(uint8_t luma, const QByteArray& lumaAt100 = {})
{
    QByteArray bytes(256, char(luma));
    bytes.replace(100, lumaAt100.size(), lumaAt100);
    bytes.append(QByteArray(128, char(128)));
    return bytes;
}

// A picture of one intra slice holding `pcm` as raw samples: a key frame
// (frame_num 0) or a reference picture with `frameNum`.
QByteArray slice(bool keyFrame, int frameNum, const QByteArray& pcm)
{
    RbspWriter bits;
    bits.ue(0); // first macroblock
    bits.ue(7); // I, as every slice of the picture
    bits.ue(0); // picture parameter set 0
    bits.u(4, uint32_t(frameNum));
    if (keyFrame) {
        bits.ue(0);   // idr_pic_id
        bits.u(1, 0); // no_output_of_prior_pics
        bits.u(1, 0); // not long-term
    } else {
        bits.u(1, 0); // sliding window marking
    }
    bits.se(0); // QP as the parameter set's
    bits.ue(1); // no deblocking
    bits.ue(25); // I_PCM
    bits.alignWithZeros();
    bits.bytes(pcm);
    bits.trailingBits();
    return nalUnit(keyFrame ? 0x65 : 0x41, bits.result());
}

QByteArray bytesOf(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The pictures of a raw Annex B stream as FFMPEG's H.264 decoder shows them:
// each picture's samples (luma, then both chroma planes), in output order.
QList<QByteArray> decode(const QByteArray& stream)
{
    QList<QByteArray> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecParserContext* parser = codec ? av_parser_init(codec->id) : nullptr;
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            QByteArray samples;
            for (int plane = 0; plane < 3; ++plane) {
                const int width = plane == 0 ? frame->width : frame->width / 2;
                const int height = plane == 0 ? frame->height : frame->height / 2;
                for (int y = 0; y < height; ++y)
                    samples.append(reinterpret_cast<const char*>(frame->data[plane] + y * frame->linesize[plane]), width);
            }
            pictures.append(samples);
        }
    };
    if (parser && context && packet && frame && avcodec_open2(context, codec, nullptr) == 0) {
        // The parser wants padding after its input.
        QByteArray padded = stream;
        padded.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
        const auto* data = reinterpret_cast<const uint8_t*>(padded.constData());
        int left = int(stream.size());
        while (left > 0) {
            const int used = av_parser_parse2(parser, context, &packet->data, &packet->size, data, left, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            if (used < 0)
                break;
            data += used;
            left -= used;
            if (packet->size > 0 && avcodec_send_packet(context, packet) == 0)
                receive();
        }
        // What the parser still holds, then what the decoder still holds.
        if (av_parser_parse2(parser, context, &packet->data, &packet->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0) >= 0
            && packet->size > 0 && avcodec_send_packet(context, packet) == 0)
            receive();
        if (avcodec_send_packet(context, nullptr) == 0)
            receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    if (parser)
        av_parser_close(parser);
    return pictures;
}

} // namespace

class H264RepeatPicturesTest : public QObject {
    Q_OBJECT

private slots:
    // A renumbered slice is written with its emulation prevention bytes
    // where its samples hold a forbidden sequence; read back, the stream
    // shows the key frame twice (the repeat) and then the picture as the
    // encoder's own stream shows it.
    void renumberedSlicesKeepTheirEscapes_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("00 00 00") << QByteArray("\0\0\0", 3) << QByteArray("\0\0\3\0", 4);
        QTest::newRow("00 00 01") << QByteArray("\0\0\1", 3) << QByteArray("\0\0\3\1", 4);
        QTest::newRow("00 00 02") << QByteArray("\0\0\2", 3) << QByteArray("\0\0\3\2", 4);
        QTest::newRow("00 00 03") << QByteArray("\0\0\3", 3) << QByteArray("\0\0\3\3", 4);
    }
    void renumberedSlicesKeepTheirEscapes()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, written);
        const QByteArray headers = sequenceParameterSet() + pictureParameterSet();
        const QByteArray keyFrame = slice(true, 0, samples(60));
        const QByteArray picture = slice(false, 1, samples(200, pattern));
        QVERIFY(picture.contains(written)); // as the encoder writes it

        auto repeats = H264RepeatPictures::make(reinterpret_cast<const uint8_t*>(headers.constData()), int(headers.size()));
        QVERIFY(repeats);
        std::vector<uint8_t> renumbered;
        QVERIFY(repeats->followEncoderPacket(reinterpret_cast<const uint8_t*>(keyFrame.constData()), int(keyFrame.size()),
                                             renumbered));
        QVERIFY(renumbered.empty());
        const QByteArray repeat = bytesOf(repeats->repeat());
        QVERIFY(repeats->followEncoderPacket(reinterpret_cast<const uint8_t*>(picture.constData()), int(picture.size()),
                                             renumbered));
        // The same slice, numbered after the repeat, escaped as any writer must.
        QCOMPARE(bytesOf(renumbered).toHex(' '), slice(false, 2, samples(200, pattern)).toHex(' '));

        const QList<QByteArray> encoders = decode(headers + keyFrame + picture);
        QCOMPARE(encoders.size(), 2);
        QCOMPARE(encoders.at(0), samples(60));
        QCOMPARE(encoders.at(1), samples(200, pattern));
        const QList<QByteArray> repeated = decode(headers + bytesOf(repeats->parameterSet()) + keyFrame + repeat + bytesOf(renumbered));
        QCOMPARE(repeated.size(), 3);
        QCOMPARE(repeated.at(0), encoders.at(0));
        QCOMPARE(repeated.at(1), encoders.at(0));
        QCOMPARE(repeated.at(2), encoders.at(1));
    }
};

QTEST_GUILESS_MAIN(H264RepeatPicturesTest)
#include "tst_h264_repeat_pictures.moc"
