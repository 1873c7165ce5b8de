// The whole program against its platform: what it creates is the user's alone
// whatever the umask, its instance folder cannot be taken by another user, an
// unusable one is named at launch, and its instance socket keeps taking deep
// links through a flood of connections and while silent peers take every
// place; a launch without a runtime folder reaches the copy running on the
// same journal. The views compile into a cache folder of this build. The sandbox's
// waits end with the program.

#include "helpers/TestPaths.h"

#include "Platform/SingleInstance.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/HeldConnections.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534;

const QJsonObject kRecording{{QStringLiteral("didOnboard"), true},
                             {QStringLiteral("isRecording"), true},
                             {QStringLiteral("screenshotIntervalSeconds"), 1}};

AppSandbox::Options withoutBus()
{
    AppSandbox::Options options;
    options.sessionBus = false;
    return options;
}

// Every path under `root`.
QSet<QString> allPaths(const QString& root)
{
    QSet<QString> paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.insert(it.next());
    return paths;
}

bool hasFiles(const QString& folder)
{
    return !QDir(folder).entryList(QDir::Files).isEmpty();
}

// The folders under the views' cache that hold compiled views.
QStringList buildCacheFolders(const QString& cache)
{
    QStringList folders;
    for (const QString& name : QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!QDir(cache + QLatin1Char('/') + name).entryList({QStringLiteral("*.qmlc")}, QDir::Files).isEmpty())
            folders << name;
    }
    return folders;
}

bool writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("stale") == 5;
}

// Sets this process's umask or descriptor limit for the launch only: the
// program inherits it.
class InheritedUmask {
public:
    explicit InheritedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~InheritedUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace

class AppPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void createdFilesAreTheUsersAloneWhateverTheUmask()
    {
        // Only HOME: every folder comes from the defaults under it, there is no
        // runtime folder, and the shared temporary folder's instance name was
        // taken by another user beforehand.
        AppSandbox sandbox(withoutBus());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            sandbox.unsetVariable(QLatin1String(name));
        QVERIFY(QDir().mkpath(sandbox.path(QStringLiteral("tmp"))));
        sandbox.setVariable(QStringLiteral("TMPDIR"), sandbox.path(QStringLiteral("tmp")));
        if (::getuid() == 0) {
            const QString squatted = sandbox.path(QStringLiteral("tmp/ombrix-%1").arg(::getuid()));
            QVERIFY(QDir().mkpath(squatted));
            QVERIFY(::chown(QFile::encodeName(squatted).constData(), kOtherUser, kOtherUser) == 0);
        }
        const QString home = sandbox.homeFolder();
        const QString data = home + QStringLiteral("/.local/share/Ombrix");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config/Ombrix")));
        {
            QFile settings(home + QStringLiteral("/.config/Ombrix/settings.json"));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(QJsonDocument(kRecording).toJson());
        }
        const QSet<QString> before = allPaths(sandbox.root());

        {
            InheritedUmask noMask(0);
            QVERIFY(sandbox.launch());
        }
        BOUNDED_TRY_VERIFY(hasFiles(data + QStringLiteral("/recordings")), 30000);
        BOUNDED_TRY_VERIFY(!buildCacheFolders(home + QStringLiteral("/.cache/Ombrix/qmlcache")).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + QStringLiteral("/timelapses")), 15000);
        // A later launch finds the running instance through its private folder.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}), 0);
        QCOMPARE(sandbox.terminate(), 0);

