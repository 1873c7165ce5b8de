#include "System/CrashRunMarker.h"

#include "Platform/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Filled before any handler is installed; the handler only reads them.
char g_reportPath[4096];
char g_reportHeader[512];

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

// Async-signal-safe: open, write, backtrace_symbols_fd (preloaded), close.
void onFatalSignal(int signalNumber)
{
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
    m_previousMarker.clear();
    if (m_previousRunCrashed && previous.open(QIODevice::ReadOnly)) {
        m_previousMarker = previous.read(4096);
        const QList<QByteArray> lines = m_previousMarker.split('\n');
        m_previousSessionStarted = QDateTime::fromString(QString::fromUtf8(lines.value(1)), Qt::ISODate);
        const QUuid session(QString::fromLatin1(lines.value(2).trimmed()));
        if (!session.isNull())
            m_previousSessionId = session.toString(QUuid::WithoutBraces);
    }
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
    if (!m_previousRunCrashed) {
        end();
        return;
    }
    QSaveFile marker(markerFile());
    if (marker.open(QIODevice::WriteOnly)) {
        marker.write(m_previousMarker);
        marker.commit();
    }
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
