#include "Platform/TextRecognizer.h"

#include "Platform/FreedMemory.h"
#include "Platform/Logging.h"
#include "Platform/TextReaderProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Module {
    void* (*open)(std::string*) = nullptr;
    void (*close)(void*) = nullptr;
    int (*recognize)(void*, const QImage*, const TextRecognizer::StopCondition*, QList<RecognizedTextLine>*,
                     std::string*) = nullptr;
    bool loaded() const { return open && close && recognize; }
};

// Where the engine's module and the reading process are: beside the
// program, where they are installed, or where they were built (tests).
QStringList moduleFolders()
{
    return {QCoreApplication::applicationDirPath(), QStringLiteral(OMBRIX_INSTALLED_MODULES),
            QStringLiteral(OMBRIX_BUILT_MODULES)};
}

// The engine's module, loaded on the first call. Stays loaded.
const Module& module()
{
    static const Module loaded = [] {
        for (const QString& folder : moduleFolders()) {
            auto* library = new QLibrary(QDir(folder).filePath(QStringLiteral("ombrix-text-recognition.so")));
            if (library->load()) {
                Module found;
                found.open = reinterpret_cast<decltype(found.open)>(library->resolve("ombrixOpenTextEngine"));
                found.close = reinterpret_cast<decltype(found.close)>(library->resolve("ombrixCloseTextEngine"));
                found.recognize =
                    reinterpret_cast<decltype(found.recognize)>(library->resolve("ombrixReadTextLines"));
                if (found.loaded())
                    return found;
            }
            delete library;
        }
        return Module();
    }();
    return loaded;
}

} // namespace

namespace TextRecognizer {

Engine::Engine()
{
    const Module& engine = module();
    if (!engine.loaded())
        throw std::runtime_error("the text recognition module (ombrix-text-recognition.so) is missing");
    std::string error;
    m_engine = engine.open(&error);
    if (!m_engine)
        throw std::runtime_error(error);
}

Engine::~Engine()
{
    module().close(m_engine);
    // What the engine freed would otherwise stay with the allocator (tens of
    // megabytes of models and page analysis) for as long as the program runs.
    returnFreedMemoryToSystem();
}

QList<RecognizedTextLine> Engine::recognizeLines(const QImage& image, const StopCondition& stop)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw std::runtime_error("empty image");
    QList<RecognizedTextLine> lines;
    std::string error;
    switch (module().recognize(m_engine, &image, stop ? &stop : nullptr, &lines, &error)) {
    case 0: return lines;
    case 2: throw Stopped();
    default: throw std::runtime_error(error);
    }
}

QList<RecognizedTextLine> recognizeLines(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw std::runtime_error("empty image");
    return Engine().recognizeLines(image);
}

namespace {

// How long a wait on the reading process lasts before `stop` is asked again.
constexpr int kStopCheckMs = 20;

// How long the reading process may take over one step (its start, one image
// of `pixels`, its end), not counting the time it waited for a processor: at
// least `least` (kLeastStepTimeLimit). A process past it is hung: it neither
// reads nor answers.
std::chrono::milliseconds stepTimeLimit(std::chrono::milliseconds least, qint64 pixels = 0)
{
    constexpr std::chrono::milliseconds perMegapixel = std::chrono::seconds(30);
    return std::max(least, std::chrono::milliseconds(perMegapixel.count() * pixels / 1'000'000));
}

// What the kernel says of the process `pid` now: the processor time its
// threads have run for, and whether it is asleep (its main thread waits for
// something other than a processor, is stopped or has ended) rather than
// running or waiting to run. None when the kernel's statistics can't be read.
struct OwnTime {
    std::chrono::milliseconds ran{};
    bool asleep = false;
};

std::optional<OwnTime> ownTimeOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[1024] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // "pid (name) state ppid pgrp session tty tpgid flags minflt cminflt
    // majflt cmajflt utime stime …", the name being any text.
    const char* fields = n > 0 ? std::strrchr(text, ')') : nullptr;
    char state = 0;
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!fields
        || std::sscanf(fields + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &user, &system) != 3)
        return std::nullopt;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return std::nullopt;
    const auto ran = std::chrono::milliseconds(qint64((user + system) * 1000 / quint64(ticksPerSecond)));
    return OwnTime{ran, state != 'R'};
}

