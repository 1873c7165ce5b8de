#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowNudgeVariant.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Core/Focus/FlowSessionTimeline.h"
#include "Platform/SettingsStore.h"
#include "Views/Focus/FlowOverlayController.h"
#include "Views/Focus/FlowOverlayModel.h"

#include "Core/Focus/FlowTestDoubles.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A mirror with a running feisty session over a manual clock, and the
// overlay's model over it.
struct OverlayFixture : ManualMirrorStack {
    FlowOverlayModel model{mirror, clock};

    explicit OverlayFixture(FlowNudgeVariant variant = FlowNudgeVariant::side)
    {
        setCurrentFlowNudgeVariant(settings, variant);
        FlowNativeSnapshot session;
        session.phase = FlowPhase::active;
        session.alertStyle = FlowAlertStyle::feisty;
        session.sessionEndsAt = 1'700'000'000 + 25 * 60;
        mirror.apply(session);
        mirror.dismissOverlay();
    }
    void takeABreak(qint64 secondsLeft)
    {
        FlowNativeSnapshot onBreak = mirror.snapshot();
        onBreak.phase = FlowPhase::onBreak;
        onBreak.breakEndsAt = 1'700'000'000 + secondsLeft;
        mirror.apply(onBreak);
    }
};

// The overlay over a stand-in desktop of the given colour.
QByteArray overlayOnDesktop(const char* colour)
{
    return "import QtQuick\nimport \"" + QmlHarness::viewUrl(QStringLiteral("Focus/")).toString().toUtf8()
           + "\"\nRectangle { width: 680; height: 440; color: \"" + colour
           + "\"; required property var overlay\n FlowOverlayView { overlay: parent.overlay } }\n";
}

} // namespace

class TestFlowOverlayViews : public QObject {
    Q_OBJECT

private slots:
    void placementsSetTheBubbleHotspotAndPills_data()
    {
        QTest::addColumn<FlowNudgeVariant>("variant");
        QTest::addColumn<bool>("escalated");
        QTest::addColumn<QPointF>("bubble");
        QTest::addColumn<QRectF>("hotspot");
        QTest::addColumn<QPointF>("pills");
        QTest::newRow("side") << FlowNudgeVariant::side << false << QPointF(430, 190) << QRectF(470, 150, 210, 290) << QPointF(388, 262);
        QTest::newRow("side escalated") << FlowNudgeVariant::side << true << QPointF(310, 84) << QRectF(470, 150, 210, 290) << QPointF(388, 262);
        QTest::newRow("top escalated") << FlowNudgeVariant::top << true << QPointF(104, 80) << QRectF(250, 40, 260, 220) << QPointF(104, 238);
        QTest::newRow("peek") << FlowNudgeVariant::peek << false << QPointF(140, 18) << QRectF(260, 0, 200, 150) << QPointF(140, 92);
    }
    void placementsSetTheBubbleHotspotAndPills()
    {
        QFETCH(FlowNudgeVariant, variant);
        QFETCH(bool, escalated);
        QFETCH(QPointF, bubble);
        QFETCH(QRectF, hotspot);
        QFETCH(QPointF, pills);
        OverlayFixture f(variant);
        f.mirror.agentNudge(QStringLiteral("First"));
        if (escalated)
            f.mirror.agentNudge(QStringLiteral("Second"));
        QCOMPARE(f.model.escalated(), escalated);
        QCOMPARE(f.model.bubbleOffset(), bubble);
        QCOMPARE(f.model.hotspotRect(), hotspot);
        QCOMPARE(f.model.pillsOffset(), pills);
    }

    void aNudgeShowsItsRepliesOnlyOnceRevealed()
    {
        OverlayFixture f;
        f.mirror.agentNudge(QStringLiteral("Back to it"));
        QVERIFY(!f.model.showsBubble());
        QVERIFY(!f.model.showsNudgePills());
        f.model.reveal();
        QVERIFY(f.model.showsBubble() && f.model.showsNudgePills());
        f.model.toggleSnoozeOptions();
        QVERIFY(f.model.showSnoozeOptions());
        f.mirror.agentNudge(QStringLiteral("A new message"));
        QVERIFY(!f.model.revealed());
        QVERIFY(!f.model.showSnoozeOptions());
        f.model.reveal();
        f.model.toggleSnoozeOptions();
        f.model.snooze(10);
        QVERIFY(!f.model.showSnoozeOptions());
        QVERIFY(f.mirror.snoozeUntil().has_value());
        QCOMPARE(f.model.kind(), QStringLiteral("hidden"));
    }

    void theBreakCountdownReadsMinutesAndSeconds_data()
    {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<QString>("text");
        QTest::newRow("299.7 s") << 299.7 << "4:59 left";
        QTest::newRow("0.4 s") << 0.4 << "0:00 left";
        QTest::newRow("past") << -12.0 << "0:00 left";
        QTest::newRow("75 min") << 4500.0 << "75:00 left";
    }
    void theBreakCountdownReadsMinutesAndSeconds()
    {
        QFETCH(double, remaining);
        QFETCH(QString, text);
        QCOMPARE(FlowOverlayModel::formattedCountdown(remaining), text);
    }

