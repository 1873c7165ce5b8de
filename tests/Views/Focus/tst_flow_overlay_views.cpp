#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowCreature.h"
#include "Core/Focus/FlowNudgeVariant.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Core/Focus/FlowSessionTimeline.h"
#include "Platform/SettingsStore.h"
#include "Views/Focus/FlowOverlayController.h"
#include "Views/Focus/FlowOverlayModel.h"

#include "Core/Focus/FlowTestDoubles.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A mirror with a running feisty session over a manual clock, and the
// overlay's model over it; the creature plays the real clips on timers of
// its own, moved by hand.
struct OverlayFixture : ManualMirrorStack {
    ManualClock creatureClock{0};
    ManualFlowTimers creatureTimers{creatureClock};
    FlowCreaturePlayer creature{creatureTimers};
    FlowOverlayModel model{mirror, clock, creature};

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
    // Lets the creature's first clip end, so that its loop shows.
    void settle()
    {
        creatureTimers.advance(1.5);
        QTest::qWait(250);
    }
};

FlowOverlayPresentation presentation(const QString& name)
{
    if (name == u"toast")
        return FlowOverlayPresentation::toast(QStringLiteral("Nice"));
    if (name == u"nudge")
        return FlowOverlayPresentation::nudge(QStringLiteral("Back to it"), false);
    if (name == u"escalated")
        return FlowOverlayPresentation::nudge(QStringLiteral("Back to it!"), true);
    if (name == u"onBreak")
        return FlowOverlayPresentation::onBreak();
    if (name == u"sessionEnded")
        return FlowOverlayPresentation::sessionEnded();
    return {};
}

