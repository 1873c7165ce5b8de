// A stand-in for ombrix-text-reader that speaks its protocol
// (Platform/TextReaderProtocol.h) and fails as OMBRIX_TEXT_READER_STAND_IN
// says; the program runs it as it runs the reader, standard input and output
// one socket. Each image it answers holds one line, "image K" for the K-th.
//
//   ends-at-start   ends before it answers its start
//   answers:N       answers N images, then ends in the middle of the next
//                   (its header read, not its pixels)
//   silent:N        answers N images, then takes the next whole and never
//                   answers, nor ends, until it is killed
//   burns:MS        answers each image once it has spent MS milliseconds of
//                   processor time on it
//   spins:N         answers N images, then takes the next whole and spends
//                   the processor on it without end, never answering
//   stops:N         answers N images, then takes the next whole and stops
//                   itself (SIGSTOP), as a stopped reader is, never answering
//
// In the last three it takes the reader's nice level (the lowest), as the
// reader does.
//
// It bears the reader's process name, and ends with the program.
#include "Platform/TextReaderProtocol.h"

#include <QByteArray>

#include <climits>
#include <csignal>
#include <ctime>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace TextReaderProtocol;

namespace {

qint64 processorTimeNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs until this process has spent `ms` more milliseconds of processor time.
void burn(int ms)
{
    const qint64 until = processorTimeNs() + qint64(ms) * 1'000'000;
    while (processorTimeNs() < until) {
    }
}

} // namespace

int main()
{
    ::prctl(PR_SET_NAME, "ombrix-text");
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const QByteArray mode = qgetenv("OMBRIX_TEXT_READER_STAND_IN");
    if (mode == "ends-at-start")
        return 1;
    const bool silent = mode.startsWith("silent:");
    const bool burns = mode.startsWith("burns:");
    const bool spins = mode.startsWith("spins:");
    const bool stops = mode.startsWith("stops:");
    if (!silent && !burns && !spins && !stops && !mode.startsWith("answers:"))
        return 2;
    const int number = mode.mid(mode.indexOf(':') + 1).toInt();
    const int answered = burns ? INT_MAX : number;
    // Takes the next image whole, and never answers it.
    const bool takesTheNext = silent || spins || stops;
    if (burns || spins || stops)
        ::setpriority(PRIO_PROCESS, 0, TextRecognizer::kLowPriorityNice);
    if (!writeAnswer(STDOUT_FILENO, encodeStart(QString())))
        return 1;
    for (int image = 1;; ++image) {
        ImageHeader header;
        if (!readAll(STDIN_FILENO, &header, sizeof header))
            return 0;
        if (image > answered && !takesTheNext)
            return 0;
        QByteArray pixels(qsizetype(header.bytesPerLine) * header.height, Qt::Uninitialized);
        if (!readAll(STDIN_FILENO, pixels.data(), size_t(pixels.size())))
            return 0;
        if (image > answered) {
            if (spins) {
                for (;;)
                    burn(1000);
            }
            if (stops)
                ::raise(SIGSTOP);
            for (;;)
                ::pause();
        }
        if (burns)
            burn(number);
        const RecognizedTextLine line{QStringLiteral("image %1").arg(image), 0.9f, QRectF(0.1, 0.1, 0.5, 0.05)};
        if (!writeAnswer(STDOUT_FILENO, encodeLines({line})))
            return 0;
    }
}
