// The whole program recording through faults of its surroundings: a data
// folder on a small file system that fills up, a capture database it may not
// write, and an absurd capture interval in the settings file.
//
// The small file system and the read-only database are mounts of this test
// process's own (see PrivateMounts): the program started from here sees them,
// nothing else on the machine does.

#include "Platform/VideoCodec.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/PrivateMounts.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

namespace {

QString recordingsFolder(const AppSandbox& sandbox)
{
    return QDir(sandbox.applicationFolder()).filePath(QStringLiteral("recordings"));
}

// Segment files and their sizes.
QMap<QString, qint64> segments(const AppSandbox& sandbox)
{
    QMap<QString, qint64> sizes;
    for (const QFileInfo& info : QDir(recordingsFolder(sandbox)).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files))
        sizes.insert(info.fileName(), info.size());
    return sizes;
}

qint64 liveCaptures(const AppSandbox& sandbox)
{
    return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 0"));
}

qint64 deletedCaptures(const AppSandbox& sandbox)
{
    return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 1"));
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
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QCOMPARE(PrivateMounts::mountSmallFileSystem(sandbox.applicationFolder(), 24 << 20), QString());
        const auto unmount = qScopeGuard([&] { PrivateMounts::unmount(sandbox.applicationFolder()); });
        sandbox.writeSettings(recordingEverySecond);
        QVERIFY(sandbox.launch());

        BOUNDED_TRY_VERIFY2(liveCaptures(sandbox) >= 3, sandbox.output().constData(), 60000);
        const QString filler = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("filler"));
        QVERIFY(PrivateMounts::fillFileSystem(filler) > 0);
        QVERIFY2(sandbox.waitForOutput("[ScreenRecorder] The disk is full", 15000), sandbox.output().constData());

        // Nothing stored before is dropped; the segments read back whole.
        QTest::qWait(2000);
        QVERIFY(sandbox.isRunning());
        QCOMPARE(deletedCaptures(sandbox), 0);
        const qint64 storedWhenFull = liveCaptures(sandbox);
        QVERIFY(storedWhenFull >= 3);
        qint64 framesInFiles = 0;
        for (const QString& name : segments(sandbox).keys())
            if (const auto info = probeVideoFile(QDir(recordingsFolder(sandbox)).filePath(name)))
                framesInFiles += info->frameCount;
        QVERIFY2(framesInFiles >= storedWhenFull,
                 qPrintable(QStringLiteral("%1 frames for %2 rows").arg(framesInFiles).arg(storedWhenFull)));

        // Space returns: recording goes on by itself.
        QVERIFY(QFile::remove(filler));
        BOUNDED_TRY_VERIFY(liveCaptures(sandbox) >= storedWhenFull + 2, 20000);
        QVERIFY(sandbox.output().contains("[ScreenRecorder] Space is available again"));

        QCOMPARE(sandbox.terminate(), 0);
        QCOMPARE(deletedCaptures(sandbox), 0);
    }

    void unwritableDatabaseStopsRecordingInsteadOfWritingFramesForNobody()
    {
        if (!PrivateMounts::available())
            QSKIP(qPrintable(PrivateMounts::unavailableReason()));
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings(recordingEverySecond);
        QVERIFY(sandbox.launch());
        BOUNDED_TRY_VERIFY2(liveCaptures(sandbox) >= 1, sandbox.output().constData(), 60000);
        QCOMPARE(sandbox.terminate(), 0);
        const qint64 stored = liveCaptures(sandbox);

        // Read-only for everyone, root included.
        QCOMPARE(PrivateMounts::bindReadOnly(sandbox.databaseFile()), QString());
        const auto unmount = qScopeGuard([&] { PrivateMounts::unmount(sandbox.databaseFile()); });
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput("[ScreenRecorder] Recording stopped: the capture database cannot be written", 30000),
                 sandbox.output().constData());
        // The window tells the person.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Recordings can't be saved")), qPrintable(sandbox.accessibleTree()));

        // No more frames are written: the segments stay as they are (once a
        // capture that was already under way has ended).
        QTest::qWait(1500);
        const QMap<QString, qint64> before = segments(sandbox);
        QTest::qWait(4000);
        QCOMPARE(segments(sandbox), before);
        QVERIFY(sandbox.isRunning());
        QCOMPARE(liveCaptures(sandbox), stored);
        QCOMPARE(sandbox.terminate(), 0);
    }

    void absurdIntervalInTheSettingsFileIsPaced()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QJsonObject settings = recordingEverySecond;
        settings.insert(QStringLiteral("screenshotIntervalSeconds"), 1e16);
        sandbox.writeSettings(settings);
        QVERIFY(sandbox.launch());

        // The first capture comes at once, the next one the default 10 s later.
        BOUNDED_TRY_VERIFY2(liveCaptures(sandbox) >= 1, sandbox.output().constData(), 60000);
        QTest::qWait(6000);
        QVERIFY2(liveCaptures(sandbox) <= 2, qPrintable(QString::number(liveCaptures(sandbox))));
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN_WRAPPER(RecordingFaultsTest, PrivateMounts::enter(); QTEST_QAPP_SETUP(QCoreApplication))
#include "tst_x11_recording_faults.moc"
