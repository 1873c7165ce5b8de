// One running instance per user: later launches hand over their arguments.

#include "Platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Claims from another thread, as a second launch would, while this thread's
// event loop lets the running instance answer.
SingleInstance::Role claimElsewhere(const QString& folder, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    SingleInstance::Role role = SingleInstance::Role::Failed;
    std::atomic<bool> done = false;
    std::thread launch([&] {
        SingleInstance second(folder);
        role = second.claim(arguments, timeout);
        done = true;
    });
    for (int waited = 0; !done && waited < 10000; waited += 10)
        QTest::qWait(10);
    launch.join();
    return role;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void laterLaunchForwardsItsArguments()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ombrix"));
        SingleInstance first(folder);
        QCOMPARE(first.claim({}), SingleInstance::Role::Primary);
        QVERIFY(first.listen());
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);

        const QStringList links{QStringLiteral("ombrix://stop"), QStringLiteral("ombrix://start")};
        QCOMPARE(claimElsewhere(folder, links, 5s), SingleInstance::Role::Forwarded);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), links);
        // Only the user can reach the folder.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    }

    void malformedMessageIsDroppedAndTheInstanceKeepsListening()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.filePath(QStringLiteral("ombrix")));
        QCOMPARE(first.claim({}), SingleInstance::Role::Primary);
        QVERIFY(first.listen());
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);

        QLocalSocket peer;
        peer.connectToServer(first.socketPath());
        QVERIFY(peer.waitForConnected(2000));
        peer.write("not json\n");
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);

        QCOMPARE(claimElsewhere(dir.filePath(QStringLiteral("ombrix")), {QStringLiteral("x")}, 5s),
                 SingleInstance::Role::Forwarded);
        QTRY_COMPARE(received.size(), 1);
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

    void unsafeFolderIsRefused()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        const QString link = dir.filePath(QStringLiteral("ombrix"));
        QVERIFY(QFile::link(target, link));
        SingleInstance instance(link);
        QCOMPARE(instance.claim({}, 100ms), SingleInstance::Role::Failed);
        QVERIFY(!instance.errorString().isEmpty());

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
