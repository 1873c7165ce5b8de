#include "Platform/DesktopEntries.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

class DesktopEntriesTests : public QObject {
    Q_OBJECT

private slots:
    void readsApplicationsAndMatchesWindowClasses()
    {
        TestEnvironment env;
        const QString first = QDir(env.root()).filePath(QStringLiteral("first"));
        const QString second = QDir(env.root()).filePath(QStringLiteral("second"));
        auto write = [](const QString& folder, const QString& name, const QByteArray& body) {
            TestEnvironment::writeFile(QDir(folder).filePath(name), "[Desktop Entry]\n" + body);
        };
        write(first, QStringLiteral("org.keepassxc.KeePassXC.desktop"), "Type=Application\nName=KeePassXC\nStartupWMClass=keepassxc\n");
        write(first, QStringLiteral("org.gnome.Calculator.desktop"), "Type=Application\nName=Calculator\n");
        write(first, QStringLiteral("kde/konsole.desktop"), "Type=Application\nName=Konsole\n");
        write(first, QStringLiteral("hidden.desktop"), "Type=Application\nName=Hidden\nNoDisplay=true\n");
        write(first, QStringLiteral("link.desktop"), "Type=Link\nName=Link\n");
        write(second, QStringLiteral("org.gnome.Calculator.desktop"), "Type=Application\nName=Shadowed\n");

        const DesktopEntries entries = DesktopEntries::fromFolders({first, second});
        QCOMPARE(entries.entries().size(), 3);
        QCOMPARE(entries.matchWindowClass(QStringLiteral("KeePassXC"))->id, QStringLiteral("org.keepassxc.KeePassXC"));
        QCOMPARE(entries.matchWindowClass(QStringLiteral("gnome-calculator")), nullptr);
        QCOMPARE(entries.matchWindowClass(QStringLiteral("calculator"))->name, QStringLiteral("Calculator"));
        QCOMPARE(entries.matchWindowClass(QStringLiteral("kde-konsole"))->name, QStringLiteral("Konsole"));
        QCOMPARE(entries.matchWindowClass(QStringLiteral("Hidden")), nullptr);
        QCOMPARE(entries.matchWindowClass(QString()), nullptr);
    }

    void namesFindEntriesAndTheirIconFiles()
    {
        TestEnvironment env;
        const QString apps = QDir(env.root()).filePath(QStringLiteral("share/applications"));
        auto write = [&apps](const QString& name, const QByteArray& body) {
            TestEnvironment::writeFile(QDir(apps).filePath(name), "[Desktop Entry]\nType=Application\n" + body);
        };
        write(QStringLiteral("org.gnome.Terminal.desktop"), "Name=Terminal\nIcon=org.gnome.Terminal\n");
        write(QStringLiteral("code.desktop"), "Name=Visual Studio Code\nIcon=vscode.png\nStartupWMClass=Code\n");
        const DesktopEntries entries = DesktopEntries::fromFolders({apps});
        QCOMPARE(entries.matchName(QStringLiteral(" terminal "))->id, QStringLiteral("org.gnome.Terminal"));
        QCOMPARE(entries.matchName(QStringLiteral("Visual Studio Code"))->id, QStringLiteral("code"));
        QCOMPARE(entries.matchName(QStringLiteral("code"))->id, QStringLiteral("code"));
        QCOMPARE(entries.matchName(QStringLiteral("Terminal Velocity")), nullptr);
        QCOMPARE(entries.matchName(QStringLiteral("  ")), nullptr);

        // The theme's sizes nearest 64 first, then the pixmaps folder; an
        // absolute path as it is; nothing outside the icon folders.
        const QString user = QDir(env.root()).filePath(QStringLiteral("user"));
        const QString system = QDir(env.root()).filePath(QStringLiteral("share"));
        TestEnvironment::writeFile(system + QStringLiteral("/icons/hicolor/16x16/apps/org.gnome.Terminal.png"), "small");
        TestEnvironment::writeFile(system + QStringLiteral("/icons/hicolor/48x48/apps/org.gnome.Terminal.png"), "48");
        TestEnvironment::writeFile(system + QStringLiteral("/pixmaps/vscode.png"), "pixmap");
        TestEnvironment::writeFile(env.root() + QStringLiteral("/secret.png"), "secret");
        const QStringList folders{user, system};
        QCOMPARE(DesktopEntries::iconFile(QStringLiteral("org.gnome.Terminal"), folders),
                 system + QStringLiteral("/icons/hicolor/48x48/apps/org.gnome.Terminal.png"));
        TestEnvironment::writeFile(user + QStringLiteral("/icons/hicolor/scalable/apps/org.gnome.Terminal.svg"), "<svg/>");
        QCOMPARE(DesktopEntries::iconFile(QStringLiteral("org.gnome.Terminal"), folders),
                 user + QStringLiteral("/icons/hicolor/scalable/apps/org.gnome.Terminal.svg"));
        QCOMPARE(DesktopEntries::iconFile(QStringLiteral("vscode.png"), folders), system + QStringLiteral("/pixmaps/vscode.png"));
        QCOMPARE(DesktopEntries::iconFile(env.root() + QStringLiteral("/secret.png"), folders),
                 env.root() + QStringLiteral("/secret.png"));
        QCOMPARE(DesktopEntries::iconFile(QStringLiteral("../../secret"), folders), QString());
        QCOMPARE(DesktopEntries::iconFile(QStringLiteral("missing"), folders), QString());
    }

