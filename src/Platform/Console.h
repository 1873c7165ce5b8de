#pragma once

#include <QString>
#include <QStringList>

// The program's console lines (the status lines users and support read in a
// terminal) go to standard output exactly as written. Structured diagnostics use
// logging categories instead.
namespace Console {

void print(const QString& line);

// While alive, records every printed line (in addition to printing it).
// Used by tests to check the exact lines a service writes.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;
    QStringList linesStartingWith(const QString& prefix) const;
    bool contains(const QString& line) const;
    void clear();
};

} // namespace Console
