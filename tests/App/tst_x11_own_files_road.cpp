// The whole program and its companion tool with something else in the place
// of their own small files: a damaged settings file beside copies kept
// earlier (one named as if made later, one the person's own) is set aside
// and the program starts; a save never replaces what a settings link leads
// to unless it is a regular file, and says so once; a folder in the
// settings file's place is named in an alert; a lock that is no lock is
// named at launch, and pipes in the place of the owner's note, the edits'
// log and the usage queue hold nothing up.

#include "helpers/TestPaths.h"

#include "helpers/AgentToolPath.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

AppSandbox::Options withoutBus()
{
    AppSandbox::Options options;
    options.sessionBus = false;
    return options;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool makePipe(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

mode_t kindOf(const QString& path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// A program run to its end: its exit code (-1 when it had not ended in
// time) and what it wrote.
struct Run {
    int code = -1;
    QByteArray output;
    QByteArray errors;
};

Run runToEnd(const QString& program, const QStringList& arguments, QProcessEnvironment environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

} // namespace

class OwnFilesRoadTest : public QObject {
    Q_OBJECT

private slots:
    // A start while the clock ran ahead kept a copy named after today's; the
    // person keeps one of their own beside it. The new copy takes a name of
    // its own and the start goes on (it used to look for one for ever).
    void aDamagedSettingsFileIsSetAsideBesideEarlierCopies()
    {
        AppSandbox sandbox(withoutBus());
        const QString settings = sandbox.settingsFile();
        const QString dir = QFileInfo(settings).path();
        const QMap<QString, QByteArray> earlier{{QStringLiteral("settings.json.unreadable.bak"), "mine"},
                                                {QStringLiteral("settings.json.unreadable-20991231-235959"), "ahead"}};
        for (auto it = earlier.begin(); it != earlier.end(); ++it)
            QVERIFY(writeFile(QDir(dir).filePath(it.key()), it.value()));
        QVERIFY(writeFile(settings, "{\"didOnboard\": tru"));

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("Kept the unreadable settings file as", 60000), sandbox.output().right(3000).constData());
        // The program runs on: a later launch hands it a link.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}, 60000), 0);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        for (auto it = earlier.begin(); it != earlier.end(); ++it)
            QCOMPARE(readFile(QDir(dir).filePath(it.key())), it.value());
        static const QRegularExpression kept(QStringLiteral("^settings\\.json\\.unreadable-\\d{8}-\\d{6}$"));
        QStringList made;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            if (!earlier.contains(name) && kept.match(name).hasMatch())
                made << name;
        QCOMPARE(made.size(), 1);
        QCOMPARE(readFile(QDir(dir).filePath(made.first())), QByteArray("{\"didOnboard\": tru"));
    }

    // Settings linked to something that is no file (people link them to
    // /dev/null so that nothing is kept): a save leaves it as it is and says
    // so once, however many saves follow.
    void aSaveKeepsWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a named pipe") << "link to pipe";
        QTest::newRow("link to a device node") << "link to device";
    }

    void aSaveKeepsWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        AppSandbox sandbox(withoutBus());
        const QString settings = sandbox.settingsFile();
        const QString target = sandbox.path(QStringLiteral("elsewhere/forget"));
        QDir().mkpath(QFileInfo(settings).path());
        QDir().mkpath(QFileInfo(target).path());
        mode_t targetKind = S_IFIFO;
        if (kind == QLatin1String("link to device")) {
            // The same device as /dev/null, made in the sandbox.
            if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("this system does not let the test make a device node");
            targetKind = S_IFCHR;
        } else {
            QVERIFY(makePipe(target));
        }
        QVERIFY(QFile::link(target, settings));

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // A later launch hands its link over only once this one is the running
        // instance; one started before would take the journal itself and stay.
        BOUNDED_TRY_VERIFY(QFileInfo::exists(sandbox.path(QStringLiteral("runtime/ombrix/instance.sock"))), 60000);
        // Each link changes the recording setting: a save.
        for (const char* link : {"ombrix://start", "ombrix://stop"})
            QCOMPARE(sandbox.runSecondLaunch({QLatin1String(link)}, 60000), 0);
        const QByteArray said = "Settings are not saved: not a regular file, left as it is";
        QVERIFY2(sandbox.waitForOutput(said, 30000), sandbox.output().right(3000).constData());
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QCOMPARE(sandbox.output().count(said), 1);

        QCOMPARE(QFileInfo(settings).symLinkTarget(), target);
        QCOMPARE(kindOf(target), targetKind);
    }

    // A folder where the settings file belongs: the person is told once,
    // before any other window, which folder keeps the settings from being
    // kept; the start then goes on.
    void aFolderForSettingsIsNamedOnceInAnAlert()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QString settings = sandbox.settingsFile();
        QVERIFY(QDir().mkpath(settings));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Continue"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        const QString tree = sandbox.accessibleTree();
        QVERIFY2(tree.contains(QStringLiteral("Ombrix Can't Keep Its Settings")), qPrintable(tree));
        QVERIFY2(tree.contains(settings + QStringLiteral(" is a folder")), qPrintable(tree));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Continue"), QStringLiteral("push button")));

        for (const char* link : {"ombrix://start", "ombrix://stop"})
            QCOMPARE(sandbox.runSecondLaunch({QLatin1String(link)}, 60000), 0);
        QVERIFY(sandbox.waitForOutput("Settings are not saved: not a regular file", 30000));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QCOMPARE(sandbox.output().count("Ombrix Can't Keep Its Settings"), 1);
        QVERIFY(QFileInfo(settings).isDir());
    }

    // A lock as something that is no lock, the journal's beside the journal
    // or the instance's in the runtime folder: the launch names it and ends,
    // instead of waiting on a pipe for ever or blaming an instance that does
    // not run.
    void aLockThatIsNoLockIsNamedAtLaunch_data()
    {
        QTest::addColumn<bool>("instanceLock");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        for (const bool instanceLock : {false, true}) {
            const char* const lock = instanceLock ? "instance lock" : "journal lock";
            QTest::addRow("%s: named pipe", lock) << instanceLock << "pipe" << "is not a regular file";
            QTest::addRow("%s: folder", lock) << instanceLock << "folder" << "is not a regular file";
            QTest::addRow("%s: empty file", lock) << instanceLock << "empty" << "cannot read the lock file";
        }
    }

    void aLockThatIsNoLockIsNamedAtLaunch()
    {
        QFETCH(bool, instanceLock);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        AppSandbox sandbox(withoutBus());
        // The instance's folder in the runtime folder, private as the
        // program makes it.
        const QString instanceFolder = sandbox.path(QStringLiteral("runtime/ombrix"));
        QVERIFY(QDir().mkpath(instanceFolder));
        QVERIFY(QFile::setPermissions(instanceFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString lock = instanceLock ? QDir(instanceFolder).filePath(QStringLiteral("instance.lock"))
                                          : QDir(sandbox.applicationFolder()).filePath(QStringLiteral("journal.lock"));
        if (kind == QLatin1String("pipe"))
            QVERIFY(makePipe(lock));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(lock));
        else
            QVERIFY(writeFile(lock, {}));

        const Run launch = runToEnd(TestPaths::binary(), {}, sandbox.environment(), 60000);
        QCOMPARE(launch.code, 1);
        QVERIFY2(launch.errors.contains("ombrix: cannot start: ") && launch.errors.contains(expected.toUtf8())
                     && launch.errors.contains(lock.toUtf8()),
                 launch.errors.constData());
        QVERIFY2(!launch.errors.contains("did not answer"), launch.errors.constData());
        QCOMPARE(kindOf(lock), kind == QLatin1String("pipe") ? mode_t(S_IFIFO) : kind == QLatin1String("folder") ? mode_t(S_IFDIR) : mode_t(S_IFREG));
    }

    // A launch from another runtime folder looks for the running copy
    // through the note beside the journal's lock; a pipe in the note's place
    // does not hold it: it says the running copy did not answer.
    void aPipeForTheOwnersNoteHoldsNoLaunch()
    {
        AppSandbox sandbox(withoutBus());
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString note = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("journal-owner-socket"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(note), 60000);
        QVERIFY(QFile::remove(note));
        QVERIFY(makePipe(note));

        QProcessEnvironment environment = sandbox.environment();
        const QString otherRuntime = sandbox.path(QStringLiteral("other-runtime"));
        QVERIFY(QDir().mkpath(otherRuntime));
        QVERIFY(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
        const Run second = runToEnd(TestPaths::binary(), {QStringLiteral("ombrix://stop")}, environment, 60000);
        QCOMPARE(second.code, 1);
        QVERIFY2(second.errors.contains("another instance is running on the journal"), second.errors.constData());
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A pipe as the log of the agents' edits: every edit is answered and
    // the bridge keeps serving.
    void aPipeForTheEditsLogHoldsNoEdit()
    {
        AppSandbox sandbox(withoutBus());
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("agentEditsEnabled"), true}});
        const QString log = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("agent-writes.log"));
        QVERIFY(makePipe(log));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY(QFileInfo::exists(sandbox.path(QStringLiteral("runtime/ombrix/agent.sock"))), 60000);

        for (const QString& name : {QStringLiteral("First edit"), QStringLiteral("Second edit")}) {
            const Run edit = runToEnd(ombrixAgentBinary(), {QStringLiteral("create-category"), QStringLiteral("--name"), name},
                                      sandbox.environment(), 60000);
            QVERIFY2(edit.code == 0, edit.errors.constData());
            const Run list = runToEnd(ombrixAgentBinary(), {QStringLiteral("categories")}, sandbox.environment(), 60000);
            QVERIFY2(list.output.contains(name.toUtf8()), list.output.constData());
        }
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QCOMPARE(kindOf(log), mode_t(S_IFIFO));
    }

    // A pipe as the usage queue: the tool answers and ends all the same.
    void aPipeForTheUsageQueueLetsTheToolEnd()
    {
        AppSandbox sandbox(withoutBus());
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}});
        const QString queue = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("agent-telemetry.ndjson"));
        QVERIFY(makePipe(queue));
        const Run tool = runToEnd(ombrixAgentBinary(), {QStringLiteral("categories")}, sandbox.environment(), 30000);
        QVERIFY2(tool.code == 0, tool.errors.constData());
        QCOMPARE(kindOf(queue), mode_t(S_IFIFO));
    }
};

QTEST_MAIN(OwnFilesRoadTest)
#include "tst_x11_own_files_road.moc"
