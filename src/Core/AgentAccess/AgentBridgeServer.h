#pragma once

#include "Platform/UnixSocket.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

// The local socket through which the companion tool hands the application
// one edit at a time. A client connects, sends one JSON request line, reads
// one reply line and the server closes the connection.
//
// The socket lives in a private folder (0700) and is itself 0600; a peer
// whose user id (SO_PEERCRED) is not ours is closed unanswered, a client
// that has not sent its line within the time-out is dropped while others are
// served, and a flood of connections takes no more than a few descriptors
// and keeps no request waiting behind it (see UnixSocketServer): a
// connection closed for want of a place before its line was read gets the
// "busy" failure, so that its client knows nothing was done. Connections are
// read and their operations run on a worker thread, so that an edit waiting
// on the database never holds the window; the handler reaches the GUI thread
// itself for what lives there. The GUI thread never waits for the worker.
class AgentBridgeServer : public QObject {
    Q_OBJECT
public:
    // Runs one operation, on the listener's thread; returns its data object,
    // or throws AgentWriteError (the refusal is answered as it stands) or
    // another exception (answered as "internal_error").
    using Handler = std::function<QJsonObject(const QString& operation, const QJsonObject& arguments)>;

    struct Dependencies {
        QString socketFile;
        QString writeLogFile;
        std::function<bool()> editsEnabled;
        Handler handle;
        uid_t allowedUid = ::getuid();
        int clientTimeoutMs = 5000;
    };

    static constexpr qsizetype kMaxRequestBytes = 1048576;
    // Silent clients held at once while their line may be on its way.
    static constexpr int kMaxClients = 32;

    explicit AgentBridgeServer(Dependencies deps, QObject* parent = nullptr);
    ~AgentBridgeServer() override;

    // Begins listening unless it already does. False when the socket could
    // not be made; errorString() then says why.
    bool start();
    // Stops listening; the socket file goes with the listener.
    void stop();
    // The application's quit: stops listening, so that no edit is taken from
    // now on; the edit under way is finished and answered. The socket file
    // stays until the next start() replaces it.
    void stopForQuit();
    // After stop(): waits until the listener's thread has ended (it ends
    // after the request it may be serving), calling `whileWaiting` every few
    // milliseconds meanwhile; false when it still ran at `deadline`.
    bool waitUntilStopped(QDeadlineTimer deadline, const std::function<void()>& whileWaiting = {}) const;
    bool isListening() const;
    QString errorString() const { return m_error; }
    QString socketFile() const { return m_deps.socketFile; }

    // The reply object for one request line (the listener's thread).
    static QJsonObject process(const Dependencies& deps, const QByteArray& line);
    static QJsonObject failure(const QString& code, const QString& message);
    // The reply to a connection turned away unread while the bridge is flooded.
    static QJsonObject busyFailure();

signals:
    void listeningChanged();

private:
    static void logWrite(const QString& logFile, const QString& operation, const QJsonObject& arguments);
    void stopListening(UnixSocketServer::SocketFile file);

    Dependencies m_deps;
    std::unique_ptr<UnixSocketServer> m_socket;
    // Whether the listener of this start still hands requests over; a
    // request read after stop() gets "Handler did not run."
    std::shared_ptr<std::atomic<bool>> m_handingOver;
    // True once the thread of the last listener stopped has ended.
    std::shared_ptr<const std::atomic<bool>> m_stoppedListenerEnded;
    QString m_error;
};

