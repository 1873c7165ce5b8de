#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <memory>

// One video stream of a PipeWire remote (the descriptor the desktop portal
// hands out for a screen cast), received on PipeWire's own thread. PipeWire
// sends a frame only when the picture changes, so the stream keeps the latest
// one: a capture takes it whenever it wants. Safe to use from any thread.
class PipeWireStream {
public:
    enum class State { connecting, streaming, ended };

    // Takes ownership of `remoteFd`. Null when PipeWire cannot be reached
    // through it.
    static std::unique_ptr<PipeWireStream> open(int remoteFd, quint32 nodeId);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    State state() const;
    // A copy of the latest frame; null before the first one.
    QImage latestFrame() const;
    // Waits up to `timeoutMs` for a first frame; false when none came or
    // the stream ended. Never on the GUI thread.
    bool waitForFirstFrame(int timeoutMs) const;
    // The frame size the producer agreed to; empty before negotiation.
    QSize frameSize() const;
    // Frames received since the stream opened.
    quint64 framesReceived() const;

    // Stops delivery between captures where the producer allows (nothing is
    // copied while paused); the latest frame stays.
    void setActive(bool active);

    struct Impl;

private:
    explicit PipeWireStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
