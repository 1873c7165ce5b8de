// The settings panel of the whole program, driven from outside through its
// accessibility tree: the Settings item shows the panel's tabs by name; the
// Storage tab lowers the recordings cap, asks first, and the purge brings the
// recordings folder under the new cap; changing the capture interval there
// changes how often the running recorder captures, without a restart.

#include "Core/Recording/FrameStore.h"
#include "Core/Storage/StorageFileManagerExtensions.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/X11WindowManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <limits>

namespace {

bool openSettings(AppSandbox& sandbox)
{
    return sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000)
        && sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button"))
        && sandbox.waitForAccessible(QStringLiteral("Settings"), QStringLiteral("heading"), 20000);
}

// Picks an option of a settings menu by the menu's and the option's names.
bool chooseFromMenu(AppSandbox& sandbox, const QString& menu, const QString& option)
{
    if (!sandbox.pressAccessible(menu, QStringLiteral("push button"))) {
        qWarning("%s", qPrintable(sandbox.accessibleTree()));
        return false;
    }
    if (!sandbox.pressAccessible(option, QStringLiteral("menu item"))) {
        qWarning("%s", qPrintable(sandbox.accessibleTree()));
        return false;
    }
    return true;
}

// How many pixels of a frame are the test window's red.
int redPixels(const QImage& frame)
{
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            if (qRed(line[x]) > 200 && qGreen(line[x]) < 70 && qBlue(line[x]) < 70)
                ++count;
    }
    return count;
}

} // namespace

