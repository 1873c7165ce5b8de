#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Keeps one running instance per user. The first launch holds a lock file and
// listens on a local socket in a folder only the user can reach; a later launch
// hands its arguments (deep links) to it over that socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the running instance
        Forwarded, // the arguments went to the running instance
        Failed,    // neither: the folder is unsafe or the running instance did not answer
    };

    // `folder` holds the lock and the socket; it is created 0700 when missing.
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/ombrix, or a per-user folder in the temporary folder
    // when the session has no runtime folder.
    static QString defaultFolder();

    // Needs no application object: run it before the application starts.
    Role claim(const QStringList& arguments, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The primary instance starts accepting arguments (needs the event loop).
    bool listen();

    QString socketPath() const;
    QString errorString() const { return m_error; }

signals:
    // Arguments of a later launch, from a peer of the same user.
    void argumentsReceived(const QStringList& arguments);

private:
    bool prepareFolder();
    bool forward(const QStringList& arguments);
    void acceptConnection();
    void readMessage(QLocalSocket* socket);

    QString m_folder;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
