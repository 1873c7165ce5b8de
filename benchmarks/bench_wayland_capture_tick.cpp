// The Wayland back end beside the X11 one, in one run: the corpus's hour of
// real screen content (benchmarks/data/corpus) is shown full screen on an X
// server and, at the same time, played into a PipeWire stream (GStreamer's
// ximagesrc of that screen into a pipewiresink, standing in for the
// compositor) that the Wayland back end receives through the desktop portal
// (the tests' portal stand-in, on the benchmark's private session bus). Each
// tick shows the next frame, then captures it through one back end and
// appends it at 1080 lines with its row, as the recorder's tick does (the
// X11 tick also reads the window list; each stores a repeat when nothing was
// drawn, which the Wayland back end knows by no new frame from the stream or
// by a frame showing the picture it took last: ximagesrc sends one every
// period, changed or not, where a compositor sends none). Ticks are paced (`period` ms apart, the stream at one frame per
// period), so the stream's own work between ticks (receiving frames on
// PipeWire's thread) is counted in the tick after it.
//
// Contents: a still screen (one picture all along), the corpus's typical
// hour and its busy one. Reports, per content and back end, the CPU per
// capture (all threads of this process, showing the frame on the X server not
// counted): median and p95; the bytes one recorded hour (360 captures) takes
// on disk; and, on Wayland, the frames the stream received and copied.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session --
//       ./build/benchmarks/bench_wayland_capture_tick [ticks] [period ms]
// (one command line)
//
// Needs pipewire, wireplumber, gstreamer1.0-pipewire, gstreamer1.0-plugins-good.
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/SettingsStore.h"
#include "Platform/WaylandScreenCapturer.h"
#include "Platform/X11ScreenCapturer.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/PipeWireSandbox.h"

#include "BenchmarkScreen.h"
#include "BenchmarkSupport.h"

#include <QDBusConnection>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