class SettingsRoadTest : public QObject {
    Q_OBJECT

private slots:
    void settingsTabShowsItsTabsByName()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(openSettings(sandbox), qPrintable(sandbox.accessibleTree()));
        for (const char* tab : {"Account", "Storage", "Privacy", "Providers", "MCP / CLI", "Export", "Other"})
            QVERIFY2(sandbox.waitForAccessible(QString::fromUtf8(tab), QStringLiteral("push button"), 10000),
                     qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Other"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Show daily goal popups"), QStringLiteral("check box"), 10000),
                 qPrintable(sandbox.accessibleTree()));
        // This build has no crash-report or usage service: the toggle says so.
        QVERIFY2(sandbox.waitForAccessible(
                     QStringLiteral("This build sends nothing: it has no crash-report or usage-data service to send to.")),
                 qPrintable(sandbox.accessibleTree()));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void loweringTheRecordingsCapAsksThenPurges()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        // Three segments of recordings, made 1.35 GB on disk, their files an hour old.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(sandbox.seedCaptures(QDateTime::fromSecsSinceEpoch(now - 7200 + i * 900), 3, 10).size(), 3);
        sandbox.closeStorage();
        const QString recordings = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("recordings"));
        const QList<QVariantMap> segments =
            sandbox.queryRows(QStringLiteral("SELECT DISTINCT file_path FROM screenshots"));
        QCOMPARE(segments.size(), 3);
        for (const QVariantMap& row : segments) {
            QString path = row.value(QStringLiteral("file_path")).toString();
            if (QFileInfo(path).isRelative())
                path = QDir(sandbox.applicationFolder()).filePath(path);
            QCOMPARE(QProcess::execute(QStringLiteral("fallocate"), {QStringLiteral("-l"), QStringLiteral("450M"), path}), 0);
            QCOMPARE(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("1 hour ago"), path}), 0);
        }
        QVERIFY(allocatedSizeOfDirectory(recordings) > 1'000'000'000);

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(openSettings(sandbox), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Storage"), QStringLiteral("push button")));
        QVERIFY2(chooseFromMenu(sandbox, QStringLiteral("Recordings limit"), QStringLiteral("1 GB")),
                 qPrintable(sandbox.accessibleTree()));
        // Asked first: nothing is deleted before the answer.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Lower Recordings limit?"), {}, 10000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(allocatedSizeOfDirectory(recordings) > 1'000'000'000);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Confirm"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(allocatedSizeOfDirectory(recordings) <= 1'000'000'000, 60000);
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("storageLimitRecordingsBytes")).toDouble(), 1e9,
                            10000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void blockingAnApplicationMasksItsWindowUntilRemoved()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        X11WindowManager wm;
        QVERIFY(wm.start());
        QTest::qWait(1000);
        // A red test window whose desktop entry the Privacy tab lists.
        QFile entry(QDir(sandbox.environment().value(QStringLiteral("XDG_DATA_HOME")))
                        .filePath(QStringLiteral("applications/ombrixprobe.desktop")));
        QDir().mkpath(QFileInfo(entry).absolutePath());
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Ombrix Probe\nExec=xterm\nStartupWMClass=OmbrixProbe\n");
        entry.close();
        QProcess xterm;
        xterm.start(QStringLiteral("xterm"), {QStringLiteral("-class"), QStringLiteral("OmbrixProbe"), QStringLiteral("-bg"),
                                              QStringLiteral("#FF0000"), QStringLiteral("-fg"), QStringLiteral("#FF0000"),
                                              QStringLiteral("-geometry"), QStringLiteral("40x10+1500+850"),
                                              QStringLiteral("-e"), QStringLiteral("sleep 300")});
        QVERIFY(xterm.waitForStarted());
        auto xtermGuard = qScopeGuard([&] {
            xterm.kill();
            xterm.waitForFinished();
        });
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("recordingPrivacyDidSeedDefaultSecretApps"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(openSettings(sandbox), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Privacy"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Ombrix Probe"), {}, 20000), qPrintable(sandbox.accessibleTree()));
        // Stored captures from `from` on, and before `until` when given.
        const auto capturesSince = [&sandbox](qint64 from, qint64 until = std::numeric_limits<qint64>::max()) {
            return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 0 "
                                                      "AND captured_at >= %1 AND captured_at < %2")
                                           .arg(from)
                                           .arg(until));
        };
        // Captures that show the window (it has been up since before the launch).
        const qint64 listedAt = QDateTime::currentSecsSinceEpoch();
        BOUNDED_TRY_VERIFY(capturesSince(listedAt) >= 3, 60000);

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Ombrix Probe"), {}));
        BOUNDED_TRY_VERIFY(sandbox.settings()
                               .value(QStringLiteral("recordingPrivacyBlockedApplicationIdentifiers"))
                               .toArray()
                               .contains(QStringLiteral("ombrixprobe")),
                           10000);
        // Counted from when the block is known to be stored: the press itself
        // can take seconds on a busy machine, and the window shows until then.
        const qint64 blockedAt = QDateTime::currentSecsSinceEpoch();
        // Captures with the window blocked, in whole seconds before the removal:
        // one stamped in the second just before the press may have been taken
        // after it, so those are left out.
        BOUNDED_TRY_VERIFY(capturesSince(blockedAt + 2, QDateTime::currentSecsSinceEpoch() - 1) >= 3, 60000);
        const qint64 removedAt = QDateTime::currentSecsSinceEpoch();
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Clear"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(sandbox.settings()
                               .value(QStringLiteral("recordingPrivacyBlockedApplicationIdentifiers"))
                               .toArray()
                               .isEmpty(),
                           10000);
        // Captures that show it again, counted from when the removal is stored.
        const qint64 clearedAt = QDateTime::currentSecsSinceEpoch();
        BOUNDED_TRY_VERIFY(capturesSince(clearedAt + 2) >= 2, 60000);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        // Every frame from two seconds after blocking until the removal is
        // free of the window; frames before and from two seconds after the
        // stored removal show it.
        int shownBefore = 0, masked = 0, leaked = 0, shownAfter = 0;
        QMap<QString, std::shared_ptr<SegmentReader>> readers;
        for (const QVariantMap& row : sandbox.queryRows(
                 QStringLiteral("SELECT file_path, frame_index, captured_at FROM screenshots WHERE is_deleted = 0"))) {
            const QString path = row.value(QStringLiteral("file_path")).toString();
            if (!readers.contains(path))
                readers.insert(path, SegmentReader::open(QFileInfo(path).isAbsolute()
                                                             ? path
                                                             : QDir(sandbox.applicationFolder()).filePath(path)));
            const auto& reader = readers.value(path);
            QVERIFY2(reader, qPrintable(path));
            const auto frame = reader->frame(row.value(QStringLiteral("frame_index")).toLongLong());
            QVERIFY(frame && !frame->isNull());
            const qint64 at = row.value(QStringLiteral("captured_at")).toLongLong();
            const bool red = redPixels(*frame) > 300;
            if (at < blockedAt)
                shownBefore += red;
            else if (at >= blockedAt + 2 && at < removedAt - 1)
                red ? ++leaked : ++masked;
            else if (at >= clearedAt + 2)
                shownAfter += red;
        }
        QVERIFY2(shownBefore > 0, "the window was never captured before blocking");
        QVERIFY(masked >= 2);
        QCOMPARE(leaked, 0);
        QVERIFY2(shownAfter > 0, "the window did not come back after the removal");
    }

    void captureIntervalChangeReachesTheRunningRecorder()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 60}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(openSettings(sandbox), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Storage"), QStringLiteral("push button")));
        const qint64 before = sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots"));
        QVERIFY2(chooseFromMenu(sandbox, QStringLiteral("Capture frequency"), QStringLiteral("Every 1 sec")),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("screenshotIntervalSeconds")).toDouble(), 1.0,
                            10000);
        // At one a minute there would be at most one more in 20 s.
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) >= before + 5,
                           20000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(SettingsRoadTest)
#include "tst_x11_settings_road.moc"
