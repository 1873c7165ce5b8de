#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

// This process's user id: the only peer the bridge answers by default.
uid_t getuidForBridge();

// The local socket through which the companion tool hands the application
// one edit at a time. A client connects, sends one JSON request line, reads
// one reply line and the server closes the connection.
//
// The socket lives in a private folder (0700) and is itself 0600; a peer
// whose user id (SO_PEERCRED) is not ours is closed unanswered, and a client
// that has not sent its line within the time-out is dropped while others are
// served. Connections are read on a worker thread; the operation itself runs
// on the GUI thread, which never waits for the worker.
class AgentBridgeServer : public QObject {
    Q_OBJECT
public:
    // Runs one operation; returns its data object, or throws AgentWriteError
    // (the refusal is answered as it stands) or another exception (answered
    // as "internal_error").
    using Handler = std::function<QJsonObject(const QString& operation, const QJsonObject& arguments)>;

    struct Dependencies {
        QString socketFile;
        QString writeLogFile;
        std::function<bool()> editsEnabled;
        Handler handle;
        uid_t allowedUid = getuidForBridge();
        int clientTimeoutMs = 5000;
    };

    static constexpr qsizetype kMaxRequestBytes = 1048576;

    explicit AgentBridgeServer(Dependencies deps, QObject* parent = nullptr);
    ~AgentBridgeServer() override;

    // Begins listening unless it already does. False when the socket could
    // not be made; errorString() then says why.
    bool start();
    // Stops listening; the socket file goes with the listener.
    void stop();
    bool isListening() const { return static_cast<bool>(m_worker); }
    QString errorString() const { return m_error; }
    QString socketFile() const { return m_deps.socketFile; }

    // The reply object for one request line (GUI thread).
    QJsonObject process(const QByteArray& line);
    static QJsonObject failure(const QString& code, const QString& message);

signals:
    void listeningChanged();

private:
    struct Worker;
    void logWrite(const QString& operation, const QJsonObject& arguments);

    Dependencies m_deps;
    std::shared_ptr<Worker> m_worker;
    QString m_error;
};

