#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

class AppSandbox;

// The running instance of a test that launches the program again: the built
// `ombrix` started in a sandbox's world apart from the sandbox's own program
// (which is the later launch), with what it prints so far. Killed when this
// goes, if it still runs.
class FirstInstance {
public:
    explicit FirstInstance(const AppSandbox& sandbox);
    ~FirstInstance();
    FirstInstance(const FirstInstance&) = delete;
    FirstInstance& operator=(const FirstInstance&) = delete;

    bool hasStarted();
    pid_t pid() const { return pid_t(m_process.processId()); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    const QByteArray& said();
    QByteArray end() { return said().right(900); }
    // Takes what it printed meanwhile, without running events: its output's
    // pipe never fills while a test waits in a loop of its own.
    void drain();
    // Waits up to `timeoutMs` for its end, looking at `whileRunning` every
    // few milliseconds until then: its exit status (-1 when a signal ended
    // it); none when it still runs.
    std::optional<int> waitForEnd(int timeoutMs, const std::function<void()>& whileRunning = {});
    // Waits for its end and checks that it was orderly: status 0, the journal
    // checkpointed, nothing cut short. Empty when so, else what went wrong.
    QByteArray endedInOrder(const std::function<void()>& whileRunning = {});

    // Whether a program listens at the socket: Linux lists a listening
    // socket under its path with the "accepts connections" flag.
    static bool listensAt(const QString& socket);
    // The process a lock file names (its first line); 0 when there is none.
    static qint64 lockHolder(const QString& file);

private:
    QProcess m_process;
    QByteArray m_said;
};
