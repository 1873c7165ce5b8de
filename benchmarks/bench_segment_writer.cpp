// One recorded hour of real screen content, typical and busy
// (benchmarks/data/corpus), as six segments of 60 frames (ten minutes at one
// capture per 10 s each), written and read back through the segment writer
// and reader alone, without storage; once with the codec new segments use
// (H.264) and once with the one older segments were written with (HEVC).
// Reports the CPU cost per appended frame, the memory the open encoder holds,
// the bytes per recorded hour, and the time to show one random frame with a
// fresh reader (opening the file included) and with a reader that is already
// open; the first read of the process is shown apart.
//
//   ./build/benchmarks/bench_segment_writer [h264|hevc] [typical|busy] [--save FOLDER] [--no-repeats]
//   ./build/benchmarks/bench_segment_writer --frames-from FOLDER [h264|hevc] [--no-repeats]
//
// --frames-from writes the PNG files of a folder instead, one capture each in
// name order (benchmarks/typed-frames.sh grabs typical work that way), as
// segments of up to 60 frames, and also reports how many were key frames.

// A capture showing the same picture as the one before is appended as a
// repeat of it, as the recorder stores an unchanged screen; with
// --no-repeats every capture is appended whole.
//
// With --save, a sample of decoded captures (one of each still stretch, a few
// of the busy hour) is saved as PNG files beside the original captures, for
// benchmarks/text-legibility.sh.
#include "Core/Recording/FrameStore.h"
#include "Platform/Clock.h"
#include "Platform/FreedMemory.h"

#include "BenchmarkSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using Codec = VideoWriterSettings::Codec;

const char* codecName(Codec codec)
{
    return codec == Codec::H264 ? "h264" : "hevc";
}

// The captures whose text is compared: the middle capture of every run of
// one picture, and of the busy hour, where every capture is new, eight
// captures in the middle of its first segment.
std::vector<int> samplesForLegibility(const std::vector<QImage>& hour)
{
    std::vector<int> samples;
    for (int start = 0, end = 0; start < int(hour.size()); start = end) {
        for (end = start + 1; end < int(hour.size()) && hour[end].constBits() == hour[start].constBits(); ++end) {}
        if (end - start > 1 || (start >= 20 && start < 28))
            samples.push_back((start + end) / 2);
    }
    return samples;
}

