#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A later launch of the program, run to its end, as a person or a desktop
// starts it while Ombrix runs: how it ended, how long it took and what it
// printed (standard output and error), so that a test that finds it failed
// says what the launch itself said. A launch still running at the time-out
// is looked at before it is killed, and so is the running instance's window
// thread, which answers it: what each was doing then (as Linux tells it)
// says what held the handover.
struct SecondLaunch {
    int status = -1;       // its exit status; -1 when it crashed or was killed
    bool timedOut = false; // still running at the time-out, and killed then
    qint64 elapsedMs = 0;
    QByteArray output;
    QByteArray launchWasDoing;   // at the time-out
    QByteArray instanceWasDoing; // at the time-out, the running instance's window thread

    // Starts `program` and waits up to `timeoutMs` for its end; `runningInstance`
    // is the process id of the instance it hands its arguments to, when known.
    static SecondLaunch run(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment, int timeoutMs, qint64 runningInstance = 0);

    // For a failure's message: how it ended, and the last of what it printed
    // (a test's message keeps only its first kilobyte).
    QByteArray report() const;
};
