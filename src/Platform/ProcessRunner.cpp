#include "Platform/ProcessRunner.h"

#include "Platform/AppPaths.h"
#include "Platform/ApplicationQuit.h"

#include <QThread>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void ignoreSigpipeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// What the child needs to become the program, prepared before vfork.
struct ChildSetup {
    bool pseudoTerminal;
    bool writesInput;
    int inputFd;
    int terminalFd;
    int nullFd;
    int outputFd;
    int errorFd;
    int execReportFd;
    mode_t mask;
    const sigset_t* callerSignals;
    const char* program;
    char** argv;
    char** envp;
};

// The child's side of vfork, in a frame of its own below the caller's (the
// caller's frame is the parent's, and must stay as it was): system calls
// only, until exec.
[[noreturn]] __attribute__((noinline)) void runChild(const ChildSetup& setup)
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    ::sigprocmask(SIG_SETMASK, setup.callerSignals, nullptr);
    ::umask(setup.mask); // the agent writes the person's files as they would
    if (setup.pseudoTerminal) {
        ::setsid();
        ::ioctl(setup.terminalFd, TIOCSCTTY, 0);
        ::dup2(setup.writesInput ? setup.inputFd : setup.terminalFd, STDIN_FILENO);
        ::dup2(setup.terminalFd, STDOUT_FILENO);
    } else {
        ::setpgid(0, 0);
        ::dup2(setup.writesInput ? setup.inputFd : setup.nullFd, STDIN_FILENO);
        ::dup2(setup.outputFd, STDOUT_FILENO);
    }
    ::dup2(setup.errorFd, STDERR_FILENO);
    // Everything above standard error closes, but the exec report pipe.
    const int execFd = setup.execReportFd;
    if (execFd > 3)
        ::syscall(SYS_close_range, 3U, unsigned(execFd - 1), 0U);
    ::syscall(SYS_close_range, unsigned(execFd + 1), ~0U, 0U);
    ::execve(setup.program, setup.argv, setup.envp);
    const int failure = errno;
    [[maybe_unused]] const ssize_t n = ::write(execFd, &failure, sizeof failure);
    ::_exit(127);
}

// NUL-terminated copies of texts, prepared before the child starts: it may
// only make system calls until exec.
struct CStrings {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    void add(const QByteArray& text) { storage.push_back(text); }
    char** finish()
    {
        pointers.clear();
        for (QByteArray& text : storage)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

// Whether a process of the group still runs. A zombie only waits for its
// parent (here often an init that never collects) and does not count.
bool groupRuns(pid_t group)
{
    if (::kill(-group, 0) != 0)
        return false;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool runs = false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[512];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        text[n] = '\0';
        // "pid (name) state ppid pgrp …"; the name may hold anything but ends
        // at the last parenthesis.
        const char* close = std::strrchr(text, ')');
        char state = 0;
        int parent = 0;
        int processGroup = 0;
        if (close && std::sscanf(close + 1, " %c %d %d", &state, &parent, &processGroup) == 3
            && processGroup == group && state != 'Z' && state != 'X') {
            runs = true;
            break;
        }
    }
    ::closedir(proc);
    return runs;
}

} // namespace

// MARK: Reader

struct ChildProcess::Reader {
    int fd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    OutputHandler handler;
    qsizetype limit = -1;
    mutable QMutex mutex;
    QByteArray buffer;
    qsizetype received = 0; // reader thread only
    std::atomic<bool> ended{false};
    std::atomic<bool> overflowed{false};
    std::thread thread;

    ~Reader()
    {
        if (thread.joinable())
            thread.join();
        closeFd(fd);
        closeFd(wakeRead);
        closeFd(wakeWrite);
    }

    // Keeps a chunk up to the limit; false once the limit is passed.
    bool append(const char* data, ssize_t size)
    {
        qsizetype kept = qsizetype(size);
        if (limit >= 0 && received + kept > limit) {
            kept = limit - received;
            overflowed = true;
        }
        received += kept;
        if (kept > 0) {
            const QByteArray chunk(data, kept);
            {
                QMutexLocker locker(&mutex);
                buffer.append(chunk);
            }
            if (handler)
                handler(chunk);
        }
        return !overflowed;
    }

    // Reads until the end of the output, or until woken; when woken, takes
    // what is already there and stops.
    void loop()
    {
        char data[65536];
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents) {
                for (;;) {
                    const ssize_t n = ::read(fd, data, sizeof data);
                    if (n <= 0 || !append(data, n))
                        break;
                }
                break;
            }
            if (!fds[0].revents)
                continue;
            const ssize_t n = ::read(fd, data, sizeof data);
            if (n > 0) {
                if (!append(data, n))
                    break; // past the limit: nothing more is read
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            break; // end of file, or EIO once a terminal's last writer is gone
        }
        ended = true;
    }

    void start()
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        thread = std::thread([this] { loop(); });
    }

    void wake()
    {
        if (wakeWrite >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
        }
    }

    QByteArray snapshot() const
    {
        QMutexLocker locker(&mutex);
        return buffer;
    }
};

