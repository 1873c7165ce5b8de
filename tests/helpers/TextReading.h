#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <sys/types.h>

// Text to read, and where a program reads text: its threads, and its child
// processes, named "ombrix-text".
namespace TextReading {

// A 1920 × 1080 screen of `lines` numbered lines of text: with all 56 it
// holds, reading it takes seconds.
QImage screenOfText(int lines = 56);

inline constexpr char kName[] = "ombrix-text";

// The child processes of `parent` that bear `name`, still running (not yet
// collected zombies).
QList<pid_t> childProcesses(pid_t parent, const QByteArray& name = kName);

// Whether the process `pid` still runs (a zombie does not) and bears `name`.
bool isRunning(pid_t pid, const QByteArray& name = kName);

// How many threads the process `pid` has; 0 once it is gone.
int threadCount(pid_t pid);

// The processor time, in milliseconds, that the threads of `pid` named
// `name` and its running child processes of that name have used; -1 while
// there is none of either.
qint64 processorTime(pid_t pid, const QByteArray& name = kName);

} // namespace TextReading
