// Saves one grab of the X display's primary screen, taken by the recorder's
// own capturer, as a lossless PNG. Used by benchmarks/data/record-corpus.sh.
//
//   corpus_grab OUT.png
#include "Platform/X11ScreenCapturer.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: corpus_grab OUT.png\n");
        return 2;
    }
    auto capturer = X11ScreenCapturer::open();
    if (!capturer) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const QList<CaptureDisplay> displays = capturer->displays();
    if (displays.isEmpty())
        return 1;
    const QImage grab = capturer->grabDisplay(displays.first());
    if (grab.isNull() || !grab.save(QString::fromLocal8Bit(argv[1]), "PNG", 0)) {
        std::fprintf(stderr, "grab failed\n");
        return 1;
    }
    return 0;
}
