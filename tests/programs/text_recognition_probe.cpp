// Reads the text of a drawn page on the threads a program reads text on, and
// reports for each way how many threads the process has of the reading
// thread's name, while the reading threads still live: an OpenMP worker
// takes the name of the thread that started it, and a thread that started a
// team keeps its workers until it ends. One line per way,
// "WAY READERS FOUND LINES": READERS threads read, FOUND threads of their
// name were found, LINES is the fewest lines one reading found.
//
//   main          the program's first thread
//   fresh         three threads started afterwards, reading at once
//   handed-over   an engine started on the first thread, used on another
//   transcription the transcription's recogniser, twice, a watcher counting
//                 the threads of its reading process meanwhile (FOUND is the
//                 most it saw at once; 0 when it saw no such process)
//   pooled        last, READERS 0: the threads of Qt's shared pool found (a
//                 reading that had Qt convert its image there started one
//                 per core, which stay for half a minute)
#include "Core/AI/Agents/ClaudeTranscriptionInput.h"
#include "Platform/TextRecognizer.h"
#include "helpers/TextReading.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

QByteArray threadName(const QString& path)
{
    QFile comm(path + QStringLiteral("/comm"));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

int threadsNamed(const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        count += threadName(tasks.filePath(task)) == name ? 1 : 0;
    return count;
}

QByteArray ownName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

QImage page()
{
    // Four lines, read in a tenth of a second: the readings that run at the
    // lowest priority get little of a busy machine. Still large enough
    // (2^17 pixels and more) that Qt would convert it on its pool.
    QImage page(720, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font;
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 4; ++line)
        painter.drawText(40, 40 + line * 40,
                         QStringLiteral("Line %1 of the quarterly report, revised").arg(line + 1));
    painter.end();
    return page;
}

void report(const char* way, int readers, int found, qsizetype lines)
{
    std::printf("%s %d %d %lld\n", way, readers, found, qlonglong(lines));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QImage text = page();

    {
        const qsizetype lines = TextRecognizer::recognizeLines(text).size();
        report("main", 1, threadsNamed(ownName()), lines);
    }
    {
        // Each reader stays until all have read and been counted.
        constexpr int readers = 3;
        std::barrier allRead(readers + 1);
        std::barrier counted(readers + 1);
        std::atomic<qsizetype> fewest = 1 << 30;
        std::vector<std::thread> threads;
        for (int r = 0; r < readers; ++r) {
            threads.emplace_back([&] {
                pthread_setname_np(pthread_self(), "fresh-reader");
                const qsizetype lines = TextRecognizer::recognizeLines(text).size();
                for (qsizetype seen = fewest; lines < seen && !fewest.compare_exchange_weak(seen, lines);) {
                }
                allRead.arrive_and_wait();
                counted.arrive_and_wait();
            });
        }
        allRead.arrive_and_wait();
        report("fresh", readers, threadsNamed("fresh-reader"), fewest);
        counted.arrive_and_wait();
        for (std::thread& thread : threads)
            thread.join();
    }
    {
        TextRecognizer::Engine engine;
        qsizetype lines = 0;
        int found = 0;
        std::thread([&] {
            pthread_setname_np(pthread_self(), "handed-reader");
            lines = engine.recognizeLines(text).size();
            found = threadsNamed("handed-reader");
        }).join();
        report("handed-over", 1, found, lines);
    }
    {
        std::atomic<bool> reading = true;
        std::atomic<int> most = 0;
        std::thread watcher([&] {
            while (reading) {
                for (const pid_t reader : TextReading::childProcesses(::getpid()))
                    most = std::max(most.load(), TextReading::threadCount(reader));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        qsizetype fewest = 1 << 30;
        TesseractFrameTextRecognizer recognizer;
        for (int run = 0; run < 2; ++run)
            for (const auto& blocks : recognizer.recognizeFrames({text}))
                fewest = std::min(fewest, blocks.size());
        reading = false;
        watcher.join();
        report("transcription", 1, most, fewest);
        report("pooled", 0, threadsNamed("Thread (pooled)"), fewest);
    }
    return 0;
}
