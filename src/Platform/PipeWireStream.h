#pragma once

#include <QImage>
#include <QSize>

#include <memory>

class PipeWireStream;

// One connection to PipeWire through a remote (the descriptor the desktop
// portal hands out for a screen cast), with a thread of its own on which its
// streams receive. Every stream of a screen cast is opened on the one
// connection its remote gives: a remote is one client's socket, and a second
// client speaking over it would be taken for the first. Safe to use from any
// thread.
class PipeWireConnection {
public:
    // Takes ownership of `remoteFd`. Null when PipeWire cannot be reached
    // through it.
    static std::shared_ptr<PipeWireConnection> open(int remoteFd);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    struct Impl;

private:
    friend class PipeWireStream;
    explicit PipeWireConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// One video stream of a PipeWire node, received on its connection's thread.
// A compositor sends a frame when the picture changes; some producers send
// the same picture again and again. The stream keeps the newest frame in
// PipeWire's buffer, as it came, and copies it out only when a capture asks
// for it (the frames between two captures cost nothing), so a capture takes
// whatever the screen showed last. Safe to use from any thread.
class PipeWireStream {
public:
    enum class State { connecting, streaming, ended };

    // Null when the stream cannot be made. The connection is kept as long as
    // the stream.
    static std::unique_ptr<PipeWireStream> open(std::shared_ptr<PipeWireConnection> connection, quint32 nodeId);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    State state() const;
    // The latest frame; null before the first one.
    QImage latestFrame() const;
    // How many times the picture changed: a frame counts when its pixels
    // differ from the picture taken before it. An unchanged count means an
    // unchanged screen (nothing is copied to tell).
    quint64 changes() const;
    // Waits up to `timeoutMs` for a first frame; false when none came or
    // the stream ended. Never on the GUI thread.
    bool waitForFirstFrame(int timeoutMs) const;
    // The frame size the producer agreed to; empty before negotiation.
    QSize frameSize() const;
    // Frames received since the stream opened.
    quint64 framesReceived() const;
    // Frames copied out of PipeWire's buffers since the stream opened.
    quint64 framesCopied() const;

    struct Impl;

private:
    explicit PipeWireStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
