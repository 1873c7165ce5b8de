#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <sys/resource.h>

// Connections to a local socket held by the socket_peer test program in
// another process (outside the test's own descriptor limit): "flood" opens up
// to `count` at once, "hold" keeps `count` silent ones open, a new one in
// place of each the other side closes, and "block" does the same with
// `count` threads each waiting in a blocking connect() while the listener's
// queue is full. They are let go when this goes.
class HeldConnections {
public:
    HeldConnections(const QString& mode, const QString& socket, int count);
    ~HeldConnections();
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;

    // The program's report once its connections are open ("connected 400",
    // "holding 32", "blocking 1000"), waiting for it with events running;
    // empty when none came.
    QByteArray report(int timeoutMs = 40000);
    bool isHolding() const { return m_program.state() == QProcess::Running; }
    // Lets the connections go; whether the program ended.
    bool release();

private:
    QProcess m_program;
    QByteArray m_output;
};

// Lowers this process's soft descriptor limit to what it uses now plus
// `headroom`, or to a given number (which the programs it starts inherit),
// and puts it back when destroyed.
class DescriptorLimit {
public:
    struct Soft {
        rlim_t limit;
    };
    explicit DescriptorLimit(int headroom);
    explicit DescriptorLimit(Soft soft);
    ~DescriptorLimit();
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit m_saved{};
};
