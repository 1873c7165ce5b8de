// One recorded hour of real screen content through the capture segment store:
// the corpus's 360 captures at 1920×1080 (benchmarks/data/corpus), one per
// 10 s of simulated time, each appended with its capture row into a real
// storage in a temporary folder; once for a typical working hour and once for
// a busy one. Reports the CPU cost per append (all threads: colour conversion,
// encoding, muxing and the row insert), the bytes per recorded hour, and the
// time to decode one random capture of the hour (segments closed; at most four
// readers are cached, so some reads open their segment first, as in use), as
// a thumbnail, and one of the open segment (which the store closes first).
// The first reads of the process (each new decoder taking its memory) are
// shown apart from the random ones.
//
//   ./build/benchmarks/bench_frame_store [typical|busy]
#include "Core/Recording/FrameStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include "BenchmarkSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>
#include <vector>

namespace {

void run(bench::Content content)
{
    const std::vector<QImage> hour = bench::corpusHour(content);
    if (hour.empty()) {
        std::fprintf(stderr, "corpus missing in %s\n", qPrintable(bench::corpusFolder()));
        return;
    }
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    ManualClock clock(1'700'000'000);
    StorageEnvironment environment;
    environment.applicationFolder = dir.filePath(QStringLiteral("Ombrix"));
    environment.settings = &settings;
    environment.clock = &clock;
    StorageManager storage(environment);
    FrameStore store(storage);

    std::vector<double> cpu;
    for (size_t i = 0; i < hour.size(); ++i) {
        const double before = bench::processCpuMs();
        if (!store.append(hour[i], clock.now(), 0))
            std::fprintf(stderr, "append %zu failed\n", i);
        cpu.push_back(bench::processCpuMs() - before);
        clock.advance(10);
    }
    store.finishCurrentSegment();
    // Segments close after 600 s, so the hour lies in several of them.
    const QList<Screenshot> shots = storage.fetchScreenshotsInTimeRange(0, std::numeric_limits<qint64>::max());
    QStringList segments;
    qint64 bytes = 0;
    for (const Screenshot& shot : shots)
        if (!segments.contains(shot.filePath)) {
            segments.append(shot.filePath);
            bytes += QFileInfo(shot.filePath).size();
        }

    // The first decodes of the process: each new reader's decoder takes its
    // buffers and threads (later readers reuse the memory of evicted ones).
    std::vector<double> firstReads;
    for (int i = 0; i < FrameStore::readerCacheLimit && i < segments.size(); ++i) {
        Screenshot shot;
        shot.filePath = segments.at(i);
        shot.frameIndex = 5;
        QElapsedTimer t;
        t.start();
        if (!store.image(shot))
            std::fprintf(stderr, "read failed\n");
        firstReads.push_back(t.nsecsElapsed() / 1e6);
    }

    QRandomGenerator rng(7);
    std::vector<double> reads, readCpu;
    for (int i = 0; i < 100; ++i) {
        const Screenshot& shot = shots.at(rng.bounded(int(shots.size())));
        QElapsedTimer t;
        t.start();
        const double before = bench::processCpuMs();
        if (!store.image(shot))
            std::fprintf(stderr, "read failed: %s #%lld\n", qPrintable(QFileInfo(shot.filePath).fileName()),
                         *shot.frameIndex);
        reads.push_back(t.nsecsElapsed() / 1e6);
        readCpu.push_back(bench::processCpuMs() - before);
    }

    // The same kind of reads for a thumbnail (its longer side 480 pixels).
    std::vector<double> thumbs, thumbCpu;
    for (int i = 0; i < 100; ++i) {
        const Screenshot& shot = shots.at(rng.bounded(int(shots.size())));
        QElapsedTimer t;
        t.start();
        const double before = bench::processCpuMs();
        if (!store.image(shot, 480))
            std::fprintf(stderr, "thumbnail read failed\n");
        thumbs.push_back(t.nsecsElapsed() / 1e6);
        thumbCpu.push_back(bench::processCpuMs() - before);
    }

    // A capture of the open segment: the store closes the segment, opens a
    // reader and decodes. Each trial writes a fresh segment of 60 captures.
    std::vector<double> openReads;
    for (int trial = 0; trial < 5; ++trial) {
        for (int i = 0; i < 60; ++i) {
            store.append(hour[(trial * 60 + i) % hour.size()], clock.now(), 0);
            clock.advance(10);
        }
        const QString open = *store.activeSegmentPath();
        Screenshot shot;
        shot.filePath = open;
        shot.frameIndex = rng.bounded(60);
        QElapsedTimer t;
        t.start();
        if (!store.image(shot))
            std::fprintf(stderr, "read failed\n");
        openReads.push_back(t.nsecsElapsed() / 1e6);
    }

    std::printf("%s hour: %zu captures at %dx%d, one per 10 s, through FrameStore with rows\n",
                bench::contentName(content), hour.size(), hour.front().width(), hour.front().height());
    std::printf("  CPU per append: median %.1f ms, p95 %.1f ms\n", bench::median(cpu), bench::percentile(cpu, 0.95));
    std::printf("  bytes per recorded hour: %.2f MB in %lld segments\n", bytes / 1e6, qint64(segments.size()));
    std::printf("  one random capture: median %.1f ms, p95 %.1f ms (CPU median %.1f ms, p95 %.1f ms); "
                "of the open segment %.1f ms median (closing it included)\n",
                bench::median(reads), bench::percentile(reads, 0.95), bench::median(readCpu),
                bench::percentile(readCpu, 0.95), bench::median(openReads));
    std::printf("  the first captures read after start: median %.1f ms, max %.1f ms\n", bench::median(firstReads),
                *std::max_element(firstReads.begin(), firstReads.end()));
    std::printf("  one random thumbnail (480 px): median %.1f ms, p95 %.1f ms (CPU median %.1f ms, p95 %.1f ms)\n",
                bench::median(thumbs), bench::percentile(thumbs, 0.95), bench::median(thumbCpu),
                bench::percentile(thumbCpu, 0.95));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const bench::Content content : {bench::Content::Typical, bench::Content::Busy})
        if (only.isEmpty() || only == QLatin1String(bench::contentName(content)))
            run(content);
    return 0;
}
