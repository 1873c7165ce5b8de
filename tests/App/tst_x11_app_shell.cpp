// The whole program under a real X server: it records once onboarded, follows
// deep links sent from a second launch, keeps running when its window closes
// and shuts down cleanly on SIGTERM; what it creates is the user's alone, and
// its instance socket survives a flood of connections.

#include "Platform/VideoCodec.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Sandbox {
public:
    Sandbox()
    {
        QDir root(m_dir.path());
        for (const char* name : {"data", "config", "runtime", "home"})
            root.mkpath(QLatin1String(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        m_env.remove(QStringLiteral("OMBRIX_HOME"));
        m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }

    // Only HOME: every folder comes from the defaults under it, and there is
    // no runtime folder; the temporary folder is the sandbox's own.
    void useHomeDefaults()
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            m_env.remove(QLatin1String(name));
        QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
        m_env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        m_configFolder = QStringLiteral("home/.config/Ombrix");
        m_dataFolder = QStringLiteral("home/.local/share/Ombrix");
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString root() const { return m_dir.path(); }
    QString settingsFile() const { return path(m_configFolder + QStringLiteral("/settings.json")); }
    QString dataFolder() const { return path(m_dataFolder); }
    QString databaseFile() const { return path(m_dataFolder + QStringLiteral("/chunks.sqlite")); }

    void writeSettings(const QJsonObject& settings) const
    {
        QDir().mkpath(path(m_configFolder));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
    }

    QJsonObject settings() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    QProcessEnvironment environment() const { return m_env; }

    // Runs `ombrix` with the arguments to its end (a second launch); its
    // standard error goes to `errors` when given.
    int runSecondLaunch(const QStringList& arguments, QByteArray* errors = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(OMBRIX_BINARY), arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            return -1;
        }
        if (errors)
            *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Every path under the sandbox, for telling later what the program created.
    QSet<QString> allPaths() const
    {
        QSet<QString> paths;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.insert(it.next());
        return paths;
    }

    // A number from the capture database, or -1 while it cannot be read.
    qint64 queryNumber(const char* sql) const
    {
        if (!QFile::exists(databaseFile()))
            return -1;
        sqlite3* db = nullptr;
        qint64 result = -1;
        if (sqlite3_open_v2(QFile::encodeName(databaseFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
                result = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return result;
    }

    QString latestSegment() const
    {
        sqlite3* db = nullptr;
        QString path;
        if (sqlite3_open_v2(QFile::encodeName(databaseFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT file_path FROM screenshots ORDER BY captured_at DESC, id DESC LIMIT 1", -1,
                                   &statement, nullptr) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                path = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return path;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QString m_configFolder = QStringLiteral("config/Ombrix");
    QString m_dataFolder = QStringLiteral("data/Ombrix");
};

qint64 captureCount(const Sandbox& sandbox)
{
    return sandbox.queryNumber("SELECT COUNT(*) FROM screenshots");
}

// Asks the window titled "Ombrix" to close, as a window manager's close button
// does, and tells whether it is still mapped afterwards.
class X11Windows {
public:
    X11Windows() : m_display(XOpenDisplay(nullptr))
    {
        // Windows of the program come and go while they are looked at.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~X11Windows()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    Window findByName(const char* name) const
    {
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(m_display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* title = nullptr;
                if (XFetchName(m_display, children[i], &title) && title) {
                    if (qstrcmp(title, name) == 0 && isMapped(children[i]))
                        found = children[i];
                    XFree(title);
                }
            }
            XFree(children);
        }
        return found;
    }

    bool isMapped(Window window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

    void requestClose(Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

} // namespace

class AppShellTest : public QObject {
    Q_OBJECT

private:
    // `inChild` runs in the new process before the program (umask, limits).
    void startOmbrix(QProcess& process, const Sandbox& sandbox, const std::function<void()>& inChild = {})
    {
        process.setProcessEnvironment(sandbox.environment());
        if (inChild)
            process.setChildProcessModifier(inChild);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(OMBRIX_BINARY));
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    }

    void terminate(QProcess& process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY2(process.waitForFinished(20000), "ombrix did not end on SIGTERM");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

private slots:
    void recordsFollowsDeepLinksAndShutsDownCleanly()
    {
        Sandbox sandbox;
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QProcess ombrix;
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        startOmbrix(ombrix, sandbox);
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });

        QTRY_VERIFY_WITH_TIMEOUT(captureCount(sandbox) > 0, 20000);

        // The analysis job starts about two seconds after launch.
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += ombrix.readAllStandardOutput()).contains("AppDelegate: LLM analysis job started"), 10000);
        QVERIFY(sinceLaunch.elapsed() >= 1900);

        // A second launch hands its link to the running instance and ends.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 10000);
        // One capture already under way may still land; recording on would add four.
        const qint64 stoppedAt = captureCount(sandbox);
        QTest::qWait(4000);
        QVERIFY2(captureCount(sandbox) - stoppedAt <= 1, qPrintable(QString::number(captureCount(sandbox) - stoppedAt)));

        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://start")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(captureCount(sandbox) > stoppedAt, 15000);

        // Closing the window leaves the program running.
        X11Windows windows;
        Window window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = windows.findByName("Ombrix")) != 0, 10000);
        windows.requestClose(window);
        QTRY_VERIFY_WITH_TIMEOUT(windows.findByName("Ombrix") == 0, 5000);
        QTest::qWait(1000);
        QCOMPARE(ombrix.state(), QProcess::Running);
        // Launching again brings the window back.
        QCOMPARE(sandbox.runSecondLaunch({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(windows.findByName("Ombrix") != 0, 5000);

        guard.dismiss();
        terminate(ombrix);

        // The open segment was closed readable and the log folded into the database;
        // no capture came after it.
        QCOMPARE(sandbox.queryNumber("SELECT COUNT(*) FROM screenshots WHERE file_size IS NULL"), 0);
        const QString segment = sandbox.latestSegment();
        QVERIFY(!segment.isEmpty());
        const auto info = probeVideoFile(segment);
        QVERIFY2(info.has_value(), qPrintable(segment));
        QVERIFY(info->frameCount > 0);
        const QFileInfo wal(sandbox.databaseFile() + QStringLiteral("-wal"));
        QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
    }

    void recordingStaysOffBeforeOnboarding()
    {
        Sandbox sandbox;
        sandbox.writeSettings({{QStringLiteral("isRecording"), true}, {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QProcess ombrix;
        startOmbrix(ombrix, sandbox);
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });

        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += ombrix.readAllStandardOutput()).contains("AppDelegate: LLM analysis job started"), 15000);
        QTest::qWait(2500);
        QVERIFY(captureCount(sandbox) <= 0);
        // The saved preference is left as it was.
        QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true));

        guard.dismiss();
        terminate(ombrix);
    }

    void createdFilesAreTheUsersAloneWhateverTheUmask()
    {
        // Started with no umask, only HOME, no runtime folder, and the shared
        // temporary folder's instance name taken by another user beforehand.
        Sandbox sandbox;
        sandbox.useHomeDefaults();
        if (::getuid() == 0) {
            const QString squatted = sandbox.path(QStringLiteral("tmp/ombrix-%1").arg(::getuid()));
            QVERIFY(QDir().mkpath(squatted));
            QVERIFY(::chown(QFile::encodeName(squatted).constData(), 65534, 65534) == 0);
        }
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        const QSet<QString> before = sandbox.allPaths();

        QProcess ombrix;
        startOmbrix(ombrix, sandbox, [] { ::umask(0); });
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });
        QTRY_VERIFY_WITH_TIMEOUT(captureCount(sandbox) > 0, 30000);
        X11Windows windows;
        QTRY_VERIFY_WITH_TIMEOUT(windows.findByName("Ombrix") != 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(sandbox.dataFolder() + QStringLiteral("/timelapses")), 15000);
        // A later launch finds the running instance through its private folder.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 10000);
        guard.dismiss();
        terminate(ombrix);

        QStringList loose;
        int created = 0;
        for (const QString& path : sandbox.allPaths()) {
            struct stat info{};
            if (before.contains(path) || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode))
                continue;
            ++created;
            const int mode = int(info.st_mode & 07777);
            if (S_ISDIR(info.st_mode) ? mode != 0700 : (mode & 077) != 0)
                loose << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path.mid(sandbox.root().size()));
        }
        for (const char* expected : {"home/.local", "home/.local/share", "home/.cache/Ombrix", "home/.local/share/Ombrix/timelapses"})
            QVERIFY2(!before.contains(sandbox.path(QLatin1String(expected))) && QFileInfo::exists(sandbox.path(QLatin1String(expected))), expected);
        QVERIFY(created > 10);
        QVERIFY2(loose.isEmpty(), qPrintable(loose.join(QLatin1Char('\n'))));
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
        Sandbox sandbox;
        const QString folder = sandbox.path(QStringLiteral("runtime/ombrix"));
        if (otherUser) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        } else {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QByteArray errors;
        QCOMPARE(sandbox.runSecondLaunch({}, &errors), 1);
        QVERIFY2(errors.contains("ombrix: cannot start: ") && errors.contains(expected.toUtf8())
                     && errors.contains(folder.toUtf8()),
                 errors.constData());
        QVERIFY(!errors.contains("running instance"));
    }

    void floodOfConnectionsLeavesDeepLinksWorking()
    {
        Sandbox sandbox;
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QProcess ombrix;
        // The descriptor limit of a usual desktop session (test machines may allow more).
        startOmbrix(ombrix, sandbox, [] {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });
        QTRY_VERIFY_WITH_TIMEOUT(captureCount(sandbox) > 0, 30000);

        QProcess flood;
        flood.start(QStringLiteral(OMBRIX_TEST_PROGRAMS_DIR "/socket_peer"),
                    {QStringLiteral("flood"), sandbox.path(QStringLiteral("runtime/ombrix/instance.sock")), QStringLiteral("1000")});
        auto endFlood = qScopeGuard([&] {
            flood.closeWriteChannel();
            flood.waitForFinished(10000);
        });
        QByteArray floodOutput;
        QTRY_VERIFY_WITH_TIMEOUT((floodOutput += flood.readAllStandardOutput()).contains('\n'), 40000);
        QVERIFY2(floodOutput.startsWith("connected "), floodOutput.constData());

        // While the connections are held, and after they are gone.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 10000);
        endFlood.dismiss();
        flood.closeWriteChannel();
        QVERIFY(flood.waitForFinished(10000));
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://start")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true), 10000);
        QCOMPARE(ombrix.state(), QProcess::Running);

        guard.dismiss();
        terminate(ombrix);
    }
};

QTEST_GUILESS_MAIN(AppShellTest)
#include "tst_x11_app_shell.moc"
