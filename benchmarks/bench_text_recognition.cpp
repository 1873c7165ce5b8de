// What preparing a batch's text costs before the command-line agents are
// called: a 15-minute batch of the corpus (90 captures, one per 10 s, a
// quarter of the typical or the busy hour) written into a real segment, the
// unchanged captures as repeats, then prepared as the transcription does it
// (15 tiles read for their text, the contact sheet drawn). Reports the CPU
// seconds of the whole process (all threads, and the reading process it
// started), not wall time, and what the
// agent gets to read: the words of three characters or more in the tiles'
// text hints and in everything the engine read.
//
//   ./build/benchmarks/bench_text_recognition [typical|busy] [--quarter 0-3] [--before] [--save FOLDER]
//   ./build/benchmarks/bench_text_recognition --frames-from FOLDER [--normal-priority] [--save FOLDER]
//
// Without --before the batch goes through the transcription's own
// preparation: only the tiles that differ from the one before are read, by
// one engine kept for the batch in a process at the lowest nice level, each
// tile whole.
//
// --normal-priority reads on the benchmark's thread instead of in a process
// at the lowest nice level: on a machine busy with other work, that process
// gets little time (the CPU time measured is the same).
//
// --frames-from takes the batch from the PNG files of a folder instead of the
// corpus (benchmarks/typed-frames.sh grabs typed work that way): the 90
// captures show them in name order, each for an equal share of the batch.
//
// --before prepares it the earlier way: every tile read by an engine started
// for it alone; --frames N stops after N tiles.
//
// --save writes the tiles' metadata and all read text to FOLDER, for a diff of
// the two ways.
#include "Core/AI/Agents/ClaudeTranscriptionInput.h"
#include "Core/Recording/FrameStore.h"
#include "Platform/Clock.h"
#include "Platform/TextRecognizer.h"

#include "BenchmarkSupport.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// Counts the distinct words of three characters or more (letters and digits).
int wordCount(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QSet<QString> words;
    for (const QString& word : text.split(separators, Qt::SkipEmptyParts))
        if (word.size() >= 3)
            words.insert(word);
    return int(words.size());
}

QString allText(const QList<QList<ClaudeRecognizedTextBlock>>& texts)
{
    QStringList lines;
    for (qsizetype p = 0; p < texts.size(); ++p) {
        lines.append(QStringLiteral("== tile %1").arg(p + 1));
        for (const ClaudeRecognizedTextBlock& block : texts.at(p))
            lines.append(block.text);
    }
    return lines.join(QLatin1Char('\n'));
}

// "RSS MiB (peak MiB)" of this process, from /proc.
QString residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    QString rss, peak;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.at(0) == "VmRSS:")
            rss = QString::number(fields.at(1).toLongLong() / 1024);
        if (fields.size() >= 2 && fields.at(0) == "VmHWM:")
            peak = QString::number(fields.at(1).toLongLong() / 1024);
    }
    return QStringLiteral("%1 MiB (peak %2 MiB)").arg(rss, peak);
}

// The CPU time of this process and of the reading processes it has
// collected (each is, when its reading returns).
double cpuMsWithReadingProcess()
{
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    return bench::processCpuMs() + ms(children.ru_utime) + ms(children.ru_stime);
}