using Clip = FlowCreatureClip;
using Clips = QList<FlowCreatureClip>;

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
        const QPoint placed = FlowOverlayController::placed(variant, offset, available, screen, QSize(680, 440));
        QCOMPARE(placed, origin);
        // Dropped there, the panel keeps the offset it can reach.
        const double kept = FlowOverlayController::offsetFor(variant, placed, available, screen, QSize(680, 440));
        QCOMPARE(FlowOverlayController::placed(variant, kept, available, screen, QSize(680, 440)), origin);
    }

    void theCreatureLeavesByItsLastPresentation_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<FlowNudgeVariant>("variant");
        QTest::addColumn<int>("reply"); // -1: none
        QTest::addColumn<int>("clip");  // -1: no clip
        const int none = -1;
        const int backToWork = int(FlowNudgeReply::backToWork);
        const int snooze = int(FlowNudgeReply::snooze);
        QTest::newRow("escalated, side") << "escalated" << FlowNudgeVariant::side << none << int(Clip::fireEnd);
        QTest::newRow("escalated, peek") << "escalated" << FlowNudgeVariant::peek << backToWork << int(Clip::fireEnd);
        QTest::newRow("break, top") << "onBreak" << FlowNudgeVariant::top << none << int(Clip::bathEnd);
        QTest::newRow("hidden") << "hidden" << FlowNudgeVariant::side << none << none;
        QTest::newRow("toast, side: a random way out") << "toast" << FlowNudgeVariant::side << none << int(Clip::exitMove2);
        QTest::newRow("nudge, side") << "nudge" << FlowNudgeVariant::side << backToWork << int(Clip::exitMove2);
        QTest::newRow("nudge, top, back to work") << "nudge" << FlowNudgeVariant::top << backToWork << int(Clip::exitCopter);
        QTest::newRow("nudge, top, snoozed") << "nudge" << FlowNudgeVariant::top << snooze << int(Clip::exitPlane);
        QTest::newRow("toast, top, no reply") << "toast" << FlowNudgeVariant::top << none << int(Clip::exitPlane);
        QTest::newRow("toast, peek") << "toast" << FlowNudgeVariant::peek << none << int(Clip::peekExit);
        QTest::newRow("ended, side") << "sessionEnded" << FlowNudgeVariant::side << none << int(Clip::exitPlane);
        QTest::newRow("ended, top, back to work") << "sessionEnded" << FlowNudgeVariant::top << backToWork << int(Clip::exitCopter);
        QTest::newRow("ended, peek") << "sessionEnded" << FlowNudgeVariant::peek << none << int(Clip::peekExit);
    }
    void theCreatureLeavesByItsLastPresentation()
    {
        QFETCH(QString, last);
        QFETCH(FlowNudgeVariant, variant);
        QFETCH(int, reply);
        QFETCH(int, clip);
        const auto lastReply = reply < 0 ? std::nullopt : std::optional(FlowNudgeReply(reply));
        const auto exit = FlowOverlayController::exitClip(presentation(last), variant, lastReply, Clip::exitMove2);
        QCOMPARE(exit ? int(*exit) : -1, clip);
    }

    void theCreatureTurnsToEachPresentation_data()
    {
        QTest::addColumn<FlowNudgeVariant>("variant");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Clip>("before");  // looping before the change
        QTest::addColumn<Clips>("current"); // any of these on screen after it
        QTest::addColumn<Clips>("loop");
        QTest::newRow("side enters") << FlowNudgeVariant::side << "hidden" << "toast" << Clip::bathLoop
                                     << Clips{Clip::entrance} << Clips{Clip::waveLoop};
        QTest::newRow("top drops in") << FlowNudgeVariant::top << "hidden" << "nudge" << Clip::bathLoop
                                      << Clips{Clip::dropFromTop} << Clips{Clip::listen1, Clip::listen2};
        QTest::newRow("peek enters") << FlowNudgeVariant::peek << "hidden" << "sessionEnded" << Clip::bathLoop
                                     << Clips{Clip::peekEnter} << Clips{Clip::peekWaveLoop};
        QTest::newRow("escalated catches fire") << FlowNudgeVariant::top << "nudge" << "escalated" << Clip::listen1
                                                << Clips{Clip::fireBegin} << Clips{Clip::fireLoop};
        QTest::newRow("break bathes") << FlowNudgeVariant::peek << "hidden" << "onBreak" << Clip::peekWaveLoop
                                      << Clips{Clip::bathBegin} << Clips{Clip::bathLoop};
        QTest::newRow("side back to waving") << FlowNudgeVariant::side << "escalated" << "toast" << Clip::fireLoop
                                             << Clips{Clip::waveLoop} << Clips{Clip::waveLoop};
        QTest::newRow("top keeps listening") << FlowNudgeVariant::top << "toast" << "nudge" << Clip::listen2
                                             << Clips{Clip::listen2} << Clips{Clip::listen2};
        QTest::newRow("top listens after fire") << FlowNudgeVariant::top << "escalated" << "toast" << Clip::fireLoop
                                                << Clips{Clip::listen1, Clip::listen2} << Clips{Clip::listen1, Clip::listen2};
        QTest::newRow("peek keeps waving") << FlowNudgeVariant::peek << "nudge" << "toast" << Clip::peekWaveLoop
                                           << Clips{Clip::peekWaveLoop} << Clips{Clip::peekWaveLoop};
        QTest::newRow("hidden changes nothing") << FlowNudgeVariant::side << "escalated" << "hidden" << Clip::fireLoop
                                                << Clips{Clip::fireLoop} << Clips{Clip::fireLoop};
    }
    void theCreatureTurnsToEachPresentation()
    {
        QFETCH(FlowNudgeVariant, variant);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(Clip, before);
        QFETCH(Clips, current);
        QFETCH(Clips, loop);
        OverlayFixture f(variant);
        f.mirror.agentNudge(QStringLiteral("Takes the placement"));
        QCOMPARE(f.mirror.overlayVariant(), variant);
        f.creature.play(before, before);
        f.model.updateCreature(presentation(from), presentation(to));
        QVERIFY(f.creature.currentClip() && current.contains(*f.creature.currentClip()));
        QVERIFY(f.creature.loopClip() && loop.contains(*f.creature.loopClip()));
    }

    void onlyAMoveOfMoreThanThreePixelsDrags()
    {
        OverlayFixture f;
        QSignalSpy began(&f.model, &FlowOverlayModel::dragBegan);
        QSignalSpy moved(&f.model, &FlowOverlayModel::dragMoved);
        QSignalSpy ended(&f.model, &FlowOverlayModel::dragEnded);
        f.model.pressHotspot({500, 500});
        QVERIFY(f.model.dragPressed());
        f.model.moveHotspot({503, 497});
        f.model.releaseHotspot();
        QCOMPARE(began.size(), 1);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(ended.size(), 0);
        QVERIFY(!f.model.dragPressed());

        f.model.pressHotspot({500, 500});
        f.model.moveHotspot({500, 496});
        // Once dragging, coming back near the start still drags.
        f.model.moveHotspot({501, 499});
        f.model.releaseHotspot();
        QCOMPARE(moved.size(), 2);
        QCOMPARE(moved.at(0).at(0).toPointF(), QPointF(0, -4));
        QCOMPARE(moved.at(1).at(0).toPointF(), QPointF(1, -1));
        QCOMPARE(ended.size(), 1);
        f.model.moveHotspot({600, 600}); // no button down
        QCOMPARE(moved.size(), 2);
    }

    void theDraggedPanelKeepsItsPlaceAndLeavesAfterItsClip()
    {
        OverlayFixture f;
        FlowOverlayController controller(f.mirror, f.agentSettings, f.model, f.creature);
        controller.start();
        f.mirror.agentNudge(QStringLiteral("Back to it"));
        QTRY_VERIFY(controller.window() && controller.window()->isVisible());
        QQuickWindow* window = controller.window();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen->availableGeometry();
        const QPoint home = FlowOverlayController::defaultOrigin(FlowNudgeVariant::side, available, screen->geometry(), window->size());
        QCOMPARE(window->position(), home);

        // A click is no drag and stores nothing.
        f.model.pressHotspot({600, 300});
        f.model.moveHotspot({602, 302});
        f.model.releaseHotspot();
        QCOMPARE(window->position(), home);
        QCOMPARE(f.agentSettings.positionOffset(FlowNudgeVariant::side), 0.0);

        // Dragged far up and sideways, the side panel only rises, to the top of the available area.
        f.model.pressHotspot({600, 300});
        f.model.moveHotspot({300, -2000});
        QCOMPARE(window->position(), QPoint(home.x(), available.y()));
        f.model.releaseHotspot();
        QCOMPARE(f.agentSettings.positionOffset(FlowNudgeVariant::side), double(home.y() - available.y()));
        QCOMPARE(f.agentSettings.positionOffset(FlowNudgeVariant::top), 0.0);

        // The next presentation puts it back where it was dropped.
        window->setPosition(home);
        f.mirror.agentNudge(QStringLiteral("Still here?"));
        QTRY_COMPARE(window->position(), QPoint(home.x(), available.y()));

        // Hidden: the fire goes out before the panel fades; a nudge meanwhile keeps it.
        f.creatureTimers.advance(2);
        f.mirror.dismissOverlay();
        QTRY_COMPARE(f.creature.currentClip(), std::optional(FlowCreatureClip::fireEnd));
        f.mirror.agentNudge(QStringLiteral("Once more"));
        f.creatureTimers.advance(12);
        QTest::qWait(400);
        QVERIFY(window->isVisible());
        QCOMPARE(window->opacity(), 1.0);

        f.mirror.dismissOverlay();
        QTRY_COMPARE(f.creature.currentClip(), std::optional(FlowCreatureClip::fireEnd));
        QTest::qWait(300);
        QVERIFY(window->isVisible());
        f.creatureTimers.advance(2);
        QTRY_VERIFY(!window->isVisible());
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
            f.settle();
            QCOMPARE(f.creature.currentClip(), FlowCreatureClip::waveLoop);
            qml.saveScreenshot(QStringLiteral("focus/overlay_nudge") + suffix);
            f.mirror.agentNudge(QStringLiteral("Seriously, close it now."));
            f.model.reveal();
            f.settle();
            QCOMPARE(f.creature.currentClip(), FlowCreatureClip::fireLoop);
            qml.saveScreenshot(QStringLiteral("focus/overlay_escalated") + suffix);
            f.takeABreak(299);
            f.settle();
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
            f.settle();
            qml.saveScreenshot(QStringLiteral("focus/overlay_top") + suffix);
            f.timers.advance(25 * 60);
            f.model.reveal();
            f.settle();
            QVERIFY(qml.findItem(QStringLiteral("flowEndPills"))->isVisible());
            qml.saveScreenshot(QStringLiteral("focus/overlay_ended") + suffix);
            QVERIFY_NO_QML_WARNINGS(qml);
        }
    }
};

QTEST_MAIN(TestFlowOverlayViews)
#include "tst_flow_overlay_views.moc"
