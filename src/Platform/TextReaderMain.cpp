#include "Platform/TextReaderProtocol.h"
#include "Platform/TextRecognizer.h"

#include <QImage>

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
    const QString startError = engine ? QString() : QString::fromStdString(error);
    if (!TextReaderProtocol::writeAnswer(STDOUT_FILENO, TextReaderProtocol::encodeStart(startError)) || !engine)
        return 1;
    for (;;) {
        TextReaderProtocol::ImageHeader header;
        // No image follows: the process ends at once, without taking its
        // engine and the library's data apart.
        if (!TextReaderProtocol::readAll(STDIN_FILENO, &header, sizeof header) || !isReadable(header))
            ::_exit(0);
        QByteArray pixels(qsizetype(header.bytesPerLine) * header.height, Qt::Uninitialized);
        if (!TextReaderProtocol::readAll(STDIN_FILENO, pixels.data(), size_t(pixels.size())))
            ::_exit(0);
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), int(header.width), int(header.height),
                           qsizetype(header.bytesPerLine), QImage::Format(header.format));
        QList<RecognizedTextLine> lines;
        std::string failure;
        if (ombrixReadTextLines(engine, &image, nullptr, &lines, &failure) != 0)
            lines.clear(); // an image whose text can't be read has none
        if (!TextReaderProtocol::writeAnswer(STDOUT_FILENO, TextReaderProtocol::encodeLines(lines)))
            ::_exit(0);
    }
}
