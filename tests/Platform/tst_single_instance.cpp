// One running instance per user: later launches hand over their arguments.

#include "App/AppProcess.h"
#include "Platform/SingleInstance.h"
#include "helpers/HeldConnections.h"
#include "helpers/OtherUser.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <atomic>
#include <memory>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A second launch's claim, run on another thread while this thread's event
// loop lets the running instance answer.
class LaunchElsewhere {
public:
    LaunchElsewhere(const QString& folder, const QStringList& arguments, std::chrono::milliseconds timeout,
                    const QString& journalFolder = {})
        : m_thread([this, folder, arguments, timeout, journalFolder] {
              SingleInstance second(folder, journalFolder);
              m_role = second.claim(arguments, timeout);
              m_error = second.errorString();
              m_done = true;
          })
    {
    }
    ~LaunchElsewhere() { m_thread.join(); }

    // Whether the claim ended within `limit`, pumping events meanwhile.
    bool endsWithin(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!m_done && std::chrono::steady_clock::now() < until)
            QTest::qWait(10);
        return m_done;
    }
    SingleInstance::Role role() const { return m_role; }
    QString error() const { return m_done ? m_error : QString(); }

private:
    std::atomic<SingleInstance::Role> m_role = SingleInstance::Role::Failed;
    QString m_error;
    std::atomic<bool> m_done = false;
    std::thread m_thread;

public:
    // Whether the claim has ended, without running events.
    bool hasEnded() const { return m_done; }
};

SingleInstance::Role claimElsewhere(const QString& folder, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    LaunchElsewhere launch(folder, arguments, timeout);
    launch.endsWithin(timeout + 10s); // the claim gives up by itself at its deadline
    return launch.role();
}

// A running instance in a folder of its own, listening, and what it receives.
struct RunningInstance {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("ombrix"));
    SingleInstance instance{folder};
    QSignalSpy received{&instance, &SingleInstance::argumentsReceived};

    bool start() { return instance.claim({}) == SingleInstance::Role::Primary && instance.listen(); }
};

// One of several launches that wait through a quit: the one that takes the
// quitting instance's place (Primary) listens only once told to, as a start
// listens once its services are made; it is kept until this object goes.
class WaitingLaunch {
public:
    WaitingLaunch(const QString& folder, const QStringList& arguments, std::chrono::milliseconds timeout)
        : m_thread([this, folder, arguments, timeout] {
              SingleInstance launch(folder);
              m_role = launch.claim(arguments, timeout);
              m_error = launch.errorString();
              m_claimed = true;
              if (m_role != SingleInstance::Role::Primary)
                  return;
              while (!m_listen && !m_finish)
                  std::this_thread::sleep_for(1ms);
              if (m_listen)
                  launch.listen();
              while (!m_finish)
                  std::this_thread::sleep_for(1ms);
              // This thread runs no event loop: what it took waits for a quit.
              m_taken = launch.argumentsLeftAtTheQuit();
          })
    {
    }
    ~WaitingLaunch() { finish(); }

    bool hasClaimed() const { return m_claimed; }
    SingleInstance::Role role() const { return m_role; }
    QString error() const { return m_claimed ? m_error : QString(); }
    void listen() { m_listen = true; }
    // What the Primary one took from later launches, once it has gone.
    QList<QStringList> finish()
    {
        m_finish = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_taken;
    }

private:
    std::atomic<SingleInstance::Role> m_role = SingleInstance::Role::Failed;
    QString m_error;
    QList<QStringList> m_taken;
    std::atomic<bool> m_claimed = false;
    std::atomic<bool> m_listen = false;
    std::atomic<bool> m_finish = false;
    std::thread m_thread;
};

// What the program keeps of a launch until followed: its links.
QStringList linksOf(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("ombrix:")))
            links.append(argument);
    return links;
}

// An instance that keeps links until followed, as the program's does.
std::unique_ptr<SingleInstance> keepingInstance(const QString& folder, const QString& journalFolder = {})
{
    auto instance = std::make_unique<SingleInstance>(folder, journalFolder);
    instance->keepUntilFollowed(linksOf);
    return instance;
}

