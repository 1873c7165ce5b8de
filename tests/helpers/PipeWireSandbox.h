#pragma once

#include <QColor>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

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

    // Starts a producer of `colour` at `size` and `fps` frames a second;
    // its node id once the daemon lists it, none when it does not come.
    std::optional<quint32> startProducer(const QColor& colour, QSize size, int fps, QString* error);
    // Ends the producer (its node goes away).
    void stopProducer();
    // The process environment the children run with.
    QProcessEnvironment environment() const;

private:
    bool spawn(QProcess& process, const QString& program, const QStringList& arguments, int listenFd = -1);

    QTemporaryDir m_dir;
    int m_listenFd = -1;
    QProcess m_pipewire;
    QProcess m_wireplumber;
    std::unique_ptr<QProcess> m_producer;
    int m_producerCount = 0;
};
