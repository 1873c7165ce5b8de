// The day canvas and the week grid in the real QML engine over a real SQLite
// database seeded with a day of cards (two categories, a failed batch, an
// idle card): blocks at the heights of their times, the status card over the
// recording window, seven week columns, hover growth, muted categories.
// Screenshots in build/tests/screenshots/timeline/.

#include "Models/Timeline/TimelinePositioning.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Timeline/DayCanvasModel.h"
#include "Views/Timeline/WeekGridModel.h"
#include "helpers/QmlHarness.h"
#include "helpers/TimelineViewFixture.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

constexpr int kWait = 20000;

QDate today()
{
    return QDate::currentDate();
}

QDateTime todayAt(int h, int m = 0)
{
    return QDateTime(today(), QTime(h, m));
}

struct Expected {
    QString title;
    QDateTime start;
    QDateTime end;
};

// The acceptance day as TimelineSeed writes it, in drawing order.
QList<Expected> acceptanceBlocks()
{
    return {
        {QStringLiteral("Writing the quarterly report"), todayAt(9), todayAt(10, 30)},
        {QStringLiteral("Reading the news"), todayAt(10, 30), todayAt(11, 15)},
        {QStringLiteral("Processing failed"), todayAt(11, 15), todayAt(11, 45)},
        {QStringLiteral("Idle"), todayAt(12), todayAt(12, 45)},
        {QStringLiteral("Fixing the login bug"), todayAt(12, 45), todayAt(13, 30)},
    };
}