constexpr uid_t kOtherUser = OtherUser::kUid;

void startAsOtherUser(QProcess& process, const QTemporaryDir& dir, const QStringList& arguments)
{
    OtherUser::startSocketPeer(process, dir, arguments);
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void laterLaunchForwardsItsArguments()
    {
        RunningInstance running;
        QVERIFY(running.start());

        const QStringList links{QStringLiteral("ombrix://stop"), QStringLiteral("ombrix://start")};
        QCOMPARE(claimElsewhere(running.folder, links, SingleInstance::kLaunchDeadline), SingleInstance::Role::Forwarded);
        QTRY_COMPARE(running.received.size(), 1);
        QCOMPARE(running.received.first().first().toStringList(), links);
        // Only the user can reach the folder.
        QCOMPARE(QFileInfo(running.folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    // A launch that sees another runtime folder (over ssh, from cron)
    // never runs beside the instance on the same journal: it hands its
    // arguments to it, or fails when that one does not answer.
    void launchWithAnotherRuntimeFolderReachesTheJournalsInstance()
    {
        QTemporaryDir dir;
        const QString journal = dir.filePath(QStringLiteral("share/Ombrix"));
        const QString otherRuntime = dir.filePath(QStringLiteral("cache/runtime-host"));
        auto first = std::make_unique<SingleInstance>(dir.filePath(QStringLiteral("run/ombrix")), journal);
        QSignalSpy received(first.get(), &SingleInstance::argumentsReceived);
        QCOMPARE(first->claim({}), SingleInstance::Role::Primary);

        // Not listening yet: the later launch waits for it, then gives up.
        {
            LaunchElsewhere early(otherRuntime, {QStringLiteral("ombrix://stop")}, 300ms, journal);
            QVERIFY(early.endsWithin(10s));
            QCOMPARE(early.role(), SingleInstance::Role::Failed);
            QVERIFY2(early.error().contains(journal), qPrintable(early.error()));
        }
        QVERIFY(first->listen());
        {
            LaunchElsewhere later(otherRuntime, {QStringLiteral("ombrix://stop")}, SingleInstance::kLaunchDeadline, journal);
            QVERIFY(later.endsWithin(SingleInstance::kLaunchDeadline + 10s));
            QCOMPARE(later.role(), SingleInstance::Role::Forwarded);
        }
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), QStringList{QStringLiteral("ombrix://stop")});

        // Once that instance has gone, a launch from either folder runs.
        first.reset();
        SingleInstance next(otherRuntime, journal);
        QCOMPARE(next.claim({}, 300ms), SingleInstance::Role::Primary);
    }

    // The instance answers from a thread of its own: a launch ends at once
    // while the instance's thread is busy (building a window, waiting for the
    // disk), and its arguments arrive once that thread is free.
    // Two launches meanwhile reach it once each, in the order they came.
    void launchEndsWhileTheInstancesThreadIsBusy()
    {
        RunningInstance running;
        QVERIFY(running.start());
        const QList<QStringList> launches{{}, {QStringLiteral("ombrix://start")}};
        for (const QStringList& arguments : launches) {
            LaunchElsewhere launch(running.folder, arguments, SingleInstance::kLaunchDeadline);
            // This thread is busy: it runs no event meanwhile.
            const auto busyUntil = std::chrono::steady_clock::now() + 5s;
            while (!launch.hasEnded() && std::chrono::steady_clock::now() < busyUntil)
                std::this_thread::sleep_for(10ms);
            QVERIFY2(launch.hasEnded(), "the launch waited for the instance's thread");
            QCOMPARE(launch.role(), SingleInstance::Role::Forwarded);
        }
        QCOMPARE(running.received.size(), 0);
        QTRY_COMPARE(running.received.size(), 2);
        QTest::qWait(100);
        QCOMPARE(running.received.size(), 2);
        for (qsizetype i = 0; i < launches.size(); ++i)
            QCOMPARE(running.received.at(i).first().toStringList(), launches.at(i));
    }

    // The links of each launch taken are on the disk before it is told so,
    // until the instance says it has followed what it was handed: an
    // instance that goes without following them (its quit cut short, a
    // crash) leaves them to the next, which follows them first, in the
    // order they came, then its own; its own are kept from its claim. A
    // launch without links leaves nothing. A launch that will not run keeps
    // nothing of its own for the next.
    void linksTakenAreKeptUntilFollowed()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("run/ombrix"));
        const QString journal = dir.filePath(QStringLiteral("data/Ombrix"));
        const QStringList stop{QStringLiteral("ombrix://stop")};
        const QStringList start{QStringLiteral("--verbose"), QStringLiteral("ombrix://start")};
        const QStringList pause{QStringLiteral("ombrix://pause")};
        {
            const auto first = keepingInstance(folder, journal);
            QSignalSpy received(first.get(), &SingleInstance::argumentsReceived);
            QCOMPARE(first->claim({}), SingleInstance::Role::Primary);
            QCOMPARE(first->takeLaunchArguments(), QList<QStringList>{{}});
            QVERIFY(first->listen());
            // Followed.
            QCOMPARE(claimElsewhere(folder, stop, SingleInstance::kLaunchDeadline), SingleInstance::Role::Forwarded);
            QTRY_COMPARE(received.size(), 1);
            first->argumentsFollowed();
            // Handed out, not followed yet; then one never handed out (this
            // thread busy), and one without links.
            QCOMPARE(claimElsewhere(folder, start, SingleInstance::kLaunchDeadline), SingleInstance::Role::Forwarded);
            QTRY_COMPARE(received.size(), 2);
            LaunchElsewhere busy(folder, pause, SingleInstance::kLaunchDeadline);
            LaunchElsewhere plain(folder, {QStringLiteral("--verbose")}, SingleInstance::kLaunchDeadline);
            const auto busyUntil = std::chrono::steady_clock::now() + 5s;
            while (!(busy.hasEnded() && plain.hasEnded()) && std::chrono::steady_clock::now() < busyUntil)
                std::this_thread::sleep_for(10ms);
            QCOMPARE(busy.role(), SingleInstance::Role::Forwarded);
            QCOMPARE(plain.role(), SingleInstance::Role::Forwarded);
        } // gone without following them
        const QStringList own{QStringLiteral("ombrix://resume")};
        {
            const auto next = keepingInstance(folder, journal);
            QCOMPARE(next->claim(own), SingleInstance::Role::Primary);
            QVERIFY(next->ownArgumentsKept());
            QCOMPARE(next->takeLaunchArguments(), (QList<QStringList>{{QStringLiteral("ombrix://start")}, pause, own}));
        } // gone without following them: its own are left too
        {
            const auto third = keepingInstance(folder, journal);
            QCOMPARE(third->claim(stop), SingleInstance::Role::Primary);
            QCOMPARE(third->takeLaunchArguments(), (QList<QStringList>{{QStringLiteral("ombrix://start")}, pause, own, stop}));
            third->argumentsFollowed();
        }
        {
            const auto notRun = keepingInstance(folder, journal);
            QCOMPARE(notRun->claim(start), SingleInstance::Role::Primary);
            notRun->forgetOwnArguments();
        }
        const auto last = keepingInstance(folder, journal);
        QCOMPARE(last->claim({}), SingleInstance::Role::Primary);
        QCOMPARE(last->takeLaunchArguments(), QList<QStringList>{{}});
    }

    // What the quit keeps (it may still be forgetting a stop's capture
    // consent in the background) stays on the disk until the instance is
    // given up, which the way out does once that work has ended.
    void linksTheQuitKeptGoOnlyAsTheInstanceIsGivenUp()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        const QDir keptFolder(QDir(folder).filePath(QStringLiteral("links-to-follow")));
        const QStringList stop{QStringLiteral("ombrix://stop")};
        const auto running = keepingInstance(folder);
        QCOMPARE(running->claim({}), SingleInstance::Role::Primary);
        running->takeLaunchArguments();
        QVERIFY(running->listen());
        {
            LaunchElsewhere launch(folder, stop, SingleInstance::kLaunchDeadline);
            // This thread is busy meanwhile (it runs no event): the quit comes first.
            const auto busyUntil = std::chrono::steady_clock::now() + 5s;
            while (!launch.hasEnded() && std::chrono::steady_clock::now() < busyUntil)
                std::this_thread::sleep_for(10ms);
            QCOMPARE(launch.role(), SingleInstance::Role::Forwarded);
        }
        QCOMPARE(running->argumentsLeftAtTheQuit(), QList<QStringList>{stop});
        running->argumentsFollowed();
        QCOMPARE(keptFolder.entryList(QDir::Files).size(), 1);
        running->release();
        QCOMPARE(keptFolder.entryList(QDir::Files), QStringList());
    }

    // Where the links cannot be kept, a launch is not told that they were:
    // it fails, and says why; the running instance still follows them. The
    // running instance's own are known to be unkept.
    void aLaunchWhoseLinksCannotBeKeptIsToldSo()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        QVERIFY(QDir().mkpath(folder));
        QFile inTheWay(QDir(folder).filePath(QStringLiteral("links-to-follow")));
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.close();
        const auto running = keepingInstance(folder);
        QSignalSpy received(running.get(), &SingleInstance::argumentsReceived);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[SingleInstance\\] Cannot keep this launch's links")));
        QCOMPARE(running->claim({QStringLiteral("ombrix://start")}), SingleInstance::Role::Primary);
        QVERIFY(!running->ownArgumentsKept());
        QVERIFY(running->listen());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[SingleInstance\\] Cannot keep a later launch's links")));
        LaunchElsewhere launch(folder, {QStringLiteral("ombrix://stop")}, SingleInstance::kLaunchDeadline);
        QVERIFY(launch.endsWithin(SingleInstance::kLaunchDeadline));
        QCOMPARE(launch.role(), SingleInstance::Role::ForwardedNotKept);
        QVERIFY2(launch.error().contains(QStringLiteral("cannot keep them")), qPrintable(launch.error()));
        QTRY_COMPARE(received.size(), 1);
        // A launch without links has nothing to keep.
        QCOMPARE(claimElsewhere(folder, {}, SingleInstance::kLaunchDeadline), SingleInstance::Role::Forwarded);
    }

    // An instance that quits takes no launch's arguments: the launch is told,
    // waits for it to be gone and becomes the running instance itself; behind
    // a quit that does not end, it gives up at its deadline and says why.
    void launchWhileTheInstanceQuitsTakesItsPlace()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        auto quitting = std::make_unique<SingleInstance>(folder);
        QSignalSpy received(quitting.get(), &SingleInstance::argumentsReceived);
        QVERIFY(quitting->claim({}) == SingleInstance::Role::Primary && quitting->listen());
        std::atomic<int> refused = 0; // asked on the listener's thread
        quitting->refuseLaunchesWhen([&refused] {
            ++refused;
            return true;
        });
        const QStringList links{QStringLiteral("ombrix://start")};
        {
            LaunchElsewhere bounded(folder, links, 500ms);
            QVERIFY(bounded.endsWithin(10s));
            QCOMPARE(bounded.role(), SingleInstance::Role::Failed);
            QVERIFY2(bounded.error().contains(QStringLiteral("quitting and had not gone after 0.5 s")),
                     qPrintable(bounded.error()));
        }
        LaunchElsewhere launch(folder, links, SingleInstance::kLaunchDeadline);
        const int before = refused;
        QTRY_VERIFY(refused > before);
        QVERIFY(!launch.endsWithin(300ms));
        QCOMPARE(received.size(), 0);
        quitting.reset();
        QVERIFY(launch.endsWithin(10s));
        QCOMPARE(launch.role(), SingleInstance::Role::Primary);
    }

    // A launch is told that its arguments were taken and ends; when the quit
    // is asked for before the instance's thread follows them, they are not
    // delivered but left to the quit, once, and no launch is taken after.
    void argumentsTakenJustBeforeTheQuitAreLeftToIt()
    {
        RunningInstance running;
        QVERIFY(running.start());
        std::atomic<bool> quitting = false;
        running.instance.refuseLaunchesWhen([&quitting] { return quitting.load(); });
        const QStringList links{QStringLiteral("ombrix://stop")};
        {
            LaunchElsewhere launch(running.folder, links, SingleInstance::kLaunchDeadline);
            // This thread is busy meanwhile (it runs no event): the quit comes first.
            const auto busyUntil = std::chrono::steady_clock::now() + 5s;
            while (!launch.hasEnded() && std::chrono::steady_clock::now() < busyUntil)
                std::this_thread::sleep_for(10ms);
            QCOMPARE(launch.role(), SingleInstance::Role::Forwarded);
        }
        quitting = true;
        QTest::qWait(100);
        QCOMPARE(running.received.size(), 0);
        QCOMPARE(running.instance.argumentsLeftAtTheQuit(), QList<QStringList>{links});
        QCOMPARE(running.instance.argumentsLeftAtTheQuit(), QList<QStringList>());
        LaunchElsewhere later(running.folder, links, 300ms);
        QVERIFY(later.endsWithin(10s));
        QCOMPARE(later.role(), SingleInstance::Role::Failed);
        QVERIFY2(later.error().contains(QStringLiteral("quitting")), qPrintable(later.error()));
    }

    // A quit may take its whole deadline (8 s, the program's quit deadline):
    // a launch waits for it with the time it is given by default.
    void aLaunchWaitsThroughAQuitThatTakesItsWholeDeadline()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        auto quitting = std::make_unique<SingleInstance>(folder);
        QVERIFY(quitting->claim({}) == SingleInstance::Role::Primary && quitting->listen());
        quitting->refuseLaunchesWhen([] { return true; });
        LaunchElsewhere launch(folder, {QStringLiteral("ombrix://start")}, SingleInstance::kLaunchDeadline);
        QTest::qWait(int(std::chrono::milliseconds(AppProcess::quitDeadline).count()));
        QVERIFY(!launch.hasEnded());
        quitting.reset();
        QVERIFY(launch.endsWithin(10s));
        QCOMPARE(launch.role(), SingleInstance::Role::Primary);
    }

    // Two launches wait through one quit: once it has gone, the one that did
    // not take its place hands its arguments to the one that did, given the
    // time that one's start takes, though its own time ran out meanwhile.
    void launchesThatWaitedThroughAQuitEndWithOneInstance()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        auto quitting = std::make_unique<SingleInstance>(folder);
        QVERIFY(quitting->claim({}) == SingleInstance::Role::Primary && quitting->listen());
        std::atomic<int> refused = 0;
        quitting->refuseLaunchesWhen([&refused] {
            ++refused;
            return true;
        });
        constexpr auto timeout = 3s;
        const auto started = std::chrono::steady_clock::now();
        const QStringList startLink{QStringLiteral("ombrix://start")};
        const QStringList stopLink{QStringLiteral("ombrix://stop")};
        WaitingLaunch first(folder, startLink, timeout);
        WaitingLaunch second(folder, stopLink, timeout);
        QTRY_VERIFY(refused >= 2);
        // The quit ends as the launches' own time is about to run out.
        std::this_thread::sleep_until(started + timeout - 500ms);
        quitting.reset();
        QTRY_VERIFY(first.hasClaimed() || second.hasClaimed());
        WaitingLaunch& primary = first.hasClaimed() ? first : second;
        WaitingLaunch& other = first.hasClaimed() ? second : first;
        QCOMPARE(primary.role(), SingleInstance::Role::Primary);
        // Its start takes longer than what the other launch had left.
        std::this_thread::sleep_until(started + timeout + 500ms);
        QVERIFY2(!other.hasClaimed(), qPrintable(other.error()));
        primary.listen();
        QTRY_VERIFY_WITH_TIMEOUT(other.hasClaimed(), 10000);
        QCOMPARE(other.role(), SingleInstance::Role::Forwarded);
        QCOMPARE(primary.finish(), QList<QStringList>{&other == &first ? startLink : stopLink});
    }

    // When the instance that took its place never answers either, the
    // launch says what happened.
    void aLaunchSaysWhenTheInstanceAfterAQuitDoesNotAnswer()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        auto quitting = std::make_unique<SingleInstance>(folder);
        QVERIFY(quitting->claim({}) == SingleInstance::Role::Primary && quitting->listen());
        quitting->refuseLaunchesWhen([] { return true; });
        WaitingLaunch first(folder, {}, 1s);
        WaitingLaunch second(folder, {}, 1s);
        QTest::qWait(300);
        quitting.reset();
        QTRY_VERIFY_WITH_TIMEOUT(first.hasClaimed() && second.hasClaimed(), 10000); // neither listens
        WaitingLaunch& other = first.role() == SingleInstance::Role::Primary ? second : first;
        QCOMPARE(other.role(), SingleInstance::Role::Failed);
        QVERIFY2(other.error().contains(QStringLiteral("the one started in its place did not answer within 1 s")),
                 qPrintable(other.error()));
    }

    void malformedMessageIsDroppedAndTheInstanceKeepsListening()
    {
        RunningInstance running;
        QVERIFY(running.start());

        QLocalSocket peer;
        peer.connectToServer(running.instance.socketPath());
        QVERIFY(peer.waitForConnected(2000));
        peer.write("not json\n");
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(running.received.size(), 0);

        QCOMPARE(claimElsewhere(running.folder, {QStringLiteral("x")}, SingleInstance::kLaunchDeadline),
                 SingleInstance::Role::Forwarded);
        QTRY_COMPARE(running.received.size(), 1);
    }

    void instanceLeftByACrashIsReplaced()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        {
            SingleInstance crashed(folder);
            QCOMPARE(crashed.claim({}), SingleInstance::Role::Primary);
            QVERIFY(crashed.listen());
        }
        // A socket file nobody listens on stays behind.
        QFile stale(QDir(folder).filePath(QStringLiteral("instance.sock")));
        if (!stale.exists()) {
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.close();
        }
        SingleInstance next(folder);
        QCOMPARE(next.claim({}, 500ms), SingleInstance::Role::Primary);
        QVERIFY(next.listen());
    }

    void silentInstanceMakesTheLaunchFail()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        SingleInstance first(folder);
        QCOMPARE(first.claim({}), SingleInstance::Role::Primary); // holds the lock, never listens
        QCOMPARE(claimElsewhere(folder, {}, 300ms), SingleInstance::Role::Failed);
    }

    void floodOfConnectionsLeavesLaterLaunchesWorking()
    {
        RunningInstance running;
        QVERIFY(running.start());

        // Far fewer descriptors than connections: holding each peer would run out.
        DescriptorLimit limit(96);
        HeldConnections flood(QStringLiteral("flood"), running.instance.socketPath(), 400);
        const QByteArray report = flood.report();
        QVERIFY2(report.startsWith("connected "), report.constData());

        // A later launch gets through while the flood holds its connections.
        QCOMPARE(claimElsewhere(running.folder, {QStringLiteral("ombrix://stop")}, SingleInstance::kLaunchDeadline),
                 SingleInstance::Role::Forwarded);
        QTRY_COMPARE(running.received.size(), 1);
        QVERIFY(running.instance.isListening());
    }

    void launchGetsThroughWhileSilentPeersTakeEveryPlace()
    {
        RunningInstance running;
        QVERIFY(running.start());

        // As many silent peers as the instance serves, each replaced as soon as it is dropped.
        HeldConnections silent(QStringLiteral("hold"), running.instance.socketPath(), SingleInstance::kMaxPeers);
        const QByteArray report = silent.report();
        QVERIFY2(report.startsWith("holding "), report.constData());

        const QStringList links{QStringLiteral("ombrix://stop")};
        QCOMPARE(claimElsewhere(running.folder, links, SingleInstance::kLaunchDeadline), SingleInstance::Role::Forwarded);
        QTRY_COMPARE(running.received.size(), 1);
        QCOMPARE(running.received.first().first().toStringList(), links);
        QVERIFY(silent.isHolding());
    }

    void connectingToAStalledInstanceEndsAtTheDeadline()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        SingleInstance holder(folder); // holds the lock, as a running instance would
        QCOMPARE(holder.claim({}), SingleInstance::Role::Primary);

        // The instance has stopped taking connections and its listen queue is full.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(holder.socketPath());
        QVERIFY(std::size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        std::vector<int> descriptors;
        auto release = qScopeGuard([&] {
            for (const int fd : descriptors)
                if (fd >= 0)
                    ::close(fd);
        });
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        descriptors.push_back(listener);
        QVERIFY(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(listener, 0) == 0);
        for (int fd; (fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) >= 0;) {
            descriptors.push_back(fd);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                QCOMPARE(errno, EAGAIN);
                break;
            }
        }

        LaunchElsewhere launch(folder, {QStringLiteral("ombrix://stop")}, 500ms);
        // Closing the listener ends a connect still waiting on it, before the launch is joined.
        auto unblock = qScopeGuard([&] { ::close(std::exchange(descriptors.front(), -1)); });
        QVERIFY2(launch.endsWithin(SingleInstance::kLaunchDeadline), "the launch is still waiting to connect");
        QCOMPARE(launch.role(), SingleInstance::Role::Failed);
    }

    void runningOutOfDescriptorsPausesTheListener()
    {
        RunningInstance running;
        QVERIFY(running.start());

        // A peer sends its message while the process has no descriptor left.
        QLocalSocket peer;
        peer.connectToServer(running.instance.socketPath());
        QVERIFY(peer.waitForConnected(2000));
        {
            DescriptorLimit limit(8);
            std::vector<int> filler;
            for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                filler.push_back(fd);
            auto release = qScopeGuard([&] {
                for (const int fd : filler)
                    ::close(fd);
            });
            QCOMPARE(errno, EMFILE);
            peer.write("[\"ombrix://start\"]\n");
            peer.flush();
            QTest::qWait(600); // the listener meets the limit meanwhile
        }
        QTRY_COMPARE_WITH_TIMEOUT(running.received.size(), 1, 5000);
        QCOMPARE(running.received.first().first().toStringList(), QStringList{QStringLiteral("ombrix://start")});
        QCOMPARE(claimElsewhere(running.folder, {QStringLiteral("x")}, SingleInstance::kLaunchDeadline),
                 SingleInstance::Role::Forwarded);
    }

    void withoutARuntimeFolderTheCacheFolderIsUsed()
    {
        QTemporaryDir dir;
        const QByteArray saved[3] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME"), qgetenv("TMPDIR")};
        auto restore = qScopeGuard([&] {
            const char* names[3] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "TMPDIR"};
            for (int i = 0; i < 3; ++i)
                saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
        });
        qunsetenv("XDG_RUNTIME_DIR");
        const QString cache = dir.filePath(QStringLiteral("home/.cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        // The name the shared temporary folder would have had, taken by someone else.
        const QString tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const QString squatted = QDir(tmp).filePath(QStringLiteral("ombrix-%1").arg(::getuid()));
        QVERIFY(QDir().mkpath(squatted));
        if (::getuid() == 0)
            QVERIFY(::chown(QFile::encodeName(squatted).constData(), kOtherUser, kOtherUser) == 0);

        const QString folder = SingleInstance::defaultFolder();
        QVERIFY2(folder.startsWith(cache + QStringLiteral("/Ombrix/")), qPrintable(folder));
        SingleInstance instance(folder);
        QCOMPARE(instance.claim({}), SingleInstance::Role::Primary);
        QVERIFY(instance.listen());
        // The folders it had to create are private too.
        for (const QString& created : {cache, cache + QStringLiteral("/Ombrix"), folder})
            QCOMPARE(TestEnvironment::fileMode(created), 0700);
    }

    void folderOfAnotherUserIsRefusedAndSaysSo()
    {
        if (::getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) == 0);
        SingleInstance instance(folder);
        QCOMPARE(instance.claim({}, 100ms), SingleInstance::Role::Unusable);
        QVERIFY2(instance.errorString().contains(QStringLiteral("belongs to another user")), qPrintable(instance.errorString()));
        QVERIFY(instance.errorString().contains(folder));
    }

    void connectionFromAnotherUserIsRefused()
    {
        if (::getuid() != 0)
            QSKIP("acting as another user needs root");
        RunningInstance running;
        QVERIFY(running.start());
        // Reachable by the other user only for this test: the socket check must hold alone.
        OtherUser::openForTraversal({running.dir.path(), running.folder});
        QVERIFY(::chmod(QFile::encodeName(running.instance.socketPath()).constData(), 0666) == 0);

        QProcess stranger;
        startAsOtherUser(stranger, running.dir,
                         {QStringLiteral("send"), running.instance.socketPath(), QStringLiteral("[\"ombrix://stop\"]")});
        QVERIFY(stranger.waitForFinished(10000));
        const QByteArray output = stranger.readAllStandardOutput();
        // It did reach the socket, and was closed unanswered (at once, maybe
        // before its message went).
        QVERIFY2(output.startsWith("answer: (none)") || output.startsWith("send failed"), output.constData());
        QCOMPARE(stranger.exitCode(), 1);
        QTest::qWait(200);
        QCOMPARE(running.received.size(), 0);

        // The user's own launches still get through.
        QCOMPARE(claimElsewhere(running.folder, {QStringLiteral("ombrix://start")}, SingleInstance::kLaunchDeadline),
                 SingleInstance::Role::Forwarded);
        QTRY_COMPARE(running.received.size(), 1);
    }

    void listenerOfAnotherUserGetsNoArguments()
    {
        if (::getuid() != 0)
            QSKIP("acting as another user needs root");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        SingleInstance holder(folder); // holds the lock, as a running instance would
        QCOMPARE(holder.claim({}), SingleInstance::Role::Primary);

        // Another user's process answers on the socket path.
        OtherUser::openForTraversal({dir.path()});
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        QProcess stranger;
        startAsOtherUser(stranger, dir, {QStringLiteral("serve"), holder.socketPath()});
        auto end = qScopeGuard([&] {
            stranger.closeWriteChannel();
            stranger.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(stranger.canReadLine(), 10000);
        QCOMPARE(stranger.readLine(), QByteArray("ready\n"));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);

        SingleInstance launch(folder);
        QCOMPARE(launch.claim({QStringLiteral("ombrix://stop")}, 300ms), SingleInstance::Role::Failed);
        QVERIFY2(launch.errorString().contains(QStringLiteral("another user")), qPrintable(launch.errorString()));
        QTest::qWait(200);
        QVERIFY(!stranger.readAllStandardOutput().contains("ombrix://stop"));
    }

    void unsafeFolderIsRefused()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        const QString link = dir.filePath(QStringLiteral("ombrix"));
        QVERIFY(QFile::link(target, link));
        SingleInstance instance(link);
        QCOMPARE(instance.claim({}, 100ms), SingleInstance::Role::Unusable);
        QVERIFY2(instance.errorString().contains(QStringLiteral("is not a folder")), qPrintable(instance.errorString()));

        // A folder open to others is closed before use.
        const QString open = dir.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        SingleInstance closed(open);
        QCOMPARE(closed.claim({}), SingleInstance::Role::Primary);
        struct stat info{};
        QVERIFY(::stat(QFile::encodeName(open).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
