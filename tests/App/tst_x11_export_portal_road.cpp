// The timeline export's file dialog in the built program is the desktop's:
// with a file chooser portal on the program's bus, "Export as Markdown" asks
// the portal where to save (with the proposed file name), and the Markdown
// lands in the file the portal answered with.

#include "helpers/AppSandbox.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/TimelineSeed.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

class ExportPortalRoadTest : public QObject {
    Q_OBJECT

private slots:
    void exportAsksTheFileChooserPortal()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QDate today = QDate::currentDate();
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), QDateTime(today, QTime(14, 0)).toString(Qt::ISODate));
        // The program chooses the portal theme itself.
        sandbox.unsetVariable(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        TimelineSeed(sandbox.storage()).acceptanceDay(today);
        sandbox.closeStorage();
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});

        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(portal.start());
        const QString target = sandbox.path(QStringLiteral("chosen/day.md"));
        QVERIFY(QDir().mkpath(sandbox.path(QStringLiteral("chosen"))));
        portal.fileChooser().setAnswer(target);

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Export"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Export as Markdown"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 30000);
        QCOMPARE(portal.fileChooser().saveTitles(), QStringList{QStringLiteral("Export timeline")});
        QVERIFY2(portal.fileChooser().proposedNames().value(0).endsWith(QLatin1String(".md")),
                 qPrintable(portal.fileChooser().proposedNames().join(u',')));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY2(written.contains("Writing the quarterly report"), written.constData());
        // No dialog of Qt's own was opened beside it.
        QVERIFY(!AppSandbox::isWindowShown(QStringLiteral("Export timeline")));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ExportPortalRoadTest)
#include "tst_x11_export_portal_road.moc"
