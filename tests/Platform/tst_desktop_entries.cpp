#include "Platform/DesktopEntries.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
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
};

QTEST_GUILESS_MAIN(DesktopEntriesTests)
#include "tst_desktop_entries.moc"
