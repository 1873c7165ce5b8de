// The whole program under a real X server: it records once onboarded, follows
// deep links sent from a second launch, keeps running when its window closes
// and shuts down cleanly on SIGTERM.

#include "helpers/TestPaths.h"

#include "Platform/VideoCodec.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/SecondLaunch.h"
#include "helpers/TestSessionBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sqlite3.h>

namespace {

class Sandbox {
public:
    Sandbox()
    {
        QDir root(m_dir.path());
        for (const char* name : {"data", "config", "runtime", "home"})
            root.mkpath(QLatin1String(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString settingsFile() const { return path(QStringLiteral("config/Ombrix/settings.json")); }
    QString databaseFile() const { return path(QStringLiteral("data/Ombrix/chunks.sqlite")); }

    void writeSettings(const QJsonObject& settings) const
    {
        QDir().mkpath(path(QStringLiteral("config/Ombrix")));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
    }

    QJsonObject settings() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.remove(QStringLiteral("OMBRIX_HOME"));
        TestSessionBus::withoutBus(env);
        return env;
    }

    // Runs `ombrix` with the arguments to its end (a second launch), which
    // hands them to the running instance `running`.
    SecondLaunch runSecondLaunch(const QStringList& arguments, const QProcess& running) const
    {
        return SecondLaunch::run(TestPaths::binary(), arguments, environment(), 15000, running.processId());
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
};

qint64 captureCount(const Sandbox& sandbox)
{
    return sandbox.queryNumber("SELECT COUNT(*) FROM screenshots");
}

} // namespace

class AppShellTest : public QObject {
    Q_OBJECT

private:
    void startOmbrix(QProcess& process, const Sandbox& sandbox)
    {
        process.setProcessEnvironment(sandbox.environment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(TestPaths::binary());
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

        // Bounds a loaded machine meets: each wait ends with its event.
        BOUNDED_TRY_VERIFY(captureCount(sandbox) > 0, 60000);

        // The analysis job starts about two seconds after launch.
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += ombrix.readAllStandardOutput()).contains("AppDelegate: LLM analysis job started"), 30000);
        QVERIFY(sinceLaunch.elapsed() >= 1900);

        // A second launch hands its link to the running instance and ends.
        const SecondLaunch stop = sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}, ombrix);
        QVERIFY2(stop.status == 0, stop.report().constData());
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 10000);
        // One capture already under way may still land; recording on would add four.
        const qint64 stoppedAt = captureCount(sandbox);
        QTest::qWait(4000);
        QVERIFY2(captureCount(sandbox) - stoppedAt <= 1, qPrintable(QString::number(captureCount(sandbox) - stoppedAt)));

        const SecondLaunch start = sandbox.runSecondLaunch({QStringLiteral("ombrix://start")}, ombrix);
        QVERIFY2(start.status == 0, start.report().constData());
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true), 10000);
        BOUNDED_TRY_VERIFY(captureCount(sandbox) > stoppedAt, 15000);

        // Closing the window leaves the program running.
        const QString title = QStringLiteral("Ombrix");
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(title), 10000);
        QVERIFY(AppSandbox::requestWindowClose(title));
        BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(title), 5000);
        QTest::qWait(1000);
        QCOMPARE(ombrix.state(), QProcess::Running);
        // Launching again brings the window back.
        const SecondLaunch again = sandbox.runSecondLaunch({}, ombrix);
        QVERIFY2(again.status == 0, again.report().constData());
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(title), 5000);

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
};

QTEST_GUILESS_MAIN(AppShellTest)
#include "tst_x11_app_shell.moc"
