#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A later launch of the program, run to its end, as a person or a desktop
// starts it while Ombrix runs: how it ended, how long it took and what it
// printed (standard output and error), so that a test that finds it failed
// says what the launch itself said.
struct SecondLaunch {
    int status = -1;       // its exit status; -1 when it crashed or was killed
    bool timedOut = false; // still running at the time-out, and killed then
    qint64 elapsedMs = 0;
    QByteArray output;

    // Starts `program` and waits up to `timeoutMs` for its end.
    static SecondLaunch run(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment, int timeoutMs);

    // For a failure's message: how it ended, and the last of what it printed
    // (a test's message keeps only its first kilobyte).
    QByteArray report() const;
};
