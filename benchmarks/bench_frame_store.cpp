// One recorded hour through the capture segment store: 360 synthetic
// 1920×1080 screen-like captures (text-like content, a small region changing
// per capture, a full-screen change every 60), one per 10 s of simulated time,
// each appended with its capture row into a real storage in a temporary
// folder. Reports the CPU cost per append (all threads: encoding, muxing and
// the row insert), the bytes per recorded hour, and the time to decode one
// random capture from a closed segment and from the open one (which the store
// closes first).
//
//   ./build/benchmarks/bench_frame_store
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include "BenchmarkSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

namespace {

Screenshot capture(const QString& path, qint64 index)
{
    Screenshot s;
    s.filePath = path;
    s.frameIndex = index;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    ManualClock clock(1'700'000'000);
    StorageEnvironment environment;
    environment.applicationFolder = dir.filePath(QStringLiteral("Ombrix"));
    environment.settings = &settings;
    environment.clock = &clock;
    StorageManager storage(environment);
    FrameStore store(storage);

    const int width = 1920, height = 1080, frames = 360;
    QImage screen(width, height, QImage::Format_RGB32);
    quint32 page = 1;
    bench::drawPage(screen, page);
    std::vector<double> cpu;
    QRandomGenerator rng(7);
    for (int i = 0; i < frames; ++i) {
        if (i % 60 == 59)
            bench::drawPage(screen, ++page);
        QPainter p(&screen);
        p.fillRect(300 + static_cast<int>(rng.bounded(1200)), 80 + static_cast<int>(rng.bounded(900)), 180, 14,
                   QColor(30 + rng.bounded(60), 30, 40));
        p.end();
        const double before = bench::processCpuMs();
        if (!store.append(screen, clock.now(), 0))
            std::fprintf(stderr, "append %d failed\n", i);
        cpu.push_back(bench::processCpuMs() - before);
        clock.advance(10);
    }
    store.finishCurrentSegment();
    // Segments close after 600 s, so the hour lies in several of them.
    const QList<Screenshot> hour = storage.fetchScreenshotsInTimeRange(0, std::numeric_limits<qint64>::max());
    QStringList segments;
    qint64 bytes = 0;
    for (const Screenshot& shot : hour)
        if (!segments.contains(shot.filePath)) {
            segments.append(shot.filePath);
            bytes += QFileInfo(shot.filePath).size();
        }

    // Random captures of the closed hour. At most four readers are cached, so
    // some reads open their segment's reader first, as in use.
    std::vector<double> closedReads;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        const Screenshot& shot = hour.at(rng.bounded(int(hour.size())));
        if (!store.image(shot))
            std::fprintf(stderr, "read failed: %s #%lld\n", qPrintable(QFileInfo(shot.filePath).fileName()), *shot.frameIndex);
        closedReads.push_back(t.nsecsElapsed() / 1e6);
    }

    // A capture of the open segment: the store closes the segment, opens a
    // reader and decodes. Each trial writes a fresh segment of 60 captures
    // (600 s).
    std::vector<double> openReads;
    for (int trial = 0; trial < 5; ++trial) {
        for (int i = 0; i < 60; ++i) {
            store.append(screen, clock.now(), 0);
            clock.advance(10);
        }
        const QString open = *store.activeSegmentPath();
        QElapsedTimer t;
        t.start();
        if (!store.image(capture(open, rng.bounded(60))))
            std::fprintf(stderr, "read failed\n");
        openReads.push_back(t.nsecsElapsed() / 1e6);
    }

    std::printf("captures: %d at %dx%d, one per 10 s (one recorded hour), through FrameStore with rows\n", frames,
                width, height);
    std::printf("CPU per append: median %.1f ms, p95 %.1f ms\n", bench::median(cpu), bench::percentile(cpu, 0.95));
    std::printf("bytes per recorded hour: %.2f MB in %lld segments\n", bytes / 1e6, qint64(segments.size()));
    std::printf("decode one random capture: closed segment median %.1f ms (p95 %.1f ms); "
                "open segment %.1f ms median (closing it included)\n",
                bench::median(closedReads), bench::percentile(closedReads, 0.95), bench::median(openReads));
    return 0;
}
