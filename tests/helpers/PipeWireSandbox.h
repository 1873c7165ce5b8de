#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/types.h>

class TestSessionBus;

// PipeWire and WirePlumber of a test's own, in a private runtime folder, and
// producers of solid-colour video streams (GStreamer's videotestsrc into a
// pipewiresink). The test makes PipeWire's listening socket itself and hands
// it to the daemon (socket activation), so a client may connect at once:
// nothing waits for the daemon to come up.
class PipeWireSandbox {
public:
    PipeWireSandbox();
    ~PipeWireSandbox();
    PipeWireSandbox(const PipeWireSandbox&) = delete;
    PipeWireSandbox& operator=(const PipeWireSandbox&) = delete;

    bool start(QString* error);
    QString runtimeDir() const { return m_dir.path(); }
    QString socketPath() const;
    // A new connection to the daemon (the caller owns it); -1 on failure.
    int connectClient() const;

    // Starts a producer of `colour` at `size` and `fps` frames a second (and
    // ends those before); its node id once the daemon lists it, none when
    // it does not come. Producers may be started and ended from any thread.
    std::optional<quint32> startProducer(const QColor& colour, QSize size, int fps, QString* error);
    // The same for several producers running side by side, one of each
    // colour (as a desktop streams each monitor shared): their node ids in
    // that order, none when one does not come.
    std::optional<QList<quint32>> startProducers(const QList<QColor>& colours, QSize size, int fps, QString* error);
    // The same for a producer of any GStreamer source: `source` is the
    // pipeline up to the sink, as gst-launch-1.0 arguments.
    std::optional<quint32> startPipeline(const QStringList& source, QString* error);
    // A producer that agrees on a format at `size` and never sends a
    // picture (it drops every frame it makes).
    std::optional<quint32> startSilentProducer(QSize size, QString* error);
    // A producer that sends a frame only when the test feeds it one, as a
    // compositor sends one only when the picture changes: pictures of `size`
    // through a pipe, the first of `colour`.
    std::optional<quint32> startFedProducer(const QColor& colour, QSize size, QString* error);
    // Waits until a node runs (linked and started): a producer drops the
    // frames it is given before (and, on a busy machine, for a moment after:
    // its own stream starts a little after the daemon shows the node
    // running). False when it does not within `timeoutMs`.
    bool waitUntilRunning(quint32 nodeId, int timeoutMs);
    // Feeds the producer one more picture of `colour`; false when it is gone.
    bool feedFrame(const QColor& colour);
    // Whether the fed producer has taken from its pipe every picture fed.
    bool feedTaken() const;
    // Whether an image shows a producer's solid colour (corners and middle,
    // each channel within `tolerance`: a stored capture went through the
    // video encoder).
    static bool showsColour(const QImage& image, const QColor& colour, int tolerance = 2);
    // Ends every producer (their nodes go away).
    void stopProducers();
    // The process environment the children run with.
    QProcessEnvironment environment() const;

private:
    bool spawn(QProcess& process, const QString& program, const QStringList& arguments, int listenFd = -1);

    QTemporaryDir m_dir;
    int m_listenFd = -1;
    std::unique_ptr<TestSessionBus> m_bus; // WirePlumber's
    QString m_busAddress;
    QProcess m_pipewire;
    QProcess m_wireplumber;
    // Starts one more producer beside those running.
    std::optional<quint32> addPipeline(const QStringList& source, int input, QString* error);
    static QStringList solidColourSource(const QColor& colour, QSize size, int fps);
    pid_t spawnProducer(const QStringList& arguments, int input) const;

    mutable std::mutex m_producerMutex;
    QList<pid_t> m_producers; // guarded by m_producerMutex
    std::atomic<int> m_producerCount{0};
    int m_feed = -1; // the fed producer's pipe, guarded by m_producerMutex
    QSize m_feedSize;
};
