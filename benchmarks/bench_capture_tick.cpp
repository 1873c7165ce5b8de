// The cost of recording on a real X server: each tick grabs the 1920×1080
// display, paints over a blocked window, scales to the capture height and
// appends the frame and its row, as the recorder's tick does. Reports CPU time
// per tick and the resident memory after 600 ticks (ten minutes at the
// shortest interval), run back to back.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ./build/benchmarks/bench_capture_tick
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Core/Recording/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/X11ScreenCapturer.h"

#include "BenchmarkSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto capturer = X11ScreenCapturer::open();
    if (!capturer) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 1;
    }
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    StorageEnvironment environment;
    environment.applicationFolder = dir.filePath(QStringLiteral("Ombrix"));
    environment.settings = &settings;
    StorageManager storage(environment);
    FrameStore frames(storage);

    const auto content = capturer->shareableContent();
    const CaptureDisplay display = content->displays.first();
    const QSize size = ScreenRecorder::scaledCaptureSize(display, 1080);
    const QList<QRect> blocked{QRect(300, 200, 500, 400)};

    std::vector<double> cpu;
    const long before = residentKiB();
    for (int i = 0; i < 600; ++i) {
        const double start = bench::processCpuMs();
        QImage grab = capturer->grabDisplay(display);
        capturer->shareableContent(); // the window list read before masking
        ScreenRecorder::maskWindows(grab, display.frame, blocked);
        const QImage scaled = grab.size() == size ? grab : grab.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        frames.append(scaled, QDateTime::currentDateTime(), capturer->idleSeconds().value_or(0));
        cpu.push_back(bench::processCpuMs() - start);
    }
    const long recording = residentKiB();
    frames.finishCurrentSegment();
    std::printf("capture tick at %dx%d (grab, window list, mask, scale, encode, row), 600 ticks\n", size.width(), size.height());
    std::printf("CPU per tick: median %.1f ms, p95 %.1f ms\n", bench::percentile(cpu, 0.5), bench::percentile(cpu, 0.95));
    std::printf("resident memory: %.1f MB before, %.1f MB while recording (segment open), %.1f MB after closing it\n",
                before / 1024.0, recording / 1024.0, residentKiB() / 1024.0);
    return 0;
}