// MARK: ChildProcess

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_exited)
        terminateGroup(0.5);
    joinAll();
}

bool ChildProcess::start(const ProcessSpec& spec, QString* error, OutputHandler onStdout, OutputHandler onStderr)
{
    ignoreSigpipeOnce();
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };

    // Arguments and environment, prepared before the child starts.
    CStrings argv;
    argv.add(spec.program.toLocal8Bit());
    for (const QString& argument : spec.arguments)
        argv.add(argument.toLocal8Bit());
    CStrings envp;
    QMap<QString, QString> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray line(*entry);
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            environment.insert(QString::fromLocal8Bit(line.left(equals)), QString::fromLocal8Bit(line.mid(equals + 1)));
    }
    for (auto it = spec.environment.cbegin(); it != spec.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        envp.add((it.key() + QLatin1Char('=') + it.value()).toLocal8Bit());
    char** argvPointers = argv.finish();
    char** envPointers = envp.finish();

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    // The child writes its exec's errno here; the exec itself closes it.
    int execPipe[2] = {-1, -1};
    int master = -1;
    int slave = -1;
    const auto closeAll = [&] {
        for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &inPipe[0], &inPipe[1], &execPipe[0],
                        &execPipe[1], &master, &slave})
            closeFd(*fd);
    };
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return fail(errnoText("pipe"));
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        const QString text = errnoText("pipe");
        closeAll();
        return fail(text);
    }
    if (spec.pseudoTerminal) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            const QString text = errnoText("openpty");
            closeAll();
            return fail(text);
        }
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    } else if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        const QString text = errnoText("pipe");
        closeAll();
        return fail(text);
    }
    const bool writesInput = spec.standardInput.has_value();
    if (writesInput && ::pipe2(inPipe, O_CLOEXEC) != 0) {
        const QString text = errnoText("pipe");
        closeAll();
        return fail(text);
    }
    const int nullFd = spec.pseudoTerminal || writesInput ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int execFd = execPipe[1];
    const QByteArray program = spec.program.toLocal8Bit();
    const mode_t childMask = AppPaths::userFileCreationMask();

    // The child borrows this process's memory until it execs (vfork): a fork
    // would mark every page of a large process copy-on-write, and each thread
    // writing afterwards, the window's among them, would fault once per page.
    // Signals stay blocked in this thread meanwhile, so no handler of ours
    // runs in the child on the shared memory; the child puts every handled
    // signal back to its default before it takes this thread's mask again.
    // The program then starts as every program started from this process
    // does (ChildProcessStart, at exec): with the signals the process was
    // started without blocking unblocked, and what it ignores since back at
    // its default.
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigset_t callerSignals;
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &callerSignals);
    const ChildSetup setup{spec.pseudoTerminal, writesInput, inPipe[0], slave, nullFd, outPipe[1], errPipe[1], execFd,
                           childMask, &callerSignals, program.constData(), argvPointers, envPointers};
    const pid_t pid = ::vfork();
    if (pid == 0)
        runChild(setup);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &callerSignals, nullptr);
    if (pid < 0) {
        errno = forkError;
        const QString text = errnoText("fork");
        closeAll();
        if (nullFd >= 0)
            ::close(nullFd);
        return fail(text);
    }

    // Parent.
    if (!spec.pseudoTerminal)
        ::setpgid(pid, pid);
    if (nullFd >= 0)
        ::close(nullFd);
    closeFd(execPipe[1]);
    int execFailure = 0;
    ssize_t reported = 0;
    do
        reported = ::read(execPipe[0], &execFailure, sizeof execFailure);
    while (reported < 0 && errno == EINTR);
    closeFd(execPipe[0]);
    if (reported == ssize_t(sizeof execFailure)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        closeAll();
        return fail(QStringLiteral("exec %1: %2").arg(spec.program, QString::fromLocal8Bit(std::strerror(execFailure))));
    }
    m_pid = pid;
    m_exited = false;
    m_exitStatus = -1;

    const auto makeReader = [](int fd, OutputHandler handler, qsizetype limit) {
        auto reader = std::make_shared<Reader>();
        reader->fd = fd;
        reader->handler = std::move(handler);
        reader->limit = limit;
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
            reader->wakeRead = wake[0];
            reader->wakeWrite = wake[1];
        }
        reader->start();
        return reader;
    };
    if (spec.pseudoTerminal) {
        closeFd(slave);
        m_stdout = makeReader(master, std::move(onStdout), spec.standardOutputLimit);
        master = -1;
    } else {
        closeFd(outPipe[1]);
        m_stdout = makeReader(outPipe[0], std::move(onStdout), spec.standardOutputLimit);
        outPipe[0] = -1;
    }
    closeFd(errPipe[1]);
    m_stderr = makeReader(errPipe[0], std::move(onStderr), spec.standardErrorLimit);
    errPipe[0] = -1;

    if (writesInput) {
        closeFd(inPipe[0]);
        m_writerFd = inPipe[1];
        inPipe[1] = -1;
        m_writerDone = std::make_shared<std::atomic<bool>>(false);
        const QByteArray payload = *spec.standardInput;
        const int fd = m_writerFd;
        auto done = m_writerDone;
        m_writer = std::thread([fd, payload, done] {
            // A reader that went away makes the write fail with EPIPE (SIGPIPE is
            // ignored); the run goes on.
            qsizetype written = 0;
            while (written < payload.size()) {
                const ssize_t n = ::write(fd, payload.constData() + written, size_t(payload.size() - written));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                written += n;
            }
            ::close(fd);
            *done = true;
        });
    }
    return true;
}