// The reading process, started by the constructor (which throws
// std::runtime_error when it can't); collected by finish() once it has read
// all, or killed by the destructor. Each step has a time limit (stepTimeLimit()) on
// the time the process takes over it, the time it waits for a processor
// aside: at the lowest priority on a busy machine that wait can be any
// length, while a process that neither runs nor waits to is hung. That time
// is the processor time it ran for and the time it was seen asleep, at each
// look while the step lasts: a wait for a processor that is still going on
// is left out too (the kernel's tally of those waits adds one only once it
// has ended, and at the lowest priority one wait can last seconds).
class ReadingProcess {
public:
    explicit ReadingProcess(const QString& program)
    {
        if (program.isEmpty())
            throw std::runtime_error("the text reading program (ombrix-text-reader) is missing");
        // One socket is the process's standard input and output: a write to
        // a process that ended fails instead of raising SIGPIPE here.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
        m_socket = ends[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // It starts with the signals as every program started from here
        // does (ChildProcessStart).
        const QByteArray path = QFile::encodeName(program);
        char* argv[] = {const_cast<char*>(path.constData()), nullptr};
        const int failure = ::posix_spawn(&m_pid, path.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (failure != 0) {
            m_pid = -1;
            throw std::runtime_error("ombrix-text-reader: " + std::string(std::strerror(failure)));
        }
    }

    // Kills the process, unless finish() saw it end, without waiting for it
    // to go: at the lowest priority on a busy processor, even giving its
    // memory back takes it a while. A thread of its own collects it.
    ~ReadingProcess()
    {
        ::close(m_socket);
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        try {
            std::thread([pid = m_pid] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error&) {
            // no thread to spare: it stays a zombie until the program ends
        }
    }

    ReadingProcess(const ReadingProcess&) = delete;
    ReadingProcess& operator=(const ReadingProcess&) = delete;

    // unanswered: the step took longer than its time limit (the destructor then kills it).
    enum class Outcome { done, stopped, ended, unanswered };

    // Starts the clock of a step that may take `limit`.
    void beginStep(std::chrono::milliseconds limit)
    {
        m_timeLimit = limit;
        m_lastLook = std::chrono::steady_clock::now();
        m_slept = {};
        if (const std::optional<OwnTime> own = ownTimeOf(m_pid))
            m_ran = own->ran;
        m_ranAtStepStart = m_ran;
    }
    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }

    Outcome send(const char* data, qint64 size, const StopCondition& stop)
    {
        return transfer(
            [&](qint64 left) {
                const ssize_t n = ::send(m_socket, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
                data += std::max<ssize_t>(n, 0);
                return n;
            },
            POLLOUT, size, stop);
    }

    // Tells the process that no image follows, and waits for it to end, for
    // as long as `limit`, and collects it: done, or stopped or unanswered
    // (the destructor then kills it).
    Outcome finish(std::chrono::milliseconds limit, const StopCondition& stop)
    {
        ::shutdown(m_socket, SHUT_WR);
        beginStep(limit);
        for (;;) {
            const pid_t ended = ::waitpid(m_pid, nullptr, WNOHANG);
            if (ended == m_pid || (ended < 0 && errno == ECHILD)) {
                m_pid = -1;
                return Outcome::done;
            }
            if (stop && stop())
                return Outcome::stopped;
            if (stepOverrun())
                return Outcome::unanswered;
            ::poll(nullptr, 0, 5);
        }
    }

    // One answer of the process (TextReaderProtocol.h).
    Outcome receive(QByteArray* answer, const StopCondition& stop)
    {
        quint32 size = 0;
        if (const Outcome outcome = receiveExactly(reinterpret_cast<char*>(&size), sizeof size, stop);
            outcome != Outcome::done)
            return outcome;
        if (size > TextReaderProtocol::kMostAnswerBytes)
            return Outcome::ended;
        answer->resize(qsizetype(size));
        return receiveExactly(answer->data(), size, stop);
    }

private:
    Outcome receiveExactly(char* data, qint64 size, const StopCondition& stop)
    {
        return transfer(
            [&](qint64 left) {
                const ssize_t n = ::recv(m_socket, data, size_t(left), MSG_DONTWAIT);
                data += std::max<ssize_t>(n, 0);
                return n;
            },
            POLLIN, size, stop);
    }

    // Whether the step has taken the process longer than its time limit, the
    // time it waited for a processor aside: the time since the last look
    // counts as slept when the process is asleep now (or can't be looked at).
    bool stepOverrun()
    {
        const auto now = std::chrono::steady_clock::now();
        const std::optional<OwnTime> own = ownTimeOf(m_pid);
        if (!own || own->asleep)
            m_slept += now - m_lastLook;
        if (own)
            m_ran = own->ran;
        m_lastLook = now;
        return (m_ran - m_ranAtStepStart) + m_slept > m_timeLimit;
    }

    // Moves `size` bytes with `move` (which moves what the socket takes or
    // has of what is left, and says how much), waiting on the socket for
    // `ready` in between, until `stop` says so, the process ends or the
    // step has taken longer than its time limit.
    template <typename Move>
    Outcome transfer(Move move, short ready, qint64 size, const StopCondition& stop)
    {
        while (size > 0) {
            if (stop && stop())
                return Outcome::stopped;
            const ssize_t n = move(size);
            if (n > 0) {
                size -= n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (stepOverrun())
                    return Outcome::unanswered;
                pollfd wait{m_socket, ready, 0};
                ::poll(&wait, 1, kStopCheckMs);
            } else {
                return Outcome::ended;
            }
        }
        return Outcome::done;
    }

    pid_t m_pid = -1;
    int m_socket = -1;
    std::chrono::milliseconds m_timeLimit{};
    std::chrono::milliseconds m_ran{};            // the processor time, at the last look
    std::chrono::milliseconds m_ranAtStepStart{};
    std::chrono::steady_clock::duration m_slept{}; // in this step
    std::chrono::steady_clock::time_point m_lastLook;
};

// Why the process gave no answer (or not all of them), in a log's words.
QString failureOf(ReadingProcess::Outcome outcome, const ReadingProcess& reader, const char* step)
{
    if (outcome == ReadingProcess::Outcome::unanswered)
        return QStringLiteral("the text reading process was ended after %2 s without an answer %1")
            .arg(QLatin1String(step))
            .arg(std::chrono::duration_cast<std::chrono::seconds>(reader.timeLimit()).count());
    return QStringLiteral("the text reading process ended %1").arg(QLatin1String(step));
}

// Says once a run, on the first failure, that frames go without their text:
// a broken install shows in the log, and a reading that fails batch after
// batch does not fill it.
void reportFailureOnce(const QString& why)
{
    static std::atomic<bool> reported = false;
    if (!reported.exchange(true))
        qCWarning(lcPlatform).noquote() << QStringLiteral(
                                               "[TextRecognizer] Frames are analysed without their text: %1. Later "
                                               "failures of the text reading are not logged in this run")
                                               .arg(why);
}

// recognizeAtLowPriority() without the report: `failure` says why the
// images left have no text when the process ended or hung.
QList<QList<RecognizedTextLine>> readAtLowPriority(const QList<QImage>& images, const StopCondition& stop,
                                                   const QString& program, std::chrono::milliseconds least,
                                                   QString* failure)
{
    QList<QList<RecognizedTextLine>> read;
    if (images.isEmpty() || (stop && stop()))
        return read;
    using Outcome = ReadingProcess::Outcome;
    ReadingProcess reader(program);
    QByteArray answer;
    reader.beginStep(stepTimeLimit(least));
    switch (const Outcome outcome = reader.receive(&answer, stop)) {
    case Outcome::stopped: return read;
    case Outcome::ended:
    case Outcome::unanswered: throw std::runtime_error(failureOf(outcome, reader, "at its start").toStdString());
    case Outcome::done: break;
    }
    if (const QString error = TextReaderProtocol::decodeStart(answer); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
    for (const QImage& given : images) {
        if (given.isNull() || given.width() < 1 || given.height() < 1) {
            read.append(QList<RecognizedTextLine>());
            continue;
        }
        // An image with a colour table goes without it: its colours first.
        const QImage image = given.colorCount() > 0 || given.depth() < 8
            ? given.convertToFormat(given.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
            : given;
        const TextReaderProtocol::ImageHeader header{quint32(image.width()), quint32(image.height()),
                                                     quint32(image.bytesPerLine()), quint32(image.format())};
        if (image.sizeInBytes() > TextReaderProtocol::kMostImageBytes) {
            read.append(QList<RecognizedTextLine>());
            continue;
        }
        reader.beginStep(stepTimeLimit(least, qint64(image.width()) * image.height()));
        Outcome outcome = reader.send(reinterpret_cast<const char*>(&header), sizeof header, stop);
        if (outcome == Outcome::done)
            outcome = reader.send(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes(), stop);
        if (outcome == Outcome::done)
            outcome = reader.receive(&answer, stop);
        if (outcome == Outcome::stopped)
            return read;
        if (outcome != Outcome::done) {
            // A crash, or a hang the destructor ends: the images left have no text.
            *failure = failureOf(outcome, reader, "while reading an image");
            return read;
        }
        read.append(TextReaderProtocol::decodeLines(answer));
    }
    reader.finish(stepTimeLimit(least), stop);
    return read;
}

} // namespace

QString readerProgram()
{
    for (const QString& folder : moduleFolders()) {
        const QFileInfo candidate(QDir(folder).filePath(QStringLiteral("ombrix-text-reader")));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return {};
}

QList<QList<RecognizedTextLine>> recognizeAtLowPriority(const QList<QImage>& images, const StopCondition& stop,
                                                        const QString& program,
                                                        std::chrono::milliseconds leastStepTimeLimit)
{
    try {
        QString failure;
        QList<QList<RecognizedTextLine>> read = readAtLowPriority(images, stop, program, leastStepTimeLimit, &failure);
        if (!failure.isEmpty())
            reportFailureOnce(failure);
        return read;
    } catch (const std::runtime_error& error) {
        reportFailureOnce(QString::fromStdString(error.what()));
        throw;
    }
}

} // namespace TextRecognizer
