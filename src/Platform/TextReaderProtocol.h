#pragma once

#include "Platform/TextRecognizer.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cerrno>

#include <unistd.h>

// What the program and its reading process (ombrix-text-reader) say to each
// other over the one socket that is the process's standard input and output.
// The process first answers its start with a text: empty once its engine is
// ready, else why the engine can't start (and it ends). Then, for each image
// the program sends (an ImageHeader and the image's bytes, row after row),
// it answers with the lines it read; none when the image can't be read. An
// answer is its length in bytes (a quint32) and then that many bytes. The
// process ends when the program closes its side.
namespace TextReaderProtocol {

// An image's size and layout, followed by height × bytesPerLine bytes.
struct ImageHeader {
    quint32 width = 0;
    quint32 height = 0;
    quint32 bytesPerLine = 0;
    quint32 format = 0; // QImage::Format, one without a colour table
};

// The largest image the process takes: four times an 8K screen at 32 bits.
inline constexpr qint64 kMostImageBytes = qint64(1) << 30;
// The longest answer the program takes; an image's lines are far shorter.
inline constexpr quint32 kMostAnswerBytes = quint32(1) << 26;

// The reading process's side, which blocks: moves all `size` bytes at `at`
// with `transfer` (read or write) on `fd`, going on after an interruption or
// a part; false at the end of the stream or on an error.
template <typename Transfer, typename Byte>
bool transferAll(Transfer transfer, int fd, Byte* at, size_t size)
{
    while (size > 0) {
        const ssize_t n = transfer(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

inline bool readAll(int fd, void* data, size_t size)
{
    return transferAll(::read, fd, static_cast<char*>(data), size);
}

inline bool writeAll(int fd, const void* data, size_t size)
{
    return transferAll(::write, fd, static_cast<const char*>(data), size);
}

// Writes one answer to `fd`: its length, then its bytes.
inline bool writeAnswer(int fd, const QByteArray& message)
{
    const quint32 size = quint32(message.size());
    return writeAll(fd, &size, sizeof size) && writeAll(fd, message.constData(), size_t(message.size()));
}

inline QByteArray encodeStart(const QString& error)
{
    QByteArray answer;
    QDataStream stream(&answer, QIODevice::WriteOnly);
    stream << error;
    return answer;
}

inline QString decodeStart(const QByteArray& answer)
{
    QDataStream stream(answer);
    QString error;
    stream >> error;
    return error;
}

inline QByteArray encodeLines(const QList<RecognizedTextLine>& lines)
{
    QByteArray answer;
    QDataStream stream(&answer, QIODevice::WriteOnly);
    stream << qint32(lines.size());
    for (const RecognizedTextLine& line : lines)
        stream << line.text << line.confidence << line.boundingBox;
    return answer;
}

// Empty when the answer does not hold what encodeLines() writes.
inline QList<RecognizedTextLine> decodeLines(const QByteArray& answer)
{
    QDataStream stream(answer);
    qint32 count = 0;
    stream >> count;
    QList<RecognizedTextLine> lines;
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        RecognizedTextLine line;
        stream >> line.text >> line.confidence >> line.boundingBox;
        if (stream.status() == QDataStream::Ok)
            lines.append(line);
    }
    return stream.status() == QDataStream::Ok ? lines : QList<RecognizedTextLine>();
}

} // namespace TextReaderProtocol
