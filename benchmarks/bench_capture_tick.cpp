// The cost of recording on a real X server: the corpus's hour of real screen
// content (benchmarks/data/corpus) is shown full screen, one frame per tick,
// and each tick grabs the 1920×1080 display, draws the pointer in, reads the
// window list, paints over a blocked window and appends the frame at the
// capture height with its row, as the recorder's tick does; a tick that finds
// nothing drawn since the last grab and the pointer where it was stores a
// repeat of the last frame instead, as the recorder does.
// Reports CPU time per tick (this process, all threads; showing the frame is
// not counted) for a still screen (the corpus's first frame throughout), the
// typical and the busy hour at 1080 lines, and for the typical hour at 720.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ./build/benchmarks/bench_capture_tick [ticks]
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/X11ScreenCapturer.h"

#include "BenchmarkScreen.h"
#include "BenchmarkSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <numeric>
#include <vector>


int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(10, atoi(argv[1])) : 360;
    auto capturer = X11ScreenCapturer::open();
    if (!capturer) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 1;
    }
    const auto content = capturer->shareableContent();
    const CaptureDisplay display = content->displays.first();
    bench::Screen screen;
    screen.setFlags(Qt::FramelessWindowHint);
    screen.setGeometry(display.frame);
    screen.QWindow::show();
    const QList<QRect> blocked{QRect(300, 200, 500, 400)};

    struct Run {
        bench::Content content;
        int height;
        bool still = false;
    };
    for (const Run run : {Run{bench::Content::Typical, 1080, true}, Run{bench::Content::Typical, 1080},
                          Run{bench::Content::Busy, 1080}, Run{bench::Content::Typical, 720}}) {
        const std::vector<QImage> hour = bench::corpusHour(run.content);
        if (hour.empty()) {
            std::fprintf(stderr, "corpus missing in %s\n", qPrintable(bench::corpusFolder()));
            return 1;
        }
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        StorageEnvironment environment;
        environment.applicationFolder = dir.filePath(QStringLiteral("Ombrix"));
        environment.settings = &settings;
        StorageManager storage(environment);
        FrameStore frames(storage);
        const QSize size = ScreenRecorder::scaledCaptureSize(display, run.height);

        std::vector<double> cpu;
        int repeats = 0;
        int repeatsInRow = 0;
        std::optional<quint64> storedStamp;
        std::optional<QPoint> storedSpot;
        for (int i = 0; i < ticks; ++i) {
            screen.show(hour[run.still ? 0 : size_t(i) % hour.size()]);
            const double start = bench::processCpuMs();
            const auto idle = capturer->idleSeconds().value_or(0);
            const auto stamp = capturer->displayChangeStamp(display);
            const auto pointer = capturer->pointer(); // drawn into the frame; a still one keeps a repeat
            const auto spot = pointer ? ScreenRecorder::pointerSpot(display.frame, *pointer) : std::nullopt;
            capturer->shareableContent(); // the window list read before masking
            if (stamp && stamp == storedStamp && spot == storedSpot
                && frames.appendRepeat(QDateTime::currentDateTime(), idle, size)) {
                if (++repeatsInRow == 6)
                    capturer->releaseBuffers(); // as the recorder does once the screen stays still
                ++repeats;
            } else {
                repeatsInRow = 0;
                QImage grab = capturer->grabDisplay(display);
                if (pointer)
                    ScreenRecorder::drawPointer(grab, display.frame, *pointer);
                ScreenRecorder::maskWindows(grab, display.frame, blocked);
                const bool stored = frames.append(grab, QDateTime::currentDateTime(), idle, nullptr, size).has_value();
                storedStamp = stored ? stamp : std::nullopt;
                storedSpot = spot;
            }
            cpu.push_back(bench::processCpuMs() - start);
        }
        frames.finishCurrentSegment();
        std::printf("%s content, capture tick at %dx%d (grab, window list, mask, scale, encode, row), %d ticks, "
                    "%d stored as repeats: CPU median %.1f ms, p95 %.1f ms, mean %.1f ms\n",
                    run.still ? "still" : bench::contentName(run.content), size.width(), size.height(), ticks, repeats,
                    bench::median(cpu), bench::percentile(cpu, 0.95),
                    std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(cpu.size()));
        std::fflush(stdout);
    }
    return 0;
}