        QStringList loose;
        int created = 0;
        for (const QString& path : allPaths(sandbox.root())) {
            struct stat info{};
            if (before.contains(path) || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode))
                continue;
            ++created;
            const int mode = int(info.st_mode & 07777);
            if (S_ISDIR(info.st_mode) ? mode != 0700 : (mode & 077) != 0)
                loose << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path.mid(sandbox.root().size()));
        }
        for (const char* expected : {"/.local", "/.local/share", "/.cache/Ombrix", "/.local/share/Ombrix/timelapses"})
            QVERIFY2(!before.contains(home + QLatin1String(expected)) && QFileInfo::exists(home + QLatin1String(expected)),
                     expected);
        QVERIFY(created > 10);
        QVERIFY2(loose.isEmpty(), qPrintable(loose.join(QLatin1Char('\n'))));
    }

    // A launch that sees no runtime folder (over ssh, from cron, as a
    // service) finds the copy running on the same journal through the
    // journal's own lock: it hands its link over and ends, and never records
    // or serves a bridge beside it.
    void launchWithoutARuntimeFolderHandsItsLinkToTheRunningCopy()
    {
        AppSandbox sandbox(withoutBus());
        sandbox.writeSettings(kRecording);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) > 0, 30000);

        QProcessEnvironment environment = sandbox.environment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(TestPaths::binary(), {QStringLiteral("ombrix://stop")});
        auto stopSecond = qScopeGuard([&] {
            second.kill();
            second.waitForFinished(10000);
        });
        QVERIFY2(second.waitForFinished(60000), "the second launch runs beside the first");
        stopSecond.dismiss();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAll().constData());
        // The running copy took the link.
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 10000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void unusableInstanceFolderIsNamedAtLaunch_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a file in its place") << false << "is not a folder";
        QTest::newRow("another user's folder") << true << "belongs to another user";
    }

    void unusableInstanceFolderIsNamedAtLaunch()
    {
        QFETCH(bool, otherUser);
        QFETCH(QString, expected);
        if (otherUser && ::getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        AppSandbox sandbox(withoutBus());
        const QString folder = sandbox.path(QStringLiteral("runtime/ombrix"));
        if (otherUser) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) == 0);
        } else {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QProcess launch;
        launch.setProcessEnvironment(sandbox.environment());
        launch.start(TestPaths::binary());
        QVERIFY(launch.waitForFinished(30000));
        QCOMPARE(launch.exitCode(), 1);
        const QByteArray errors = launch.readAllStandardError();
        QVERIFY2(errors.contains("ombrix: cannot start: ") && errors.contains(expected.toUtf8())
                     && errors.contains(folder.toUtf8()),
                 errors.constData());
        QVERIFY(!errors.contains("running instance"));
    }

    void floodOfConnectionsLeavesDeepLinksWorking()
    {
        AppSandbox sandbox(withoutBus());
        sandbox.writeSettings(kRecording);
        {
            // The descriptor limit of a usual desktop session (test machines may allow more).
            DescriptorLimit usual(DescriptorLimit::Soft{1024});
            QVERIFY(sandbox.launch());
        }
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) > 0, 30000);

        const QString socket = sandbox.path(QStringLiteral("runtime/ombrix/instance.sock"));
        HeldConnections flood(QStringLiteral("flood"), socket, 1000);
        const QByteArray floodReport = flood.report();
        QVERIFY2(floodReport.startsWith("connected "), floodReport.constData());

        // While the connections are held, and after they are gone.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}, 30000), 0);
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 10000);
        QVERIFY(flood.release());
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://start")}, 30000), 0);
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true), 10000);

        // Silent peers in every place the instance serves, each replaced as soon as it is dropped.
        HeldConnections silent(QStringLiteral("hold"), socket, SingleInstance::kMaxPeers);
        const QByteArray silentReport = silent.report();
        QVERIFY2(silentReport.startsWith("holding "), silentReport.constData());
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}, 30000), 0);
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 10000);
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The views compile into a cache folder named by the program's build:
    // compiled views that other builds left (their folders, or files kept
    // straight in the cache by an earlier version, which a fixed source date
    // made look current) are neither used nor kept, and a cache path
    // inherited from the environment is not followed.
    void viewsCompileIntoAFolderOfThisBuild()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QString cache = sandbox.path(QStringLiteral("cache/Ombrix/qmlcache"));
        const QString staleFile = cache + QStringLiteral("/0123456789abcdef0123456789abcdef01234567.qmlc");
        const QString staleBuild = cache + QStringLiteral("/00000000deadbeef00000000deadbeef00000000");
        const QString inherited = sandbox.path(QStringLiteral("inherited-cache/"));
        QVERIFY(writeFile(staleFile));
        QVERIFY(writeFile(staleBuild + QStringLiteral("/0123456789abcdef0123456789abcdef01234567.qmlc")));
        QVERIFY(writeFile(cache + QStringLiteral("/notes/kept.txt")));
        sandbox.setVariable(QStringLiteral("QML_DISK_CACHE_PATH"), inherited);
        sandbox.writeSettings(kRecording);
        QVERIFY(sandbox.launch());

        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(staleFile) && !QFileInfo::exists(staleBuild), 30000);
        BOUNDED_TRY_VERIFY(!buildCacheFolders(cache).isEmpty(), 30000);
        const QStringList builds = buildCacheFolders(cache);
        QCOMPARE(builds.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(builds.first()).hasMatch(),
                 qPrintable(builds.first()));
        QVERIFY(QFileInfo::exists(cache + QStringLiteral("/notes/kept.txt")));
        QVERIFY(!QFileInfo::exists(inherited));
        QCOMPARE(sandbox.terminate(), 0);
    }

    void waitsEndWhenTheProgramIsGone()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings(kRecording);
        QVERIFY(sandbox.launch());
        // The program dies while the sandbox waits for something it never shows.
        const pid_t program = pid_t(sandbox.processId());
        std::thread killer([program] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ::kill(program, SIGKILL);
        });
        auto join = qScopeGuard([&] { killer.join(); });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The program has ended")));
        QVERIFY(!sandbox.waitForAccessible(QStringLiteral("A name nothing has"), QString(), 300000));
        QVERIFY(!sandbox.isRunning());
        // Later waits end at once too.
        QVERIFY(!sandbox.pressAccessible(QStringLiteral("A name nothing has"), QString(), 300000));
        QVERIFY(!sandbox.waitForOutput("a line it never printed", 300000));
    }
};

QTEST_GUILESS_MAIN(AppPlatformTest)
#include "tst_x11_app_platform.moc"
