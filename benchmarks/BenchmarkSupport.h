#pragma once

// Shared pieces of the benchmark programs.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

// The number after a command-line option ("--runs 21"), or `fallback`.
inline int intOption(const QStringList& arguments, const QString& option, int fallback)
{
    const qsizetype at = arguments.indexOf(option);
    return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

// Views drawn without a screen unless a platform was chosen.
inline void offscreenUnlessChosen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// CPU time of the whole process (all threads), in milliseconds.
inline double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Resident memory of the process, in MiB (VmRSS of /proc/self/status).
inline double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One line of figures: the median and p95 of `samples`, in milliseconds.
inline void report(const char* name, const std::vector<double>& samples)
{
    std::printf("%-66s median %8.2f ms   p95 %8.2f ms   (%zu runs)\n", name, median(samples), percentile(samples, 0.95),
                samples.size());
    std::fflush(stdout);
}

// Runs the event loop until `done` holds, or `limitMs` have passed.
inline void waitFor(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The corpus of real screen content (benchmarks/data/corpus, recorded by
// benchmarks/data/record-corpus.sh): one recorded hour of captures, one per
// 10 s, either a typical working hour (editor, web page, terminal, document;
// mostly still, with bursts of typing, scrolling and window changes) or a
// busy one (three terminals scrolling text, every capture new).
enum class Content { Typical, Busy };

inline const char* contentName(Content content)
{
    return content == Content::Typical ? "typical" : "busy";
}

inline QString corpusFolder()
{
    return QStringLiteral(OMBRIX_BENCHMARK_CORPUS);
}

// The 360 captures of the hour; frames shown for several captures in a row
// share their pixels. Empty when the corpus cannot be read.
inline std::vector<QImage> corpusHour(Content content)
{
    const QDir folder(corpusFolder());
    QHash<QString, QImage> loaded;
    auto image = [&](const QString& name) {
        if (!loaded.contains(name))
            loaded.insert(name, QImage(folder.filePath(name + QStringLiteral(".png"))).convertToFormat(QImage::Format_RGB32));
        return loaded.value(name);
    };
    std::vector<QImage> hour;
    if (content == Content::Busy) {
        const QStringList busy = folder.entryList({QStringLiteral("busy-*.png")}, QDir::Files, QDir::Name);
        for (int i = 0; i < 360 && !busy.isEmpty(); ++i)
            hour.push_back(image(busy.at(i % busy.size()).chopped(4)));
    } else {
        QFile timeline(folder.filePath(QStringLiteral("timeline.txt")));
        if (!timeline.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& raw : timeline.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split(' ');
            const QImage frame = image(QString::fromUtf8(fields.value(0)));
            for (int i = 0; i < fields.value(1).toInt(); ++i)
                hour.push_back(frame);
        }
    }
    for (const QImage& frame : hour)
        if (frame.isNull())
            return {};
    return hour;
}

} // namespace bench