void ChildProcess::reap(int status)
{
    m_exited = true;
    if (WIFEXITED(status))
        m_exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_exitStatus = 128 + WTERMSIG(status);
    else
        m_exitStatus = -1;
}

bool ChildProcess::isRunning()
{
    if (m_pid <= 0 || m_exited)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
        reap(status);
        return false;
    }
    if (done < 0 && errno == ECHILD) {
        m_exited = true;
        return false;
    }
    return true;
}

bool ChildProcess::waitForExit(QDeadlineTimer deadline, const std::function<bool()>& interrupt)
{
    int pause = 1;
    while (isRunning()) {
        if (deadline.hasExpired() || (interrupt && interrupt()) || ApplicationQuit::hasBegun())
            return false;
        QThread::msleep(qMin<qint64>(pause, qMax<qint64>(1, deadline.remainingTime())));
        pause = qMin(pause * 2, 20);
    }
    return m_pid > 0;
}

void ChildProcess::terminateGroup(double graceSeconds)
{
    if (m_pid <= 0)
        return;
    // The group keeps the child's pid as its id while any member lives, so
    // the id names no other process; the pid alone may, once reaped.
    ::kill(-m_pid, SIGTERM);
    if (!m_exited)
        ::kill(m_pid, SIGTERM);
    const QDeadlineTimer deadline(qint64(graceSeconds * 1000));
    waitForExit(deadline);
    while (m_exited && groupRuns(m_pid) && !deadline.hasExpired())
        QThread::msleep(10);
    // Whatever the group still holds (the child, or what it started) goes now.
    if (::kill(-m_pid, 0) == 0)
        ::kill(-m_pid, SIGKILL);
    if (!m_exited) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        if (::waitpid(m_pid, &status, 0) == m_pid)
            reap(status);
        else
            m_exited = true;
    }
}

bool ChildProcess::finishReading(QDeadlineTimer deadline)
{
    bool ended = true;
    for (const std::shared_ptr<Reader>& reader : {m_stdout, m_stderr}) {
        if (!reader)
            continue;
        while (!reader->ended && !deadline.hasExpired())
            QThread::msleep(5);
        if (!reader->ended) {
            ended = false;
            reader->wake();
        }
        if (reader->thread.joinable())
            reader->thread.join();
    }
    return ended;
}

void ChildProcess::finishWriting(QDeadlineTimer deadline)
{
    if (!m_writer.joinable())
        return;
    while (!*m_writerDone && !deadline.hasExpired())
        QThread::msleep(5);
    if (*m_writerDone)
        m_writer.join();
    else
        m_writer.detach(); // stuck on a full pipe of a child that doesn't read; it ends with the pipe
}

void ChildProcess::joinAll()
{
    if (m_stdout || m_stderr)
        finishReading(QDeadlineTimer(0));
    if (m_writer.joinable()) {
        if (m_writerDone && *m_writerDone)
            m_writer.join();
        else
            m_writer.detach();
    }
}

bool ChildProcess::outputOverflowed() const
{
    return standardOutputOverflowed() || (m_stderr && m_stderr->overflowed);
}

bool ChildProcess::standardOutputOverflowed() const
{
    return m_stdout && m_stdout->overflowed;
}

QByteArray ChildProcess::standardOutput() const
{
    return m_stdout ? m_stdout->snapshot() : QByteArray();
}

QByteArray ChildProcess::standardError() const
{
    return m_stderr ? m_stderr->snapshot() : QByteArray();
}

// MARK: runProcess

ProcessResult runProcess(const ProcessSpec& spec, double timeoutSeconds)
{
    ProcessResult result;
    ChildProcess child;
    QString error;
    if (!child.start(spec, &error)) {
        result.startError = error;
        return result;
    }
    result.started = true;
    // Without limits nothing overflows.
    const auto overflowed = [&child] { return child.outputOverflowed(); };
    if (!child.waitForExit(QDeadlineTimer(qint64(timeoutSeconds * 1000)), overflowed)) {
        // Past its output limit the child would only block on a full pipe
        // (or keep printing into nothing) until the time-out: it ends now.
        result.timedOut = !child.outputOverflowed();
        child.terminateGroup();
        child.finishReading(QDeadlineTimer(2000));
    } else {
        result.exitStatus = child.exitStatus();
        child.terminateGroup(1.0); // what the child left running
        child.finishWriting(QDeadlineTimer(2000));
        child.finishReading(QDeadlineTimer(2000));
    }
    result.outputOverflowed = child.outputOverflowed();
    result.standardOutput = child.standardOutput();
    result.standardError = child.standardError();
    return result;
}