qint64 folderBytes(const QString& path)
{
    qint64 bytes = 0;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

struct Figures {
    std::vector<double> cpu;
    qint64 bytes = 0;
    int ticks = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(10, atoi(argv[1])) : 120;
    const int period = argc > 2 ? std::max(200, atoi(argv[2])) : 500;
    auto x11 = X11ScreenCapturer::open();
    if (!x11) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 1;
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "no session bus (run under dbus-run-session)\n");
        return 1;
    }
    const CaptureDisplay display = x11->shareableContent()->displays.first();
    bench::Screen screen;
    screen.setFlags(Qt::FramelessWindowHint);
    screen.setGeometry(display.frame);
    screen.QWindow::show();

    // The compositor's side: the X screen into a PipeWire stream, one frame a period.
    PipeWireSandbox pipewire;
    QString error;
    if (!pipewire.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString rate = QStringLiteral("%1/%2").arg(1000).arg(period);
    const auto node = pipewire.startPipeline(
        {QStringLiteral("ximagesrc"), QStringLiteral("display-name=") + qEnvironmentVariable("DISPLAY"),
         QStringLiteral("use-damage=false"), QStringLiteral("show-pointer=false"), QStringLiteral("!"),
         QStringLiteral("video/x-raw,framerate=") + rate, QStringLiteral("!"), QStringLiteral("videoconvert"),
         QStringLiteral("!"), QStringLiteral("video/x-raw,format=BGRx")},
        &error);
    if (!node) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    FakeDesktopPortal portal;
    if (!portal.start()) {
        std::fprintf(stderr, "cannot own the portal's name on the session bus\n");
        return 1;
    }
    portal.screenCast().setRemote([&pipewire] { return pipewire.connectClient(); });
    portal.screenCast().setStream(display.frame.size(), [node]() -> std::optional<uint> { return node; });

    QTemporaryDir sessionDir;
    SettingsStore sessionSettings(sessionDir.filePath(QStringLiteral("settings.json")));
    WaylandCaptureSession wayland(QDBusConnection::sessionBus(), sessionSettings);
    // The portal answers from its own thread; the session starts off this one.
    ScreenCapturer::Access access = ScreenCapturer::Access::NeedsPermission;
    QThread* starter = QThread::create([&] { access = wayland.prepare(); });
    starter->start();
    while (!starter->wait(10))
        QCoreApplication::processEvents();
    delete starter;
    if (access != ScreenCapturer::Access::Granted || wayland.displays().isEmpty()) {
        std::fprintf(stderr, "the Wayland screen cast did not start\n");
        return 1;
    }
    const CaptureDisplay cast = wayland.displays().first();

    std::printf("load average before: %s", qPrintable(QString::fromLatin1([] {
                    QFile f(QStringLiteral("/proc/loadavg"));
                    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?\n");
                }())));
    const std::vector<QImage> typicalHour = bench::corpusHour(bench::Content::Typical);
    const std::vector<QImage> busyHour = bench::corpusHour(bench::Content::Busy);
    if (typicalHour.empty() || busyHour.empty()) {
        std::fprintf(stderr, "corpus missing in %s\n", qPrintable(bench::corpusFolder()));
        return 1;
    }
    // A still screen: the typical hour's first picture, shown all along.
    const std::vector<std::pair<const char*, std::vector<QImage>>> contents{
        {"still", {typicalHour.front()}},
        {bench::contentName(bench::Content::Typical), typicalHour},
        {bench::contentName(bench::Content::Busy), busyHour}};
    for (const auto& [contentName, hour] : contents) {
        for (const bool onWayland : {false, true}) {
            QTemporaryDir dir;
            SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
            StorageEnvironment environment;
            environment.applicationFolder = dir.filePath(QStringLiteral("Ombrix"));
            environment.settings = &settings;
            Figures figures;
            const quint64 receivedBefore = wayland.framesReceived();
            const quint64 copiedBefore = wayland.framesCopied();
            {
                StorageManager storage(environment);
                FrameStore frames(storage);
                const QSize size = ScreenRecorder::scaledCaptureSize(display, 1080);
                std::optional<quint64> storedStamp;
                int repeatsInRow = 0;
                double last = bench::processCpuMs();
                QElapsedTimer clock;
                clock.start();
                for (int i = 0; i < ticks; ++i) {
                    const double showStart = threadCpuMs();
                    screen.show(hour[size_t(i) % hour.size()]);
                    double shown = threadCpuMs() - showStart;
                    // The stream's next frame shows the new picture.
                    const qint64 due = qint64(i + 1) * period;
                    while (clock.elapsed() < due) {
                        const double waitStart = threadCpuMs();
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                        shown += threadCpuMs() - waitStart;
                        QThread::msleep(5);
                    }
                    if (onWayland) {
                        // A repeat when the stream brought no new frame.
                        const auto stamp = wayland.changeStamp(cast.id);
                        if (!(stamp && stamp == storedStamp && frames.appendRepeat(QDateTime::currentDateTime(), 0, size))) {
                            const QImage grab = wayland.grab(cast.id);
                            const bool stored = frames.append(grab, QDateTime::currentDateTime(), 0, nullptr, size).has_value();
                            storedStamp = stored ? stamp : std::nullopt;
                        }
                    } else {
                        const auto stamp = x11->displayChangeStamp(display);
                        x11->shareableContent();
                        if (stamp && stamp == storedStamp && frames.appendRepeat(QDateTime::currentDateTime(), 0, size)) {
                            if (++repeatsInRow == 6)
                                x11->releaseBuffers();
                        } else {
                            repeatsInRow = 0;
                            const QImage grab = x11->grabDisplay(display);
                            const bool stored = frames.append(grab, QDateTime::currentDateTime(), 0, nullptr, size).has_value();
                            storedStamp = stored ? stamp : std::nullopt;
                        }
                    }
                    const double now = bench::processCpuMs();
                    figures.cpu.push_back(now - last - shown);
                    last = now;
                }
                frames.finishCurrentSegment();
            }
            figures.ticks = ticks;
            figures.bytes = folderBytes(dir.filePath(QStringLiteral("Ombrix/recordings")));
            std::printf("%s content, %s back end, %d captures at 1080 lines, %d ms apart: CPU per capture median "
                        "%.1f ms, p95 %.1f ms; %.1f MB per recorded hour (360 captures)",
                        contentName, onWayland ? "Wayland (portal + PipeWire)" : "X11", ticks, period,
                        bench::median(figures.cpu), bench::percentile(figures.cpu, 0.95),
                        double(figures.bytes) / figures.ticks * 360 / 1e6);
            if (onWayland)
                std::printf("; stream frames received %llu, copied %llu",
                            static_cast<unsigned long long>(wayland.framesReceived() - receivedBefore),
                            static_cast<unsigned long long>(wayland.framesCopied() - copiedBefore));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    std::printf("load average after: %s", loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().constData() : "?\n");
    return 0;
}