// The item of that name in the visual tree under `root` (delegates of
// repeaters are not QObject children of the view).
QQuickItem* childNamed(QQuickItem* root, const QString& name)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = childNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class TimelineViewsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        ThemeSingleton::instance().setDark(false);
        MotionSingleton::instance().setReduceMotion(false);
    }

    void dayCanvasDrawsTheSeededDay()
    {
        TimelineViewFixture fixture(todayAt(14));
        fixture.seed->acceptanceDay(today());
        fixture.install();

        QmlHarness qml;
        QQuickItem* canvas = qml.load(QmlHarness::viewUrl(QStringLiteral("Timeline/DayCanvas.qml")),
                                      {{QStringLiteral("selectedDate"), todayAt(12)}}, QSize(900, 1800));
        QVERIFY2(canvas, qPrintable(qml.warnings().join(u"\n"_qs)));
        auto* model = qobject_cast<DayCanvasModel*>(canvas->property("model").value<QObject*>());
        QVERIFY(model);
        QTRY_COMPARE_WITH_TIMEOUT(model->blocks()->count(), 5, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(model->revealed(), kWait);

        const QList<Expected> expected = acceptanceBlocks();
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(model->blocks()->get(i, QStringLiteral("title")).toString(), expected[i].title);
            const QString id = model->blocks()->get(i, QStringLiteral("blockId")).toString();
            QQuickItem* slot = childNamed(canvas, QStringLiteral("block-") + id);
            QVERIFY2(slot, qPrintable(id));
            QCOMPARE(slot->y(), DayCanvasGeometry::yPosition(expected[i].start, 168) + 1);
            QCOMPARE(slot->height(), DayCanvasGeometry::blockHeight(expected[i].start, expected[i].end, 168));
            QTRY_COMPARE_WITH_TIMEOUT(childNamed(slot, QStringLiteral("card"))->opacity(), 1.0, kWait);
        }
        // 09:00 for 90 minutes at 168 points an hour.
        QCOMPARE(model->blocks()->get(0, QStringLiteral("yPosition")).toDouble(), 841.0);
        QCOMPARE(model->blocks()->get(0, QStringLiteral("blockHeight")).toDouble(), 250.0);
        QVERIFY(model->blocks()->get(2, QStringLiteral("isFailed")).toBool());

        // The status card covers the window 13:52:30 to 14:07:30.
        QQuickItem* status = childNamed(canvas, QStringLiteral("statusCard"));
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->y(), (9 * 60 + 52) * 2.8 + 1);
        QCOMPARE(status->height(), 15 * 2.8 - 2);
        QCOMPARE(status->property("mode").toString(), QStringLiteral("stopped"));

        // After the canvas's own scroll to now: show the morning.
        QObject* scroll = canvas->property("scrollView").value<QObject*>();
        QTRY_COMPARE_WITH_TIMEOUT(scroll->property("opacity").toDouble(), 1.0, kWait);
        QTest::qWait(300);
        scroll->setProperty("contentY", 4 * 168);
        QTest::qWait(50);
        qml.saveScreenshot(u"timeline/day_canvas"_qs);

        fixture.appState->setIsRecording(true);
        QTRY_COMPARE_WITH_TIMEOUT(status->property("mode").toString(), QStringLiteral("active"), kWait);
        canvas->setProperty("mutedCategoryKeys", QStringList{QStringLiteral("work")});
        QTRY_COMPARE_WITH_TIMEOUT(childNamed(canvas, QStringLiteral("block-") + model->blocks()->get(0, QStringLiteral("blockId")).toString())
                                      ->opacity(),
                                  0.25, kWait);
        QCOMPARE(childNamed(canvas, QStringLiteral("block-") + model->blocks()->get(1, QStringLiteral("blockId")).toString())->opacity(),
                 1.0);
        QTest::qWait(50);
        qml.saveScreenshot(u"timeline/day_canvas_recording_muted"_qs);

        // A click on a card selects it and tells the page.
        QSignalSpy selected(canvas, SIGNAL(activitySelected(QVariant)));
        QQuickItem* firstCard = childNamed(canvas, QStringLiteral("block-") + model->blocks()->get(1, QStringLiteral("blockId")).toString());
        qml.click(firstCard);
        QTRY_COMPARE_WITH_TIMEOUT(selected.size(), 1, kWait);
        QVERIFY(model->blocks()->get(1, QStringLiteral("selected")).toBool());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A failed card's retry status shows only where it fits whole under the
    // title: a short card keeps its title alone, never a line cut by its edge.
    void aShortFailedCardLeavesOutTheStatusItCannotHold_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("statusShown");
        QTest::newRow("12 minutes") << 34.0 << true << false;
        QTest::newRow("30 minutes") << 84.0 << false << true;
    }
    void aShortFailedCardLeavesOutTheStatusItCannotHold()
    {
        QFETCH(double, height);
        QFETCH(bool, compact);
        QFETCH(bool, statusShown);
        QmlHarness qml;
        QQuickItem* card = qml.load(QmlHarness::viewUrl(QStringLiteral("Timeline/CanvasActivityCard.qml")),
                                    {{QStringLiteral("displayTitle"), QStringLiteral("Processing failed")},
                                     {QStringLiteral("timeText"), QStringLiteral("2:30 PM - 2:42 PM")},
                                     {QStringLiteral("isFailed"), true},
                                     {QStringLiteral("compact"), compact},
                                     {QStringLiteral("contentVerticalPadding"), 0},
                                     {QStringLiteral("statusLine"), QStringLiteral("Status: Reprocessing - Step: 1/2 Transcribing…")}},
                                    QSize(420, int(height)));
        QVERIFY2(card, qPrintable(qml.warnings().join(u'\n')));
        auto* status = card->findChild<QQuickItem*>(QStringLiteral("failedCardStatusLine"));
        QVERIFY(status);
        QCOMPARE(status->isVisible(), statusShown);
        if (statusShown) {
            const QRectF line = status->mapRectToScene(QRectF(0, 0, status->width(), status->height()));
            QVERIFY2(line.bottom() <= height + 0.5, qPrintable(QString::number(line.bottom())));
        }
        QVERIFY(!qml.saveScreenshot(QStringLiteral("timeline/failed_card_%1").arg(int(height))).isEmpty());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void weekGridShowsSevenColumnsWithTodaysStatusCard()
    {
        TimelineViewFixture fixture(todayAt(14));
        fixture.seed->acceptanceDay(today());
        fixture.seed->card(todayAt(9).addDays(-1), todayAt(11).addDays(-1), QStringLiteral("Planning the sprint"), QStringLiteral("Work"),
                           QStringLiteral("linear.app"));
        fixture.seed->card(todayAt(8, 30), todayAt(8, 40), QStringLiteral("Answering a long thread about the release plan and the roadmap"),
                           QStringLiteral("Personal"));
        fixture.install();
        fixture.appState->setIsRecording(true);

        QmlHarness qml;
        QQuickItem* grid = qml.load(QmlHarness::viewUrl(QStringLiteral("Timeline/WeekGrid.qml")),
                                    {{QStringLiteral("selectedDate"), todayAt(12)}}, QSize(1248, 900));
        QVERIFY2(grid, qPrintable(qml.warnings().join(u"\n"_qs)));
        auto* model = qobject_cast<WeekGridModel*>(grid->property("model").value<QObject*>());
        QVERIFY(model);
        const int expectedCards = today().dayOfWeek() == 1 ? 6 : 7; // yesterday is last week on a Monday
        QTRY_COMPARE_WITH_TIMEOUT(model->blocks()->count(), expectedCards, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(model->revealed(), kWait);

        for (int column = 0; column < 7; ++column)
            QVERIFY(childNamed(grid, QStringLiteral("weekDay-%1").arg(column)));
        QCOMPARE(model->days().size(), 7);
        const int todayColumn = today().dayOfWeek() - 1;
        const double dayWidth = (1248 - 48) / 7.0;
        const QString firstToday = model->blocks()->get(expectedCards - 5, QStringLiteral("blockId")).toString();
        QCOMPARE(model->blocks()->get(expectedCards - 5, QStringLiteral("title")).toString(), QStringLiteral("Writing the quarterly report"));
        // Cards are built a few per frame, each in a slot that places it.
        QQuickItem* card = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((card = childNamed(grid, QStringLiteral("card-") + firstToday)), qPrintable(qml.warnings().join(u"\n"_qs)), kWait);
        const QRectF frame = card->mapRectToItem(childNamed(grid, QStringLiteral("cardsLayer")), card->boundingRect());
        QCOMPARE(frame.x(), dayWidth * todayColumn + 3);
        QCOMPARE(frame.y(), 300 * 1.85 + 1);
        QCOMPARE(frame.height(), 90 * 1.85 - 2);
        QCOMPARE(frame.width(), dayWidth - 8);

        QQuickItem* status = childNamed(grid, QStringLiteral("statusCard"));
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->x(), 48 + dayWidth * todayColumn + 3);
        QCOMPARE(status->y(), (9 * 60 + 52) * 1.85 + 1);
        QCOMPARE(status->property("mode").toString(), QStringLiteral("active"));

        QObject* scroll = grid->property("scrollView").value<QObject*>();
        QTRY_COMPARE_WITH_TIMEOUT(scroll->property("opacity").toDouble(), 1.0, kWait);
        scroll->setProperty("contentY", 4 * 111);
        QTest::qWait(300);
        qml.saveScreenshot(u"timeline/week_grid"_qs);
        // The same week in the dark appearance, on the dark panel.
        ThemeSingleton::instance().setDark(true);
        const QColor lightWindow = qml.window()->color();
        qml.window()->setColor(QColor(0x1E, 0x1F, 0x2B));
        QTest::qWait(100);
        qml.saveScreenshot(u"timeline/week_grid_dark"_qs);
        ThemeSingleton::instance().setDark(false);
        qml.window()->setColor(lightWindow);

        // Hovering a short card with a long title grows it to its whole title after the pause.
        const QString shortCard = model->blocks()->get(expectedCards - 6, QStringLiteral("blockId")).toString();
        QCOMPARE(model->blocks()->get(expectedCards - 6, QStringLiteral("durationMinutes")).toDouble(), 10.0);
        QQuickItem* hovered = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((hovered = childNamed(grid, QStringLiteral("card-") + shortCard)), kWait);
        const double before = hovered->height();
        qml.hover(hovered);
        QTRY_COMPARE_WITH_TIMEOUT(model->hoveredCardId(), shortCard, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(hovered->height() > before + 3, kWait);
        QTest::qWait(400);
        qml.saveScreenshot(u"timeline/week_grid_hover"_qs);
        qml.unhover();
        QTRY_VERIFY_WITH_TIMEOUT(model->hoveredCardId().isEmpty(), kWait);

        // A card scrolled just out of view still shows (it is within an hour
        // of the view); a card hours away is hidden, and shows again once back
        // in view. The morning card runs from 09:00 (556 px below the top
        // rule, 164.5 px tall) to 10:30.
        QQuickItem* morning = childNamed(grid, QStringLiteral("card-") + firstToday);
        const double inset = 8;
        const double lastTop = scroll->property("contentHeight").toDouble() - scroll->property("height").toDouble();
        const struct {
            const char* where;
            double contentY;
            bool shown;
        } places[] = {
            {"in view", 4 * 111, true},
            {"its bottom 100 px above the view", 556 + 164.5 + 100 + inset, true},
            {"the evening, hours below it", lastTop, false},
            {"back in view", 5 * 111, true},
        };
        for (const auto& place : places) {
            scroll->setProperty("contentY", place.contentY);
            QVERIFY2(morning->isVisible() == place.shown, place.where);
        }
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void spinnerAnimatesOnlyInTheActiveWindowWhileMotionIsAllowed()
    {
        QmlHarness qml;
        QQuickItem* spinner = qml.load(QmlHarness::viewUrl(QStringLiteral("Timeline/ThinkingSpinner.qml")),
                                       {{QStringLiteral("visualScale"), 4.0}}, QSize(140, 140));
        QVERIFY2(spinner, qPrintable(qml.warnings().join(u"\n"_qs)));
        spinner->setPosition(QPointF(18, 18));
        QCOMPARE(spinner->implicitWidth(), 26 * 4.0); // the status cards' configuration
        spinner->setSize(QSizeF(104, 104));
        MotionSingleton::instance().setReduceMotion(true);
        QVERIFY(!spinner->property("animating").toBool());
        QCOMPARE(spinner->property("frame").toInt(), -1); // the still frame
        QTest::qWait(50);
        qml.saveScreenshot(u"timeline/spinner_still"_qs);
        MotionSingleton::instance().setReduceMotion(false);
        if (spinner->property("animating").toBool()) {
            const int first = spinner->property("frame").toInt();
            QTRY_VERIFY_WITH_TIMEOUT(spinner->property("frame").toInt() != first, kWait);
            // Another window of the program active (the tray's popover, the
            // focus overlay): this one is in the background and keeps still.
            QQuickWindow other;
            other.resize(50, 50);
            other.show();
            other.requestActivate();
            QTRY_VERIFY_WITH_TIMEOUT(!spinner->property("animating").toBool(), kWait);
            QCOMPARE(spinner->property("frame").toInt(), -1);
            qml.window()->requestActivate();
            QTRY_VERIFY_WITH_TIMEOUT(spinner->property("animating").toBool(), kWait);
        }
        spinner->setVisible(false);
        QVERIFY(!spinner->property("animating").toBool());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A running spinner shows pictures drawn once, a few a second: the
    // window is redrawn that often, not at the display's rate.
    void spinnerRedrawsTheWindowAFewTimesASecond()
    {
        QmlHarness qml;
        QQuickItem* spinner = qml.load(QmlHarness::viewUrl(QStringLiteral("Timeline/ThinkingSpinner.qml")),
                                       {{QStringLiteral("visualScale"), 0.5}}, QSize(60, 60));
        QVERIFY2(spinner, qPrintable(qml.warnings().join(u"\n"_qs)));
        if (!spinner->property("animating").toBool())
            QSKIP("The window is not active on this platform: the spinner shows its still frame");
        QTRY_VERIFY_WITH_TIMEOUT(spinner->property("frame").toInt() >= 0, kWait);
        QSignalSpy frames(qml.window(), &QQuickWindow::afterRendering);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(2000);
        const double seconds = clock.elapsed() / 1000.0;
        QVERIFY2(frames.size() <= 12 * seconds + 2, qPrintable(QStringLiteral("%1 frames in %2 s").arg(frames.size()).arg(seconds)));
        // And what it shows moves on.
        QSet<QByteArray> pictures;
        const auto look = [&] {
            const QImage picture = qml.grab();
            pictures.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
            return pictures.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(look() >= 3, kWait);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void darkAppearance()
    {
        TimelineViewFixture fixture(todayAt(14));
        fixture.seed->acceptanceDay(today());
        fixture.install();
        fixture.pauseManager.pauseIndefinitely();
        ThemeSingleton::instance().setDark(true);

        QmlHarness qml;
        QQuickItem* canvas = qml.load(QmlHarness::viewUrl(QStringLiteral("Timeline/DayCanvas.qml")),
                                      {{QStringLiteral("selectedDate"), todayAt(12)}}, QSize(700, 900));
        QVERIFY2(canvas, qPrintable(qml.warnings().join(u"\n"_qs)));
        qml.window()->setColor(QColor(0x1E, 0x1F, 0x2B));
        auto* model = qobject_cast<DayCanvasModel*>(canvas->property("model").value<QObject*>());
        QTRY_COMPARE_WITH_TIMEOUT(model->blocks()->count(), 5, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(model->revealed(), kWait);
        QCOMPARE(model->recordingMode(), QStringLiteral("paused"));
        canvas->property("scrollView").value<QObject*>()->setProperty("contentY", 7 * 168);
        QTest::qWait(500);
        qml.saveScreenshot(u"timeline/day_canvas_dark_paused"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(TimelineViewsTest)
#include "tst_timeline_views.moc"
