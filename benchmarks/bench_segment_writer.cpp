// One capture segment (60 frames: ten minutes at one capture per 10 s) of
// real screen content, typical and busy (benchmarks/data/corpus), written and
// read back through the segment writer and reader alone, without storage.
// Reports the CPU cost per appended frame, the bytes per recorded hour, and
// the time to show one random frame with a fresh reader (opening the file
// included) and with a reader that is already open.
//
//   ./build/benchmarks/bench_segment_writer
#include "Core/Recording/FrameStore.h"
#include "Platform/Clock.h"

#include "BenchmarkSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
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
    ManualClock clock(1'700'000'000);
    std::vector<double> cpu;
    qint64 bytes = 0;
    QStringList paths;
    // The hour as six segments of 60 frames, as the store writes it.
    for (int segment = 0; segment < 6; ++segment) {
        const QString path = dir.filePath(QStringLiteral("segment%1.mp4").arg(segment));
        auto writer = SegmentWriter::create(path, hour.front().width(), hour.front().height(), clock);
        if (!writer) {
            std::fprintf(stderr, "cannot open the writer\n");
            return;
        }
        for (int i = 0; i < 60; ++i) {
            const double before = bench::processCpuMs();
            writer->append(hour[segment * 60 + i]);
            cpu.push_back(bench::processCpuMs() - before);
        }
        writer->finish();
        bytes += QFileInfo(path).size();
        paths.append(path);
    }

    QRandomGenerator rng(11);
    std::vector<double> fresh, warm;
    for (int i = 0; i < 60; ++i) {
        const QString& path = paths.at(rng.bounded(int(paths.size())));
        QElapsedTimer t;
        t.start();
        auto reader = SegmentReader::open(path);
        if (!reader || !reader->frame(rng.bounded(60)))
            std::fprintf(stderr, "read failed\n");
        fresh.push_back(t.nsecsElapsed() / 1e6);
        for (int j = 0; j < 3 && reader; ++j) {
            t.restart();
            if (!reader->frame(rng.bounded(60)))
                std::fprintf(stderr, "read failed\n");
            warm.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("%s content: 6 segments of 60 frames at %dx%d\n", bench::contentName(content), hour.front().width(),
                hour.front().height());
    std::printf("  CPU per appended frame: median %.1f ms, p95 %.1f ms\n", bench::median(cpu),
                bench::percentile(cpu, 0.95));
    std::printf("  bytes per recorded hour: %.2f MB\n", bytes / 1e6);
    std::printf("  one random frame: fresh reader median %.1f ms (p95 %.1f ms), open reader median %.1f ms (p95 %.1f ms)\n",
                bench::median(fresh), bench::percentile(fresh, 0.95), bench::median(warm),
                bench::percentile(warm, 0.95));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const bench::Content content : {bench::Content::Typical, bench::Content::Busy})
        run(content);
    return 0;
}
