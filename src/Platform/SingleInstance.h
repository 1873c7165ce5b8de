#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QLockFile;
class UnixSocketServer;

// Keeps one running instance per user and journal. The first launch holds a
// lock file and listens on a local socket in a folder only the user can reach;
// a later launch hands its arguments (deep links) to it over that socket and
// exits. The journal's folder holds a lock of its own, so that two launches
// that see different runtime folders (one from the desktop, one over ssh or
// from cron) never both run on one journal: the later one finds the running
// instance's socket through a note beside that lock. The instance answers
// launches from a thread of its own, so that its window's thread, busy for
// seconds on a loaded machine (building the window, waiting for the disk),
// never keeps a launch waiting: the arguments reach it when it is free. An
// instance that is quitting takes no launch: it answers that it quits, and
// the launch waits for its locks to be free and becomes the running instance
// itself (or, when another launch that waited with it got there first, hands
// its arguments to that one). A launch that was told its arguments were
// taken ends at once: when the quit comes before the instance follows them,
// the quit takes them over (argumentsLeftAtTheQuit()). Those that are worth
// it (keepUntilFollowed()) are kept on the disk before the launch is told,
// until the instance has followed them (argumentsFollowed()): a quit cut
// short by its deadline, a crash or kill -9 leaves them to the next
// instance, which follows them first (takeLaunchArguments()). The running
// instance's own arguments are kept so from its claim.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the running instance
        Forwarded, // the arguments went to the running instance
        // The running instance took the arguments, but could not keep them
        // until it follows them: a quit may lose them.
        ForwardedNotKept,
        Failed,    // the running instance did not answer
        Unusable,  // the folder cannot be used (another user's, not a folder, not creatable)
    };

    // Peers waiting for their message at once; a new connection beyond it
    // takes a place of the process that holds the most (UnixSocketServer), so
    // a launch always gets a hearing however many silent peers there are.
    static constexpr int kMaxPeers = 32;
    // How long a later launch keeps trying to reach the running instance
    // (one still starting listens only once its services are made, many
    // seconds on a loaded machine), or waits for one that quits to be gone: a
    // quit ends its process within seconds (its own deadline, 8 s), well
    // within this one. Once the quitting one has gone and another launch
    // holds its place, the launch gives that one as long again.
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

    // What of a launch's arguments is kept on the disk until followed (an
    // empty list: nothing), for this launch's own arguments and those of
    // every later launch taken; without it nothing is kept. Before claim().
    void keepUntilFollowed(std::function<QStringList(const QStringList& arguments)> worthKeeping);

    // Needs no application object: run it before the application starts.
    // As Primary, the arguments are kept (keepUntilFollowed()) once the locks
    // are held, before this returns.
    Role claim(const QStringList& arguments, std::chrono::milliseconds timeout = kLaunchDeadline);
    // As Primary: the arguments this launch follows, once: those of launches
    // that earlier instances took and never followed (a quit cut short, a
    // crash), in the order they came, then this launch's own.
    QList<QStringList> takeLaunchArguments();
    // Whether this launch's own arguments are kept on the disk (or have
    // nothing worth keeping): a quit before they are followed loses them
    // otherwise.
    bool ownArgumentsKept() const { return m_ownArgumentsKept; }
    // This launch will not run: its own arguments are not kept for the next.
    void forgetOwnArguments();
    // The primary instance starts taking later launches; their arguments are
    // delivered by this object's event loop.
    bool listen();
    bool isListening() const;
    // While `quitting` holds (asked as each later launch is heard, from the
    // listener's thread, so that a quit asked for a moment before counts), a
    // later launch is answered that this instance quits and its arguments
    // are not taken: it waits for this instance to be gone and starts in its
    // place. Arguments taken just before the quit was asked for and not
    // delivered yet are not delivered: they wait for the quit.
    void refuseLaunchesWhen(std::function<bool()> quitting);
    // For the quit, once it has been asked for: the arguments of launches
    // that were told they were taken and that never reached this object's
    // thread (the quit came first), in the order they came. From then on no
    // launch is taken. From any thread.
    QList<QStringList> argumentsLeftAtTheQuit();
    // Every argument handed out so far (takeLaunchArguments(),
    // argumentsReceived, argumentsLeftAtTheQuit()) has been followed, or kept
    // where the next launch finds it, or dropped for good: none is kept on
    // the disk any more; once the quit has taken what was left, only from
    // when the instance is given up (release()).
    void argumentsFollowed();
    // Gives the instance up as its destruction does (its socket and locks
    // go, and what was followed at the quit goes from the disk), for a
    // process that ends without running its destructors: a later launch
    // starts an instance of its own.
    void release();
    // The lock files the primary instance holds.
    QStringList lockFiles() const;

    QString socketPath() const;
    QString errorString() const { return m_error; }

signals:
    // Arguments of a later launch, from a peer of the same user, delivered on
    // this object's thread.
    void argumentsReceived(const QStringList& arguments);

private:
    bool prepareFolder();
    // The socket of the instance that holds the journal's lock, as its note
    // says; empty when there is no note.
    QString journalOwnerSocket() const;
    void writeJournalOwnerNote() const;
    // What the running instance said to a launch's arguments: nobody
    // listens at the socket (unreachable), or one there gave no answer.
    enum class Handover { taken, takenNotKept, quitting, unanswered, unreachable };
    Handover forward(const QString& socket, const QStringList& arguments, std::chrono::steady_clock::time_point deadline);
    // On this object's thread: the launches' arguments taken so far.
    void deliverTaken();
    // As Primary, the locks held: what earlier instances left, and this
    // launch's own arguments, kept.
    void keepLaunchArguments(const QStringList& arguments);

    QString m_folder;
    QString m_journalFolder;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLockFile> m_journalLock;
    struct Listening;
    std::shared_ptr<Listening> m_listening;
    std::unique_ptr<UnixSocketServer> m_server;
    QList<QStringList> m_launchArguments;
    QList<quint64> m_launchArgumentsKept; // their numbers on the disk, until taken
    quint64 m_ownKept = 0;
    bool m_ownArgumentsKept = true;
};
