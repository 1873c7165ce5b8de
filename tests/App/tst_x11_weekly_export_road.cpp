// Saving a Weekly card as a picture in the whole program: over the workflow
// card its download button shows; pressing it asks the desktop's file chooser
// portal where to save, and a PNG at twice the card's picture size lands there.

#include "helpers/AppSandbox.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTest>

namespace {
QDateTime at(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }
} // namespace

class WeeklyExportRoadTest : public QObject {
    Q_OBJECT

private slots:
    void workflowCardSavedAsADoubleSizePng()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, at(10, 28, 14).toString(Qt::ISODate));
        sandbox.unsetVariable(u"QT_QPA_PLATFORMTHEME"_qs); // the program picks the portal itself
        sandbox.writeSettings({{u"didOnboard"_qs, true}, {u"isRecording"_qs, false}});
        TimelineSeed seed(sandbox.storage());
        seed.batches(120, at(9, 1, 9));
        for (int day = 26; day < 29; ++day)
            seed.card(at(10, day, 9), at(10, day, 14), u"Design"_qs, u"Work"_qs, u"Figma"_qs);
        sandbox.closeStorage();

        FakeDesktopPortal portal(sandbox.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_qs));
        QVERIFY(portal.start());
        QVERIFY(QDir().mkpath(sandbox.path(u"chosen"_qs)));
        const QString target = sandbox.path(u"chosen/workflow.png"_qs);
        portal.fileChooser().setAnswer(target);

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForScrolledAccessible(u"Your workflow this week"_qs, u"heading"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        // The button shows while the pointer is over the card.
        const QRect title = sandbox.accessibleExtents(u"Your workflow this week"_qs, u"heading"_qs);
        QVERIFY(title.isValid());
        QVERIFY(AppSandbox::moveTo(title.center() + QPoint(0, 60)));
        const QString button = u"Download Weekly workflow as a full-resolution PNG"_qs;
        QVERIFY2(sandbox.pressAccessible(button, u"push button"_qs, 20000), qPrintable(sandbox.accessibleTree()));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 30000);
        QVERIFY2(portal.fileChooser().proposedNames().value(0).startsWith(u"ombrix-weekly-monday-october-26"_qs),
                 qPrintable(portal.fileChooser().proposedNames().join(u',')));
        QVERIFY(portal.fileChooser().proposedNames().value(0).endsWith(u"-weekly-workflow.png"_qs));
        const QImage picture(target);
        QCOMPARE(picture.size(), QSize(1916, 584)); // 958 × 292 points at twice the resolution
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(WeeklyExportRoadTest)
#include "tst_x11_weekly_export_road.moc"