void run(Codec codec, const std::vector<QImage>& hour, const char* contentName, const QString& saveFolder, bool repeats)
{
    if (hour.empty()) {
        std::fprintf(stderr, "no frames\n");
        return;
    }
    const int segments = std::max<int>(1, int(hour.size()) / 60);
    const int perSegment = std::min<int>(60, int(hour.size()));
    qint64 keys = 0;
    QTemporaryDir dir;
    ManualClock clock(1'700'000'000);
    std::vector<double> cpu;
    qint64 bytes = 0;
    QStringList paths;
    double openMiB = 0;
    returnFreedMemoryToSystem();
    const double baseMiB = bench::residentMiB();
    // The hour as six segments of 60 frames, as the store writes it.
    for (int segment = 0; segment < segments; ++segment) {
        const QString path = dir.filePath(QStringLiteral("segment%1.mp4").arg(segment));
        auto writer = SegmentWriter::create(path, hour.front().width(), hour.front().height(), clock, codec);
        if (!writer) {
            std::fprintf(stderr, "cannot open the writer\n");
            return;
        }
        for (int i = 0; i < perSegment; ++i) {
            const double before = bench::processCpuMs();
            const int k = segment * perSegment + i;
            if (!(repeats && i > 0 && hour[k].constBits() == hour[k - 1].constBits() && writer->appendRepeat()))
                writer->append(hour[k]);
            cpu.push_back(bench::processCpuMs() - before);
        }
        openMiB = std::max(openMiB, bench::residentMiB() - baseMiB);
        keys += writer->keyFramesWritten();
        writer->finish();
        bytes += QFileInfo(path).size();
        paths.append(path);
    }

    returnFreedMemoryToSystem();
    const double closedMiB = bench::residentMiB() - baseMiB;

    QRandomGenerator rng(11);
    std::vector<double> fresh, warm;
    double first = -1;
    for (int i = 0; i < 60; ++i) {
        const QString& path = paths.at(rng.bounded(int(paths.size())));
        QElapsedTimer t;
        t.start();
        auto reader = SegmentReader::open(path);
        if (!reader || !reader->frame(rng.bounded(perSegment)))
            std::fprintf(stderr, "read failed\n");
        (first < 0 ? first : fresh.emplace_back()) = t.nsecsElapsed() / 1e6;
        for (int j = 0; j < 3 && reader; ++j) {
            t.restart();
            if (!reader->frame(rng.bounded(perSegment)))
                std::fprintf(stderr, "read failed\n");
            warm.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("%s, %s: %d segments of %d frames at %dx%d%s, %lld key frames\n", codecName(codec), contentName,
                segments, perSegment, hour.front().width(), hour.front().height(),
                repeats ? ", unchanged captures as repeats" : "", qlonglong(keys));
    std::printf("  CPU per appended frame: median %.1f ms, p95 %.1f ms, mean %.1f ms\n", bench::median(cpu),
                bench::percentile(cpu, 0.95), std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(cpu.size()));
    std::printf("  resident memory of an open writer: %.1f MiB (%.1f MiB once closed and trimmed)\n", openMiB,
                closedMiB);
    std::printf("  bytes per recorded hour: %.2f MB\n", bytes * 360.0 / (double(segments) * perSegment) / 1e6);
    std::printf("  one random frame: fresh reader median %.1f ms (p95 %.1f ms), open reader median %.1f ms (p95 %.1f ms); "
                "the process's first read %.1f ms; slowest %.1f ms\n",
                bench::median(fresh), bench::percentile(fresh, 0.95), bench::median(warm),
                bench::percentile(warm, 0.95), first,
                std::max(*std::max_element(fresh.begin(), fresh.end()), *std::max_element(warm.begin(), warm.end())));
    std::fflush(stdout);

    if (saveFolder.isEmpty())
        return;
    QDir().mkpath(saveFolder);
    std::unique_ptr<SegmentReader> reader;
    int readerSegment = -1;
    for (const int i : samplesForLegibility(hour)) {
        if (i / perSegment >= segments)
            break;
        if (i / perSegment != readerSegment) {
            readerSegment = i / perSegment;
            reader = SegmentReader::open(paths.at(readerSegment));
        }
        const QString name = QStringLiteral("%1-%2.png").arg(QLatin1String(contentName)).arg(i, 3, 10, QLatin1Char('0'));
        if (const auto image = reader ? reader->frame(i % perSegment) : std::nullopt)
            image->save(QDir(saveFolder).filePath(QLatin1String(codecName(codec)) + QLatin1Char('-') + name));
        hour[i].save(QDir(saveFolder).filePath(QStringLiteral("original-") + name));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString saveFolder;
    if (const int at = args.indexOf(QStringLiteral("--save")); at >= 0) {
        saveFolder = args.value(at + 1);
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    const bool repeats = !args.removeAll(QStringLiteral("--no-repeats"));
    if (const int at = args.indexOf(QStringLiteral("--frames-from")); at >= 0) {
        const QDir folder(args.value(at + 1));
        std::vector<QImage> frames;
        for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            const QImage frame = QImage(folder.filePath(name)).convertToFormat(QImage::Format_RGB32);
            // A capture that shows what the one before showed is the same picture (a repeat).
            frames.push_back(!frames.empty() && frame == frames.back() ? frames.back() : frame);
        }
        for (const Codec codec : {Codec::H264, Codec::HEVC})
            if (!args.contains(QLatin1String(codecName(codec == Codec::H264 ? Codec::HEVC : Codec::H264))))
                run(codec, frames, "frames", saveFolder, repeats);
        return 0;
    }
    for (const Codec codec : {Codec::H264, Codec::HEVC})
        for (const bench::Content content : {bench::Content::Typical, bench::Content::Busy})
            if ((!args.contains(QStringLiteral("h264")) && !args.contains(QStringLiteral("hevc")))
                || args.contains(QLatin1String(codecName(codec))))
                if ((!args.contains(QStringLiteral("typical")) && !args.contains(QStringLiteral("busy")))
                    || args.contains(QLatin1String(bench::contentName(content))))
                    run(codec, bench::corpusHour(content), bench::contentName(content), saveFolder, repeats);
    return 0;
}
