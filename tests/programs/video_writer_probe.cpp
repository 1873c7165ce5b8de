// Appends numbered pattern frames to a crash-safe segment, reporting each one,
// then waits to be killed. Tests kill it to see what survives.
#include "Platform/VideoCodec.h"
#include "helpers/FramePattern.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const int count = args.at(2).toInt();
    VideoWriterSettings settings;
    settings.width = 320;
    settings.height = 240;
    auto writer = VideoWriter::open(args.at(1), settings);
    if (!writer)
        return 3;
    for (int i = 0; i < count; ++i) {
        if (!writer->append(FramePattern::image(i, 320, 240), i))
            return 4;
        std::printf("wrote %d\n", i + 1);
        std::fflush(stdout);
    }
    for (;;)
        QThread::sleep(1);
}
