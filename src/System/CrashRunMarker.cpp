#include "System/CrashRunMarker.h"

#include "Platform/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Filled before any handler is installed; the handler only reads them.
char g_reportPath[4096];
char g_reportHeader[512];
// The marker, where it is written first, and what the previous run left in
// it (a length of -1: none), filled as the run begins.
char g_markerPath[4096];
char g_markerSavePath[4096];
char g_previousMarker[4096];
ssize_t g_previousMarkerLength = -1;
// Set once; read by the handler.
std::atomic<bool (*)()> g_displayGone{nullptr};
char g_displayLossSaid[512];
size_t g_displayLossSaidLength = 0;
int g_displayLossStatus = 1;
char g_displayLossReleased[4][4096];

void writeAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, long value)
{
    char digits[24];
    int at = sizeof(digits);
    const bool negative = value < 0;
    unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--at] = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && at > 1);
    if (negative)
        digits[--at] = '-';
    writeAll(fd, digits + at, sizeof(digits) - at);
}

// Puts the marker back as the previous run left it: written beside it, then
// renamed over it (or removed, when that run left none). Async-signal-safe.
void putBackPreviousMarker()
{
    if (g_markerPath[0] == '\0')
        return;
    if (g_previousMarkerLength < 0) {
        ::unlink(g_markerPath);
        return;
    }
    const int fd = ::open(g_markerSavePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, g_previousMarker, size_t(g_previousMarkerLength));
    const bool kept = ::fsync(fd) == 0;
    ::close(fd);
    if (kept)
        ::rename(g_markerSavePath, g_markerPath);
    else
        ::unlink(g_markerSavePath);
}

// Async-signal-safe: open, write, backtrace_symbols_fd (preloaded), close.
void onFatalSignal(int signalNumber)
{
    if (const auto displayGone = g_displayGone.load(); displayGone && displayGone()) {
        writeAll(STDERR_FILENO, g_displayLossSaid, g_displayLossSaidLength);
        putBackPreviousMarker();
        for (const char* released : g_displayLossReleased) {
            if (released[0] != '\0')
                ::unlink(released);
        }
        ::_exit(g_displayLossStatus);
    }
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeText(fd, g_reportHeader);
        writeText(fd, "signal: ");
        writeNumber(fd, signalNumber);
        writeText(fd, "\nframes:\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace

CrashRunMarker::CrashRunMarker(QString stateFolder) : m_stateFolder(std::move(stateFolder)) {}

QString CrashRunMarker::markerFile() const
{
    return QDir(m_stateFolder).filePath(QStringLiteral("running"));
}

QString CrashRunMarker::reportsFolder() const
{
    return QDir(m_stateFolder).filePath(QStringLiteral("CrashReports"));
}

bool CrashRunMarker::begin()
{
    // The marker holds the run's process id, start time and session id, one a line.
    QFile previous(markerFile());
    m_previousRunCrashed = previous.exists();
    m_previousSessionId.reset();
    m_previousSessionStarted = {};
    QByteArray previousMarker;
    if (m_previousRunCrashed && previous.open(QIODevice::ReadOnly)) {
        previousMarker = previous.read(sizeof g_previousMarker);
        const QList<QByteArray> lines = previousMarker.split('\n');
        m_previousSessionStarted = QDateTime::fromString(QString::fromUtf8(lines.value(1)), Qt::ISODate);
        const QUuid session(QString::fromLatin1(lines.value(2).trimmed()));
        if (!session.isNull())
            m_previousSessionId = session.toString(QUuid::WithoutBraces);
    }
    // Kept for abandon(), which may run in a fatal signal's handler.
    const QByteArray path = QFile::encodeName(markerFile());
    const QByteArray savePath = path + ".previous";
    g_markerPath[0] = '\0';
    if (size_t(savePath.size()) < sizeof g_markerSavePath) {
        std::memcpy(g_markerPath, path.constData(), size_t(path.size()) + 1);
        std::memcpy(g_markerSavePath, savePath.constData(), size_t(savePath.size()) + 1);
    }
    g_previousMarkerLength = m_previousRunCrashed ? ssize_t(previousMarker.size()) : -1;
    std::memcpy(g_previousMarker, previousMarker.constData(), size_t(previousMarker.size()));
    m_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    AppPaths::ensurePrivateFolder(m_stateFolder);
    QSaveFile marker(markerFile());
    if (marker.open(QIODevice::WriteOnly)) {
        marker.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                     + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n' + m_sessionId.toLatin1()
                     + '\n');
        marker.commit();
    }
    return m_previousRunCrashed;
}

void CrashRunMarker::end()
{
    QFile::remove(markerFile());
}

void CrashRunMarker::abandon()
{
    putBackPreviousMarker();
}

void CrashRunMarker::installFatalSignalHandlers(const QString& version)
{
    AppPaths::ensurePrivateFolder(reportsFolder());
    const QString name = QStringLiteral("Ombrix-%1.crash")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    const QByteArray path = QFile::encodeName(QDir(reportsFolder()).filePath(name));
    const QByteArray header = "Ombrix crash report\nversion: " + version.toUtf8().left(64) + '\n';
    if (size_t(path.size()) >= sizeof(g_reportPath) || size_t(header.size()) >= sizeof(g_reportHeader))
        return;
    std::memcpy(g_reportPath, path.constData(), size_t(path.size()) + 1);
    std::memcpy(g_reportHeader, header.constData(), size_t(header.size()) + 1);

    // backtrace() loads its unwinder on first use, which is not safe in a handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signalNumber, &action, nullptr);
}

void CrashRunMarker::treatFatalSignalsAsDisplayLossWhile(bool (*displayGone)(), const QByteArray& said, int status,
                                                         const QStringList& released)
{
    const QByteArray line = said.left(int(sizeof g_displayLossSaid) - 2) + '\n';
    std::memcpy(g_displayLossSaid, line.constData(), size_t(line.size()));
    g_displayLossSaidLength = size_t(line.size());
    g_displayLossStatus = status;
    for (size_t i = 0; i < std::size(g_displayLossReleased); ++i) {
        const QByteArray path = i < size_t(released.size()) ? QFile::encodeName(released[qsizetype(i)]) : QByteArray();
        const bool fits = size_t(path.size()) < sizeof g_displayLossReleased[i];
        std::memcpy(g_displayLossReleased[i], fits ? path.constData() : "", fits ? size_t(path.size()) + 1 : 1);
    }
    g_displayGone.store(displayGone);
}
