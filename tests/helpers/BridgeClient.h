#pragma once

#include <QByteArray>
#include <QString>

#include <future>
#include <optional>

// A raw client of the agent bridge socket for tests. It runs on its own
// thread, since the bridge answers through the test's GUI thread, which must
// keep spinning meanwhile.
struct BridgeExchange {
    bool connected = false;
    QByteArray reply;   // everything read until the server closed
    bool closed = false; // the server closed the connection (EOF) in time
};

// Connects, sends `bytes`, optionally ends the sending side, and reads until
// the server closes or `timeoutMs` passes.
std::future<BridgeExchange> bridgeExchange(const QString& socketFile, QByteArray bytes, bool endSending = true,
                                           int timeoutMs = 10000);
