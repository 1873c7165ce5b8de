// Appends numbered pattern frames to a crash-safe segment, reporting each one,
// then waits to be killed. Tests kill it to see what survives.
//
//   video_writer_probe PATH COUNT [screen|busy]
//
// With "screen" the segment is written as the recorder writes screen
// captures (H.264, key frames placed by content), frame k showing
// FramePattern::scrollingPage(k), every fifth a repeat of the one before;
// with "busy" the same way, frame k showing FramePattern::busyPage(k).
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
    const bool busy = args.size() > 3 && args.at(3) == QLatin1String("busy");
    const bool screen = busy || (args.size() > 3 && args.at(3) == QLatin1String("screen"));
    VideoWriterSettings settings;
    settings.width = 320;
    settings.height = 240;
    if (screen) {
        settings.codec = VideoWriterSettings::Codec::H264;
        settings.quality = 0.55;
        settings.maxKeyFrameInterval = 10;
        settings.screenCaptures = true;
    }
    auto writer = VideoWriter::open(args.at(1), settings);
    if (!writer)
        return 3;
    for (int i = 0; i < count; ++i) {
        const bool written = !screen ? writer->append(FramePattern::image(i, 320, 240), i)
            : busy                  ? writer->append(FramePattern::busyPage(i, 320, 240), i)
            : i % 5 == 4            ? writer->appendRepeat(i)
                                    : writer->append(FramePattern::scrollingPage(i, 320, 240), i);
        if (!written)
            return 4;
        std::printf("wrote %d\n", i + 1);
        std::fflush(stdout);
    }
    for (;;)
        QThread::sleep(1);
}