    void thePanelStaysAtTheRightEdge_data()
    {
        QTest::addColumn<FlowNudgeVariant>("variant");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("side default") << FlowNudgeVariant::side << 0.0 << QPoint(1240, 592);
        QTest::newRow("side dragged far up") << FlowNudgeVariant::side << 5000.0 << QPoint(1240, 30);
        QTest::newRow("side dragged far down") << FlowNudgeVariant::side << -5000.0 << QPoint(1240, 600);
        QTest::newRow("top default") << FlowNudgeVariant::top << 0.0 << QPoint(1240, 0);
        QTest::newRow("top dragged left") << FlowNudgeVariant::top << -300.0 << QPoint(940, 0);
        QTest::newRow("peek dragged past the left") << FlowNudgeVariant::peek << -5000.0 << QPoint(0, 0);
        QTest::newRow("peek dragged right") << FlowNudgeVariant::peek << 200.0 << QPoint(1240, 0);
    }
    void thePanelStaysAtTheRightEdge()
    {
        QFETCH(FlowNudgeVariant, variant);
        QFETCH(double, offset);
        QFETCH(QPoint, origin);
        const QRect available(0, 30, 1920, 1010); // a panel above, a dock below
        const QRect screen(0, 0, 1920, 1080);
        QCOMPARE(FlowOverlayController::placed(variant, offset, available, screen, QSize(680, 440)), origin);
    }

    void theOverlayDrawsEachPresentation_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theOverlayDrawsEachPresentation()
    {
        QFETCH(bool, dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        const char* desktop = dark ? "#1E2126" : "#E9EEF2";
        {
            OverlayFixture f;
            QmlHarness qml;
            QVERIFY2(qml.loadText(overlayOnDesktop(desktop), {{QStringLiteral("overlay"), QVariant::fromValue(&f.model)}}),
                     qPrintable(qml.warnings().join(QLatin1Char('\n'))));
            qml.unhover();
            f.mirror.agentNudge(QStringLiteral("Reddit can wait, 12 minutes left!"));
            QQuickItem* hotspot = qml.findItem(QStringLiteral("flowOverlayHotspot"));
            QVERIFY(hotspot && hotspot->isVisible());
            QVERIFY(!qml.findItem(QStringLiteral("flowNudgePills"))->isVisible());
            qml.hover(hotspot);
            QTRY_VERIFY(qml.findItem(QStringLiteral("flowNudgePills"))->isVisible());
            f.model.toggleSnoozeOptions();
            QTest::qWait(250);
            qml.saveScreenshot(QStringLiteral("focus/overlay_nudge") + suffix);
            f.mirror.agentNudge(QStringLiteral("Seriously, close it now."));
            f.model.reveal();
            QTest::qWait(250);
            qml.saveScreenshot(QStringLiteral("focus/overlay_escalated") + suffix);
            f.takeABreak(299);
            QTest::qWait(250);
            QVERIFY(qml.findItem(QStringLiteral("flowOverlayBreak"))->isVisible());
            qml.saveScreenshot(QStringLiteral("focus/overlay_break") + suffix);
            // Back from the break, a nudge's first reply sends the person back to work.
            FlowNativeSnapshot working = f.mirror.snapshot();
            working.phase = FlowPhase::active;
            f.mirror.apply(working);
            f.mirror.agentNudge(QStringLiteral("Back to it"));
            f.model.reveal();
            QTRY_VERIFY(qml.findItem(QStringLiteral("flowBackToWorkPill"))->isVisible());
            qml.click(qml.findItem(QStringLiteral("flowBackToWorkPill")));
            QTRY_COMPARE(qml.findItem(QStringLiteral("flowOverlayBubbleText"))->property("text").toString(), QStringLiteral("Nice! Keep at it"));
            QVERIFY_NO_QML_WARNINGS(qml);
        }
        {
            OverlayFixture f(FlowNudgeVariant::top);
            QmlHarness qml;
            QVERIFY2(qml.loadText(overlayOnDesktop(desktop), {{QStringLiteral("overlay"), QVariant::fromValue(&f.model)}}),
                     qPrintable(qml.warnings().join(QLatin1Char('\n'))));
            f.mirror.agentNudge(QStringLiteral("Back to the report?"));
            f.model.reveal();
            QTest::qWait(250);
            qml.saveScreenshot(QStringLiteral("focus/overlay_top") + suffix);
            f.timers.advance(25 * 60);
            f.model.reveal();
            QTest::qWait(250);
            QVERIFY(qml.findItem(QStringLiteral("flowEndPills"))->isVisible());
            qml.saveScreenshot(QStringLiteral("focus/overlay_ended") + suffix);
            QVERIFY_NO_QML_WARNINGS(qml);
        }
    }
};

QTEST_MAIN(TestFlowOverlayViews)
#include "tst_flow_overlay_views.moc"
