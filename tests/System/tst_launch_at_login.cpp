// Launch at login through an XDG autostart entry in a temporary config
// folder: what enabling writes (checked by starting the entry with GLib's own
// launcher, for program paths that need quoting), what disabling removes, how
// hand-made entries read, and a write that fails.

#include "Platform/AutostartEntry.h"
#include "System/LaunchAtLoginManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(LaunchAtLoginManager::Status)

namespace {

// A program at `path` that writes its arguments' count into `marker` when run.
void writeProgram(const QString& path, const QString& marker)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho \"$#\" > '" + marker.toUtf8() + "'\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void writeEntry(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class LaunchAtLoginTests : public QObject {
    Q_OBJECT

private slots:
    void theStandardEntryLivesInTheConfigFoldersAutostart()
    {
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        QCOMPARE(AutostartEntry::standardPath(QStringLiteral("ombrix")), dir.filePath(QStringLiteral("autostart/ombrix.desktop")));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void enablingWritesAnEntryThatStartsThisProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("a space") << QStringLiteral("Ombrix Builds/bin");
        QTest::newRow("quotes, dollar, backslash") << QStringLiteral("it's \"$HOME\" \\ (x)");
        QTest::newRow("plain") << QStringLiteral("bin");
    }
    void enablingWritesAnEntryThatStartsThisProgram()
    {
        QFETCH(QString, folder);
        if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
            QSKIP("GLib's gio is not installed");
        QTemporaryDir dir;
        const QString program = dir.filePath(folder + QStringLiteral("/ombrix app"));
        const QString marker = dir.filePath(QStringLiteral("started"));
        writeProgram(program, marker);
        const QString entry = dir.filePath(QStringLiteral("config/autostart/ombrix.desktop"));
        LaunchAtLoginManager manager({entry, program});
        QSignalSpy refreshed(&manager, &LaunchAtLoginManager::refreshed);
        QVERIFY(refreshed.wait(10000));
        QVERIFY(!manager.isEnabled());

        manager.setEnabled(true);
        QVERIFY(manager.isEnabled());
        QCOMPARE(LaunchAtLoginManager::readStatus(entry), LaunchAtLoginManager::Status::enabled);

        // The desktop's way of starting it: the program runs, with no argument.
        QProcess gio;
        gio.setProcessChannelMode(QProcess::ForwardedChannels);
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry});
        QVERIFY(gio.waitForFinished(30000));
        auto startedWith = [&] {
            QFile started(marker);
            return started.open(QIODevice::ReadOnly) ? started.readAll().trimmed() : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(startedWith(), QByteArray("0"), 30000);

        manager.setEnabled(false);
        QVERIFY(!manager.isEnabled());
        QVERIFY(!QFile::exists(entry));
    }

    // GLib looks for the program before it expands field codes, so a "%" in
    // the path is checked here rather than started.
    void aPercentSignIsNoFieldCode()
    {
        QCOMPARE(AutostartEntry::execValue(QStringLiteral("/opt/100%/ombrix")), QStringLiteral("/opt/100%%/ombrix"));
        QCOMPARE(AutostartEntry::execValue(QStringLiteral("/opt/a b/ombrix")), QStringLiteral("\"/opt/a b/ombrix\""));
    }

    void entriesReadAsTheDesktopWouldStartThem_data()
    {
        QTest::addColumn<QByteArray>("text"); // empty: no file
        QTest::addColumn<LaunchAtLoginManager::Status>("status");
        using S = LaunchAtLoginManager::Status;
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Ombrix\nExec=/usr/bin/ombrix\n";
        QTest::newRow("missing") << QByteArray() << S::notRegistered;
        QTest::newRow("an entry") << head << S::enabled;
        QTest::newRow("hidden") << head + "Hidden=true\n" << S::notRegistered;
        QTest::newRow("hidden false") << head + "Hidden=false\n" << S::enabled;
        QTest::newRow("switched off in GNOME") << head + "X-GNOME-Autostart-enabled=false\n" << S::notRegistered;
        QTest::newRow("hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << S::enabled;
        QTest::newRow("not a desktop entry") << QByteArray("Exec=/usr/bin/ombrix\n") << S::notFound;
    }
    void entriesReadAsTheDesktopWouldStartThem()
    {
        QFETCH(QByteArray, text);
        QFETCH(LaunchAtLoginManager::Status, status);
        QTemporaryDir dir;
        const QString entry = dir.filePath(QStringLiteral("autostart/ombrix.desktop"));
        if (!text.isEmpty())
            writeEntry(entry, text);
        QCOMPARE(LaunchAtLoginManager::readStatus(entry), status);

        // Read back at creation, off the main thread.
        LaunchAtLoginManager manager({entry, QStringLiteral("/usr/bin/ombrix")});
        QSignalSpy refreshed(&manager, &LaunchAtLoginManager::refreshed);
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(manager.isEnabled(), status == LaunchAtLoginManager::Status::enabled);
    }

    void theEntryIsTheTruthNotTheLastChoice()
    {
        QTemporaryDir dir;
        const QString entry = dir.filePath(QStringLiteral("autostart/ombrix.desktop"));
        LaunchAtLoginManager manager({entry, QStringLiteral("/usr/bin/ombrix")});
        manager.setEnabled(true);
        QVERIFY(manager.isEnabled());
        // Turned off in the desktop's settings while the application runs.
        writeEntry(entry, "[Desktop Entry]\nType=Application\nName=Ombrix\nExec=/usr/bin/ombrix\nHidden=true\n");
        manager.setEnabled(true); // already on as far as it knows: nothing is written
        QCOMPARE(LaunchAtLoginManager::readStatus(entry), LaunchAtLoginManager::Status::notRegistered);
        QSignalSpy changed(&manager, &LaunchAtLoginManager::isEnabledChanged);
        manager.refreshStatus();
        QVERIFY(!manager.isEnabled());
        QCOMPARE(changed.count(), 1);
        manager.refreshStatus(); // observers hear of every read
        QCOMPARE(changed.count(), 2);

        manager.setEnabled(true); // replaces the hidden entry
        QCOMPARE(LaunchAtLoginManager::readStatus(entry), LaunchAtLoginManager::Status::enabled);
    }

    void aFailedWriteLeavesTheSwitchOff()
    {
        QTemporaryDir dir;
        // A file where the autostart folder should be.
        writeEntry(dir.filePath(QStringLiteral("autostart")), "not a folder");
        LaunchAtLoginManager manager({dir.filePath(QStringLiteral("autostart/ombrix.desktop")), QStringLiteral("/usr/bin/ombrix")});
        QSignalSpy refreshed(&manager, &LaunchAtLoginManager::refreshed);
        QVERIFY(refreshed.wait(10000));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to enable launch at login: .+")));
        QSignalSpy changed(&manager, &LaunchAtLoginManager::isEnabledChanged);
        manager.setEnabled(true);
        QVERIFY(!manager.isEnabled());
        QCOMPARE(changed.count(), 1); // a bound switch falls back
    }
};

QTEST_GUILESS_MAIN(LaunchAtLoginTests)
#include "tst_launch_at_login.moc"
