// Writes one hour of synthetic 1920×1080 screen content as capture segments
// (one frame per 10 s of simulated time, 360 frames) and reports the CPU cost
// per appended frame, the bytes per recorded hour and the time to read one
// random frame back from a closed and from an open segment.
//
//   ./build/benchmarks/bench_segment_writer
#include "Platform/VideoCodec.h"

#include "BenchmarkSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>


int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int width = 1920, height = 1080, frames = 360;
    VideoWriterSettings settings;
    settings.width = width;
    settings.height = height;

    const QString closedPath = dir.filePath(QStringLiteral("closed.mp4"));
    auto writer = VideoWriter::open(closedPath, settings);
    if (!writer) {
        std::fprintf(stderr, "cannot open the writer\n");
        return 1;
    }
    QImage screen(width, height, QImage::Format_RGB32);
    quint32 page = 1;
    bench::drawPage(screen, page);
    std::vector<double> cpu;
    QRandomGenerator rng(7);
    for (int i = 0; i < frames; ++i) {
        if (i % 60 == 59)
            bench::drawPage(screen, ++page); // a full-screen change now and then
        QPainter p(&screen); // a small region changes every frame (typing)
        p.fillRect(300 + static_cast<int>(rng.bounded(1200)), 80 + static_cast<int>(rng.bounded(900)), 180, 14,
                   QColor(30 + rng.bounded(60), 30, 40));
        p.end();
        const double before = bench::processCpuMs();
        writer->append(screen, i);
        cpu.push_back(bench::processCpuMs() - before);
    }
    writer->finish();
    const qint64 bytes = QFileInfo(closedPath).size();

    // An open segment: written but not finished.
    const QString openPath = dir.filePath(QStringLiteral("open.mp4"));
    auto openWriter = VideoWriter::open(openPath, settings);
    for (int i = 0; i < 120; ++i)
        openWriter->append(screen, i);

    // Opening a reader happens once per segment (readers are cached); each
    // random read then seeks to the preceding key frame and decodes forward.
    auto readRandom = [&](const QString& path, int count) {
        std::vector<double> opens, reads;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            auto reader = VideoReader::open(path);
            opens.push_back(t.nsecsElapsed() / 1e6);
            for (int j = 0; j < 5 && reader; ++j) {
                t.restart();
                if (!reader->frame(rng.bounded(count)))
                    std::fprintf(stderr, "read failed\n");
                reads.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        return std::pair{bench::median(opens), bench::median(reads)};
    };
    const auto closed = readRandom(closedPath, frames);
    const auto open = readRandom(openPath, 120);
    std::printf("frames: %d at %dx%d, one per 10 s (one recorded hour)\n", frames, width, height);
    std::printf("CPU per appended frame: median %.1f ms, p95 %.1f ms\n", bench::median(cpu), bench::percentile(cpu, 0.95));
    std::printf("bytes per recorded hour: %.2f MB\n", bytes / 1e6);
    std::printf("read one random frame: closed segment %.1f ms (opening its reader %.1f ms), "
                "open segment %.1f ms (opening %.1f ms)\n",
                closed.second, closed.first, open.second, open.first);
    return 0;
}
