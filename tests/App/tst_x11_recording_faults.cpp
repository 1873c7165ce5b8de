// The whole program recording through faults of its surroundings: a data
// folder on a small file system that fills up, a capture database it may not
// write, and an absurd capture interval in the settings file.
//
// The small file system and the read-only database are mounts of this test
// process's own (see PrivateMounts): the program started from here sees them,
// nothing else on the machine does.

#include "Platform/VideoCodec.h"
#include "helpers/PrivateMounts.h"

#include <QDir>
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

// HOME and the XDG folders of one run of the program, in a temporary folder.
class Sandbox {
public:
    Sandbox()
    {
        QDir root(m_dir.path());
        for (const char* name : {"data/Ombrix", "config/Ombrix", "runtime", "home"})
            root.mkpath(QLatin1String(name));
        QFile::setPermissions(path(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString appFolder() const { return path(QStringLiteral("data/Ombrix")); }
    QString databaseFile() const { return path(QStringLiteral("data/Ombrix/chunks.sqlite")); }
    QString recordings() const { return path(QStringLiteral("data/Ombrix/recordings")); }

    void writeSettings(const QJsonObject& settings) const
    {
        QFile file(path(QStringLiteral("config/Ombrix/settings.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
    }

    void start(QProcess& process) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.remove(QStringLiteral("OMBRIX_HOME"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(OMBRIX_BINARY));
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    }

    // A number from the capture database, or -1 while it cannot be read.
    qint64 queryNumber(const QByteArray& sql) const
    {
        if (!QFile::exists(databaseFile()))
            return -1;
        sqlite3* db = nullptr;
        qint64 result = -1;
        if (sqlite3_open_v2(QFile::encodeName(databaseFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                result = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return result;
    }
    qint64 liveCaptures() const { return queryNumber("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 0"); }

    // Segment files and their sizes.
    QMap<QString, qint64> segments() const
    {
        QMap<QString, qint64> sizes;
        for (const QFileInfo& info : QDir(recordings()).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files))
            sizes.insert(info.fileName(), info.size());
        return sizes;
    }

private:
    QTemporaryDir m_dir;
};

// Everything the program has printed so far.
struct Output {
    QProcess& process;
    QByteArray text;
    bool contains(const QByteArray& line)
    {
        text += process.readAll();
        return text.contains(line);
    }
};

void terminate(QProcess& process)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY2(process.waitForFinished(20000), "ombrix did not end on SIGTERM");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

const QJsonObject recordingEverySecond{{QStringLiteral("didOnboard"), true},
                                       {QStringLiteral("isRecording"), true},
                                       {QStringLiteral("screenshotIntervalSeconds"), 1}};

} // namespace

class RecordingFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void fullDiskKeepsWhatWasStoredAndRecordsAgainWhenSpaceReturns()
    {
        if (!PrivateMounts::available())
            QSKIP(qPrintable(PrivateMounts::unavailableReason()));
        Sandbox sandbox;
        QCOMPARE(PrivateMounts::mountSmallFileSystem(sandbox.appFolder(), 24 << 20), QString());
        const auto unmount = qScopeGuard([&] { PrivateMounts::unmount(sandbox.appFolder()); });
        sandbox.writeSettings(recordingEverySecond);
        QProcess ombrix;
        sandbox.start(ombrix);
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });
        Output output{ombrix, {}};

        QTRY_VERIFY_WITH_TIMEOUT(sandbox.liveCaptures() >= 3, 30000);
        const QString filler = QDir(sandbox.appFolder()).filePath(QStringLiteral("filler"));
        QVERIFY(PrivateMounts::fillFileSystem(filler) > 0);
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains("[ScreenRecorder] The disk is full"), output.text.constData(), 15000);

        // Nothing stored before is dropped; the segment that was open reads back whole.
        QTest::qWait(2000);
        QCOMPARE(ombrix.state(), QProcess::Running);
        QCOMPARE(sandbox.queryNumber("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 1"), 0);
        const qint64 storedWhenFull = sandbox.liveCaptures();
        QVERIFY(storedWhenFull >= 3);
        qint64 framesInFiles = 0;
        for (const QString& name : sandbox.segments().keys())
            if (const auto info = probeVideoFile(QDir(sandbox.recordings()).filePath(name)))
                framesInFiles += info->frameCount;
        QVERIFY2(framesInFiles >= storedWhenFull, qPrintable(QStringLiteral("%1 frames for %2 rows").arg(framesInFiles).arg(storedWhenFull)));

        // Space returns: recording goes on by itself.
        QVERIFY(QFile::remove(filler));
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.liveCaptures() >= storedWhenFull + 2, 20000);
        QVERIFY(output.contains("[ScreenRecorder] Space is available again"));

        guard.dismiss();
        terminate(ombrix);
        QCOMPARE(sandbox.queryNumber("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 1"), 0);
    }

    void unwritableDatabaseStopsRecordingInsteadOfWritingFramesForNobody()
    {
        if (!PrivateMounts::available())
            QSKIP(qPrintable(PrivateMounts::unavailableReason()));
        Sandbox sandbox;
        sandbox.writeSettings(recordingEverySecond);
        {
            QProcess first;
            sandbox.start(first);
            auto guard = qScopeGuard([&] { first.kill(); first.waitForFinished(); });
            QTRY_VERIFY_WITH_TIMEOUT(sandbox.liveCaptures() >= 1, 30000);
            guard.dismiss();
            terminate(first);
        }
        const qint64 stored = sandbox.liveCaptures();

        // Read-only for everyone, root included.
        QCOMPARE(PrivateMounts::bindReadOnly(sandbox.databaseFile()), QString());
        const auto unmount = qScopeGuard([&] { PrivateMounts::unmount(sandbox.databaseFile()); });
        QProcess ombrix;
        sandbox.start(ombrix);
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });
        Output output{ombrix, {}};
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains("[ScreenRecorder] Recording stopped: the capture database cannot be written"),
                                  output.text.constData(), 30000);

        // No more frames are written: the segments stay as they are.
        const QMap<QString, qint64> segments = sandbox.segments();
        QTest::qWait(4000);
        QCOMPARE(sandbox.segments(), segments);
        QCOMPARE(ombrix.state(), QProcess::Running);
        QCOMPARE(sandbox.liveCaptures(), stored);

        guard.dismiss();
        terminate(ombrix);
    }

    void absurdIntervalInTheSettingsFileIsPaced()
    {
        Sandbox sandbox;
        QJsonObject settings = recordingEverySecond;
        settings.insert(QStringLiteral("screenshotIntervalSeconds"), 1e16);
        sandbox.writeSettings(settings);
        QProcess ombrix;
        sandbox.start(ombrix);
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });

        // The first capture comes at once, the next one the default 10 s later.
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.liveCaptures() >= 1, 30000);
        QTest::qWait(6000);
        QVERIFY2(sandbox.liveCaptures() <= 2, qPrintable(QString::number(sandbox.liveCaptures())));
        QCOMPARE(ombrix.state(), QProcess::Running);

        guard.dismiss();
        terminate(ombrix);
    }
};

QTEST_MAIN_WRAPPER(RecordingFaultsTest, PrivateMounts::enter(); QTEST_QAPP_SETUP(QCoreApplication))
#include "tst_x11_recording_faults.moc"