// Keeps what the engine read, tile by tile, as the preparation asks for it.
class Recording : public TesseractFrameTextRecognizer {
public:
    explicit Recording(bool atLowPriority) : TesseractFrameTextRecognizer(atLowPriority) {}
    QList<QList<ClaudeRecognizedTextBlock>> recognizeFrames(const QList<QImage>& frames) override
    {
        read += frames.size();
        const auto texts = TesseractFrameTextRecognizer::recognizeFrames(frames);
        for (const auto& text : texts)
            distinct.append(text);
        return texts;
    }
    int read = 0;
    QList<QList<ClaudeRecognizedTextBlock>> distinct;
};

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bench::Content content = args.contains(QStringLiteral("busy")) ? bench::Content::Busy : bench::Content::Typical;
    const bool before = args.contains(QStringLiteral("--before"));
    const int quarter = std::clamp(bench::intOption(args, QStringLiteral("--quarter"), 0), 0, 3);
    const int frameLimit = bench::intOption(args, QStringLiteral("--frames"), 15);
    const qsizetype framesAt = args.indexOf(QStringLiteral("--frames-from"));
    const QString framesFolder = framesAt > 0 && framesAt + 1 < args.size() ? args.at(framesAt + 1) : QString();
    const qsizetype saveAt = args.indexOf(QStringLiteral("--save"));
    const QString saveFolder = saveAt > 0 && saveAt + 1 < args.size() ? args.at(saveAt + 1) : QString();

    std::vector<QImage> hour;
    if (framesFolder.isEmpty()) {
        hour = bench::corpusHour(content);
    } else {
        // A quarter hour of the folder's pictures, each shown for an equal
        // share of it (the same image object while it stays: a repeat).
        const QDir folder(framesFolder);
        QList<QImage> pictures;
        for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
            pictures.append(QImage(folder.filePath(name)).convertToFormat(QImage::Format_RGB32));
        for (int i = 0; i < 90 && !pictures.isEmpty(); ++i)
            hour.push_back(pictures.at(qsizetype(i) * pictures.size() / 90));
    }
    if (hour.empty()) {
        std::fprintf(stderr, "no frames in %s\n", qPrintable(framesFolder.isEmpty() ? bench::corpusFolder() : framesFolder));
        return 1;
    }
    // The quarter hour as one segment, the unchanged captures as repeats.
    QTemporaryDir dir;
    ManualClock clock(1'700'000'000);
    const QString segment = dir.filePath(QStringLiteral("segment.mp4"));
    auto writer = SegmentWriter::create(segment, hour.front().width(), hour.front().height(), clock);
    QList<Screenshot> batch;
    for (int i = 0; i < 90 && writer; ++i) {
        const int k = framesFolder.isEmpty() ? quarter * 90 + i : i;
        std::optional<qint64> index;
        if (i > 0 && hour[k].constBits() == hour[k - 1].constBits())
            index = writer->appendRepeat();
        if (!index)
            index = writer->append(hour[k]);
        Screenshot shot;
        shot.id = i + 1;
        shot.capturedAt = 1'700'000'000 + 10 * i;
        shot.filePath = segment;
        shot.frameIndex = index;
        batch.append(shot);
    }
    if (!writer || !writer->finish()) {
        std::fprintf(stderr, "cannot write the segment\n");
        return 1;
    }
    auto reader = SegmentReader::open(segment);
    const auto load = [&reader](const Screenshot& shot) { return reader->frame(*shot.frameIndex); };

    double cpuSeconds = 0;
    QString metadata;
    QList<QList<ClaudeRecognizedTextBlock>> texts;
    int read = 0;
    if (before) {
        // Every tile read by an engine of its own, then the sheet drawn.
        QList<ClaudeTranscriptionTileMetadata> tiles;
        QList<QImage> frames;
        const double start = bench::processCpuMs();
        for (const int index : ClaudeTranscriptionInputBuilder::evenlySpacedIndices(int(batch.size()), 15)) {
            if (frames.size() >= frameLimit)
                break;
            const Screenshot& shot = batch.at(index);
            frames.append(*load(shot));
            QList<ClaudeRecognizedTextBlock> blocks = TesseractFrameTextRecognizer().recognizeText(frames.last());
            const auto appHint = ClaudeTranscriptionInputBuilder::conservativeAppHint(
                blocks.isEmpty() ? std::nullopt : std::optional<QString>(blocks.first().text));
            tiles.append({int(frames.size()), ClaudeTranscriptionInputBuilder::formatTimestamp(shot.capturedAt - batch.first().capturedAt),
                          appHint, ClaudeTranscriptionInputBuilder::selectedOCRText(blocks, appHint, 300)});
            texts.append(blocks);
            ++read;
            std::printf("  tile %2lld read: %.1f s of CPU so far\n", qlonglong(frames.size()),
                        (bench::processCpuMs() - start) / 1000);
            std::fflush(stdout);
        }
        const QImage sheet = ClaudeTranscriptionInputBuilder::renderContactSheet(frames);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        sheet.save(&buffer, "JPEG", 90);
        cpuSeconds = (bench::processCpuMs() - start) / 1000;
        metadata = ClaudeTranscriptionInputBuilder::metadataJSON(tiles);
    } else {
        auto recognizer = std::make_shared<Recording>(!args.contains(QStringLiteral("--normal-priority")));
        const ClaudeTranscriptionInputBuilder builder(recognizer, load, dir.filePath(QStringLiteral("root")));
        const double start = cpuMsWithReadingProcess();
        const auto input = builder.prepare(batch);
        cpuSeconds = (cpuMsWithReadingProcess() - start) / 1000;
        metadata = input->metadataJSON;
        // What each tile read, the repeats taking their frame's text.
        QList<QImage> frames;
        for (const Screenshot& shot : input->selectedScreenshots)
            frames.append(*load(shot));
        for (qsizetype p = 0, d = -1; p < frames.size(); ++p) {
            if (p == 0 || frames.at(p) != frames.at(p - 1))
                ++d;
            texts.append(recognizer->distinct.value(d));
        }
        read = recognizer->read;
    }

    const QString source = framesFolder.isEmpty()
        ? QStringLiteral("%1 hour, quarter %2").arg(QString::fromLatin1(bench::contentName(content))).arg(quarter)
        : QStringLiteral("frames of %1").arg(framesFolder);
    std::printf("%s (90 captures, 15 tiles at %dx%d), %s:\n", qPrintable(source), hour.front().width(),
                hour.front().height(),
                before ? "before, an engine per tile" : "new tiles read whole, one engine");
    std::printf("  CPU of the preparation: %.1f s for %d tiles read (%d shown)\n", cpuSeconds, read, int(texts.size()));
    std::printf("  words of 3+ characters: %d in the tiles' text hints, %d in all text read\n", wordCount(metadata),
                wordCount(allText(texts)));
    std::printf("  resident memory after the batch: %s\n", qPrintable(residentMemory()));
    std::fflush(stdout);

    if (!saveFolder.isEmpty()) {
        QDir().mkpath(saveFolder);
        const QString stem = QStringLiteral("%1-q%2-%3")
                                 .arg(framesFolder.isEmpty() ? QString::fromLatin1(bench::contentName(content))
                                                             : QStringLiteral("frames"))
                                 .arg(quarter)
                                 .arg(before ? QStringLiteral("before") : QStringLiteral("whole"));
        QFile json(QDir(saveFolder).filePath(stem + QStringLiteral(".json")));
        if (json.open(QIODevice::WriteOnly))
            json.write(metadata.toUtf8());
        QFile text(QDir(saveFolder).filePath(stem + QStringLiteral(".txt")));
        if (text.open(QIODevice::WriteOnly))
            text.write(allText(texts).toUtf8());
    }
    return 0;
}
