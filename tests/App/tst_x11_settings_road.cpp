// The settings panel of the whole program, driven from outside through its
// accessibility tree: the Settings item shows the panel's tabs by name; the
// Storage tab lowers the recordings cap, asks first, and the purge brings the
// recordings folder under the new cap; changing the capture interval there
// changes how often the running recorder captures, without a restart.

#include "Core/Recording/StorageFileManagerExtensions.h"
#include "helpers/AppSandbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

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
        QFile dump(QStringLiteral("/tmp/settings_tree.txt"));
        dump.open(QIODevice::WriteOnly);
        dump.write(sandbox.accessibleTree().toUtf8());
        return false;
    }
    if (!sandbox.pressAccessible(option, QStringLiteral("menu item"))) {
        QFile dump(QStringLiteral("/tmp/settings_tree.txt"));
        dump.open(QIODevice::WriteOnly);
        dump.write(sandbox.accessibleTree().toUtf8());
        return false;
    }
    return true;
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
        QTRY_VERIFY_WITH_TIMEOUT(allocatedSizeOfDirectory(recordings) <= 1'000'000'000, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.settings().value(QStringLiteral("storageLimitRecordingsBytes")).toDouble(), 1e9,
                                  10000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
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
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.settings().value(QStringLiteral("screenshotIntervalSeconds")).toDouble(), 1.0,
                                  10000);
        // At one a minute there would be at most one more in 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) >= before + 5,
                                 20000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(SettingsRoadTest)
#include "tst_x11_settings_road.moc"
