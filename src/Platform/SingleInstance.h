#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QLocalSocket;
class QLockFile;
class QSocketNotifier;

// Keeps one running instance per user and journal. The first launch holds a
// lock file and listens on a local socket in a folder only the user can reach;
// a later launch hands its arguments (deep links) to it over that socket and
// exits. The journal's folder holds a lock of its own, so that two launches
// that see different runtime folders (one from the desktop, one over ssh or
// from cron) never both run on one journal: the later one finds the running
// instance's socket through a note beside that lock. An instance that is
// quitting takes no launch: it answers that it quits, and the launch waits
// for its locks to be free and becomes the running instance itself.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the running instance
        Forwarded, // the arguments went to the running instance
        Failed,    // the running instance did not answer
        Unusable,  // the folder cannot be used (another user's, not a folder, not creatable)
    };

    // Peers waiting for their message at once; a new connection beyond it
    // takes the place of the one that has waited longest, so a launch always
    // gets a hearing however many silent peers there are.
    static constexpr int kMaxPeers = 32;
    // How long a later launch keeps trying to reach the running instance, or
    // waits for one that quits to be gone. The instance answers from its
    // window's thread, which may be busy building the window for several
    // seconds on a loaded machine; a launch that gave up then would lose its
    // link. A quit ends its process within seconds (its own deadline), well
    // within this one.
    static constexpr std::chrono::milliseconds kLaunchDeadline = std::chrono::seconds(15);

    // `folder` holds the lock and the socket; it and its missing parents are
    // created 0700. `journalFolder`, when given, is the application folder
    // whose journal the instance owns.
    explicit SingleInstance(QString folder, QString journalFolder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // AgentPaths::instanceFolder(): $XDG_RUNTIME_DIR/ombrix; without a
    // runtime folder, a per-host folder in the user's cache folder
    // ($XDG_CACHE_HOME/Ombrix), which no other user can create first.
    static QString defaultFolder();

    // Needs no application object: run it before the application starts.
    Role claim(const QStringList& arguments, std::chrono::milliseconds timeout = kLaunchDeadline);
    // The primary instance starts accepting arguments (needs the event loop).
    // A listener that fails later (not out of descriptors) is created again.
    bool listen();
    bool isListening() const { return m_listenFd >= 0; }
    // While `quitting` holds (asked as each later launch is heard, so that a
    // quit asked for a moment before counts), a later launch is answered
    // that this instance quits and its arguments are not taken: it waits
    // for this instance to be gone and starts in its place.
    void refuseLaunchesWhen(std::function<bool()> quitting) { m_quitting = std::move(quitting); }
    // Gives the instance up as its destruction does (its socket and locks
    // go), for a process that ends without running its destructors: a later
    // launch starts an instance of its own.
    void release();
    // The lock files the primary instance holds.
    QStringList lockFiles() const;

    QString socketPath() const;
    QString errorString() const { return m_error; }

signals:
    // Arguments of a later launch, from a peer of the same user.
    void argumentsReceived(const QStringList& arguments);

private:
    bool prepareFolder();
    // The socket of the instance that holds the journal's lock, as its note
    // says; empty when there is no note.
    QString journalOwnerSocket() const;
    void writeJournalOwnerNote() const;
    // What the running instance said to a launch's arguments.
    enum class Handover { taken, quitting, none };
    Handover forward(const QString& socket, const QStringList& arguments, std::chrono::steady_clock::time_point deadline);
    bool openListener();
    void closeListener();
    void recreateListenerLater();
    void acceptPending();
    void servePeer(int descriptor);
    void readMessage(QLocalSocket* socket);
    void dropPeer(QLocalSocket* socket);

    QString m_folder;
    QString m_journalFolder;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLockFile> m_journalLock;
    int m_listenFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    // Peers that have not sent their whole message yet, the longest waiting first.
    QList<QLocalSocket*> m_waitingPeers;
    bool m_outOfDescriptors = false;
    std::function<bool()> m_quitting;
};
