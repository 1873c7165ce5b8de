#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <sys/types.h>

// What to start: a program with its arguments, extra environment entries laid
// over the inherited environment, and where standard input comes from.
struct ProcessSpec {
    QString program;
    QStringList arguments;
    // Entries set (added or replaced) over this process's environment.
    QMap<QString, QString> environment;
    // Written to a pipe and then closed; none gives the null device (or the
    // terminal, with `pseudoTerminal`).
    std::optional<QByteArray> standardInput;
    // Standard output, and standard input unless given above, on a new
    // pseudo-terminal (24 × 80); standard error stays a pipe. The child leads
    // its own session on that terminal.
    bool pseudoTerminal = false;
    // The most bytes kept of standard output and of standard error; negative:
    // no limit. Past it the reader stops (the child then blocks on a full
    // pipe) and outputOverflowed() turns true; runProcess() then ends the
    // child at once.
    qsizetype standardOutputLimit = -1;
    qsizetype standardErrorLimit = -1;
};

// One child process started with fork and exec. The child runs in its own
// process group (its pid is the group id), so that a time-out ends whatever
// it started too. Standard output and standard error are drained while it
// runs, each on its own thread, so a child writing more than a pipe holds
// never blocks; standard input is written from a third thread. SIGPIPE is
// ignored in this process once the first child starts.
//
// Use from one thread; the output handlers run on the reader threads.
// Destroying a child that still runs ends its group.
class ChildProcess {
public:
    using OutputHandler = std::function<void(const QByteArray& chunk)>;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the child. False with `error` set when a pipe, the terminal, the
    // fork or the exec fails (a program that cannot be executed, an argument
    // list too long), the child then reaped.
    bool start(const ProcessSpec& spec, QString* error, OutputHandler onStdout = {}, OutputHandler onStderr = {});

    pid_t pid() const { return m_pid; }
    bool isRunning();
    // Waits for the child's exit until the deadline; true when it has exited.
    // `interrupt`, when given, is asked every few milliseconds and ends the
    // wait (false) when it returns true; the application's quit ends it too.
    bool waitForExit(QDeadlineTimer deadline, const std::function<bool()>& interrupt = {});
    // The exit status, or 128 + the signal number when a signal ended it.
    int exitStatus() const { return m_exitStatus; }

    // Ends the whole process group: SIGTERM, then SIGKILL for whatever is
    // still there after `graceSeconds`. Reaps the child. After the child's
    // own exit it ends what the child left running in its group.
    void terminateGroup(double graceSeconds = 2.0);
    // Whether standard output or standard error passed its limit.
    bool outputOverflowed() const;
    bool standardOutputOverflowed() const;

    // Waits until both readers reached the end of their output, at most until
    // the deadline; then stops them after reading what is already there, so a
    // grandchild that keeps a pipe open can't hold the caller. True when both
    // ended by themselves.
    bool finishReading(QDeadlineTimer deadline);
    // Waits for the input writer until the deadline; then abandons it.
    void finishWriting(QDeadlineTimer deadline);

    QByteArray standardOutput() const;
    QByteArray standardError() const;

private:
    struct Reader;
    void reap(int status);
    void joinAll();

    pid_t m_pid = -1;
    bool m_exited = false;
    int m_exitStatus = -1;
    std::shared_ptr<Reader> m_stdout;
    std::shared_ptr<Reader> m_stderr;
    std::thread m_writer;
    std::shared_ptr<std::atomic<bool>> m_writerDone;
    int m_writerFd = -1;
};

// A finished run of a child under a time-out.
struct ProcessResult {
    bool started = false;
    QString startError;
    bool timedOut = false;
    // The child printed more than its output limits allow (and, if still
    // running then, was ended for it).
    bool outputOverflowed = false;
    int exitStatus = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs the child to its end, until `timeoutSeconds` pass or until its output
// passes `standardOutputLimit` or `standardErrorLimit`; either way its group ends with the
// run. Blocks the calling thread; never call it on the GUI thread.
ProcessResult runProcess(const ProcessSpec& spec, double timeoutSeconds);