    void cacheReadsAgainOnlyWhenAFolderChanges()
    {
        TestEnvironment env;
        const QString folder = QDir(env.root()).filePath(QStringLiteral("applications"));
        const QString missing = QDir(env.root()).filePath(QStringLiteral("later"));
        int reads = 0;
        DesktopEntriesCache cache([&] {
            ++reads;
            QStringList existing;
            for (const QString& f : {folder, missing})
                if (QDir(f).exists())
                    existing.append(f);
            return existing;
        });
        auto write = [](const QString& path, const QByteArray& name, const QByteArray& wmClass) {
            TestEnvironment::writeFile(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nStartupWMClass=" + wmClass + "\n");
        };
        write(QDir(folder).filePath(QStringLiteral("a.desktop")), "Alpha", "alpha");
        QVERIFY(cache.entries().matchWindowClass(QStringLiteral("alpha")));
        QVERIFY(!cache.refresh()); // nothing changed
        QCOMPARE(cache.entries().matchWindowClass(QStringLiteral("beta")), nullptr);

        write(QDir(folder).filePath(QStringLiteral("b.desktop")), "Beta", "beta");
        QVERIFY(cache.refresh());
        QCOMPARE(cache.entries().matchWindowClass(QStringLiteral("beta"))->name, QStringLiteral("Beta"));

        // In a sub-folder, and in a folder that did not exist before.
        write(QDir(folder).filePath(QStringLiteral("vendor/c.desktop")), "Gamma", "gamma");
        QVERIFY(cache.refresh());
        QCOMPARE(cache.entries().matchWindowClass(QStringLiteral("gamma"))->id, QStringLiteral("vendor-c"));
        write(QDir(missing).filePath(QStringLiteral("d.desktop")), "Delta", "delta");
        QVERIFY(cache.refresh());
        QVERIFY(cache.entries().matchWindowClass(QStringLiteral("delta")));

        // Uninstalled.
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("a.desktop"))));
        QVERIFY(cache.refresh());
        QCOMPARE(cache.entries().matchWindowClass(QStringLiteral("alpha")), nullptr);
        QVERIFY(reads >= 6); // the folder list is looked up at every refresh
    }
};

QTEST_GUILESS_MAIN(DesktopEntriesTests)
#include "tst_desktop_entries.moc"
