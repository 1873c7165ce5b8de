#include "Platform/TextReaderProtocol.h"
#include "Platform/TextRecognizer.h"

#include <QImage>

#include <cerrno>
#include <csignal>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// ombrix-text-reader: the program's text recognition at the lowest priority,
// in a process of its own that the program ends at once when a reading must
// stop (TextRecognizer::recognizeAtLowPriority, TextReaderProtocol.h). Its
// engine is the module's, built in.

extern "C" void* ombrixOpenTextEngine(std::string* error);
extern "C" int ombrixReadTextLines(void* engine, const QImage* image, const TextRecognizer::StopCondition* stop,
                                   QList<RecognizedTextLine>* lines, std::string* error);

namespace {

// Moves all `size` bytes at `at` with `transfer` (read or write) on `fd`,
// going on after an interruption or a part; false at the end of the stream or
// on an error.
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

bool readAll(void* data, size_t size)
{
    return transferAll(::read, STDIN_FILENO, static_cast<char*>(data), size);
}

bool writeAll(const void* data, size_t size)
{
    return transferAll(::write, STDOUT_FILENO, static_cast<const char*>(data), size);
}

bool answer(const QByteArray& message)
{
    const quint32 size = quint32(message.size());
    return writeAll(&size, sizeof size) && writeAll(message.constData(), size_t(message.size()));
}

bool isReadable(const TextReaderProtocol::ImageHeader& header)
{
    const QImage::Format format = QImage::Format(header.format);
    if (header.width < 1 || header.height < 1 || format <= QImage::Format_Indexed8 || format >= QImage::NImageFormats)
        return false;
    const qint64 rowBytes = (qint64(header.width) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    return header.bytesPerLine >= rowBytes && qint64(header.bytesPerLine) * header.height <= TextReaderProtocol::kMostImageBytes;
}

} // namespace

int main()
{
    // The name the program's threads of text recognition bear; and an end
    // with the program, should it go without closing its side.
    ::prctl(PR_SET_NAME, "ombrix-text");
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpriority(PRIO_PROCESS, 0, TextRecognizer::kLowPriorityNice);

    std::string error;
    void* engine = ombrixOpenTextEngine(&error);
    if (!answer(TextReaderProtocol::encodeStart(engine ? QString() : QString::fromStdString(error))) || !engine)
        return 1;
    for (;;) {
        TextReaderProtocol::ImageHeader header;
        // No image follows: the process ends at once, without taking its
        // engine and the library's data apart.
        if (!readAll(&header, sizeof header) || !isReadable(header))
            ::_exit(0);
        QByteArray pixels(qsizetype(header.bytesPerLine) * header.height, Qt::Uninitialized);
        if (!readAll(pixels.data(), size_t(pixels.size())))
            ::_exit(0);
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), int(header.width), int(header.height),
                           qsizetype(header.bytesPerLine), QImage::Format(header.format));
        QList<RecognizedTextLine> lines;
        std::string failure;
        if (ombrixReadTextLines(engine, &image, nullptr, &lines, &failure) != 0)
            lines.clear(); // an image whose text can't be read has none
        if (!answer(TextReaderProtocol::encodeLines(lines)))
            ::_exit(0);
    }
}
