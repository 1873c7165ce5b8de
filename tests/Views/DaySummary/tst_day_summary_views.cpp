#include "Views/DaySummary/DaySummaryModel.h"

#include "Core/Storage/StorageManager.h"
#include "Models/DaySummary/DaySummaryLayout.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/DaySummary/CategoryDonutRing.h"
#include "helpers/QmlHarness.h"
#include "helpers/StorageFixture.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtMath>

#include <cmath>

namespace {

TimelineCategory category(const QString& name, qint64 order, const QString& colour)
{
    TimelineCategory c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.colorHex = colour;
    c.order = order;
    return c;
}

// A day of 90 minutes of Work (10:00–11:30) and 30 of Distraction, shown in
// the panel over a real storage.
struct ShownDay {
    StorageFixture fixture;
    StorageManager& storage = fixture.open();
    ManualClock clock{double(QDateTime(QDate(2024, 5, 10), QTime(15, 0)).toSecsSinceEpoch())};
    TimelineCategory work = category("Work", 0, "#4F8EF7");
    TimelineCategory writing = category("Writing", 1, "#9B6BE8");
    TimelineCategory distraction = category("Distraction", 2, "#FF6B6B");
    std::unique_ptr<DaySummaryModel> model;

    // No load outlives the storage it reads.
    ~ShownDay()
    {
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    explicit ShownDay(bool withCards = true)
    {
        const QDate day(2024, 5, 10);
        if (withCards) {
            TimelineSeed seed(storage);
            seed.card(QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 30)), "Plan", "Work");
            seed.card(QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(12, 30)), "News", "Distraction");
        }
        DaySummaryModel::Dependencies deps;
        deps.storage = &storage;
        deps.settings = &fixture.settings;
        deps.clock = &clock;
        deps.observeTimelineNotifications = false;
        model = std::make_unique<DaySummaryModel>(deps);
        model->setSelectedDate(QDateTime(day, QTime(12, 0)));
        model->setCategories({work, writing, distraction});
    }

    QQuickItem* show(QmlHarness& qml)
    {
        // On the window's background and the right column's fill, as the timeline panel shows it.
        const QByteArray folder = QmlHarness::viewUrl("DaySummary/").toString().toUtf8();
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\nimport \"" + folder
                                            + "\"\nItem {\n    property var model\n    WindowBackground { anchors.fill: parent }\n"
                                              "    Rectangle { anchors.fill: parent; color: Theme.rightPanelFill }\n"
                                              "    DaySummaryView { anchors.fill: parent; model: parent.model }\n}\n",
                                        {{"model", QVariant::fromValue<QObject*>(model.get())}}, QSize(358, 1300));
        if (!model->hasCompletedInitialLoad()) {
            QSignalSpy loaded(model.get(), &DaySummaryModel::dataLoaded);
            loaded.wait(10000);
        }
        return root;
    }
};

QRectF frameIn(QQuickItem* item, QQuickItem* ancestor)
{
    return item->mapRectToItem(ancestor, QRectF(0, 0, item->width(), item->height()));
}

} // namespace

class TestDaySummaryViews : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void panelShowsTheDayInBothAppearances_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void panelShowsTheDayInBothAppearances()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        ShownDay day;
        QmlHarness qml;
        QQuickItem* root = day.show(qml);
        QVERIFY(root);
        QVERIFY(day.model->hasCompletedInitialLoad());
        QCOMPARE(qml.find("donutHours")->property("text").toString(), QStringLiteral("2 hours"));
        QCOMPARE(qml.find("donutMinutes")->property("text").toString(), QStringLiteral("0 minutes"));
        QCOMPARE(qml.find("reviewStatus")->property("text").toString(), QStringLiteral("No reviews yet."));
        QCOMPARE(qml.find("goalHeaderSlot")->height(), 213.0);

        // The 90-minute longest block stands from 94.05 to 182.07 of the axis.
        QQuickItem* bar = qml.find("longestFocusBar");
        QVERIFY(bar);
        const QRectF barFrame = frameIn(bar, qml.find("focusAxis"));
        QVERIFY(qAbs(barFrame.left() - 94.05) < 0.01);
        QVERIFY(qAbs(barFrame.right() - 182.07) < 0.01);
        QCOMPARE(barFrame.height(), 50.0);
        // 30 of 120 minutes distracted: a 68-point disc at (34, 63.132).
        QQuickItem* disc = qml.find("distractedShare");
        QCOMPARE(disc->width(), 68.0);
        QCOMPARE(disc->x(), 34.0);

        qml.saveScreenshot(dark ? "day_summary_panel_dark" : "day_summary_panel_light");
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The ring's picture, 3 : 1 in red and blue on a black track: the gap
    // between the sectors, the centre, the glow along the edges (or the
    // sheen), the shadow round the track.
    void donutRingPaintsItsLook_data()
    {
        QTest::addColumn<bool>("glowing");
        QTest::addColumn<bool>("dark");
        QTest::newRow("glowing, light") << true << false;
        QTest::newRow("glowing, dark") << true << true;
        QTest::newRow("plain, dark") << false << true;
    }
    void donutRingPaintsItsLook()
    {
        QFETCH(bool, glowing);
        QFETCH(bool, dark);
        using namespace DaySummaryLayout;
        const auto sectors = donutSectors({CategoryTimeData(std::nullopt, "a", "#FF0000", 3),
                                           CategoryTimeData(std::nullopt, "b", "#0000FF", 1)});
        CategoryDonutRingItem::Look look;
        const QList<QPainterPath> ring = donutRing(sectors, 201, 0);
        look.sectors = {{ring[0], QColor(255, 0, 0)}, {ring[1], QColor(0, 0, 255)}};
        look.shrunk = donutRing(sectors, 201, 4);
        look.size = 205;
        look.glowing = glowing;
        look.dark = dark;
        look.ringBackground = Qt::black;
        look.shadowColor = QColor(0, 0, 0, 120);
        look.centerFill = QColor(0x2B, 0x2D, 0x44);
        const QImage picture = CategoryDonutRingItem::draw(look, 2);
        QCOMPARE(picture.size(), QSize(2 * (205 + 2 * CategoryDonutRingItem::kMargin), 2 * (205 + 2 * CategoryDonutRingItem::kMargin)));
        const QPointF centre(CategoryDonutRingItem::kMargin + 102.5, CategoryDonutRingItem::kMargin + 102.5);
        const auto at = [&](double radius, double degrees) {
            const double a = qDegreesToRadians(degrees);
            return picture.pixelColor((2 * (centre + radius * QPointF(std::cos(a), std::sin(a)))).toPoint());
        };

        // The centre: a hole in the glowing dark look, else the fill.
        const QColor middle = picture.pixelColor((2 * centre).toPoint());
        if (glowing && dark)
            QCOMPARE(middle.alpha(), 0);
        else
            QCOMPARE(middle, look.centerFill);
        // Three points of track between the sectors (at nine o'clock): no
        // sector colour there.
        const QColor gap = at(87.9, 180);
        QVERIFY2(gap.red() < 60 && gap.blue() < 60 && qAbs(gap.red() - gap.blue()) < 4, qPrintable(gap.name()));
        QVERIFY(at(87.9, 183).blue() > 150);
        QVERIFY(at(87.9, 177).red() > 150);
        // Across the red sector (mid-way, at 45°): the middle of the ring and
        // a point one point inside its outer edge.
        const QColor inside = at(87.9, 45), edge = at(99.5, 45);
        if (glowing) {
            // The sector at 0.8 over the track, its edge lit in its own colour.
            QVERIFY2(qAbs(inside.red() - 204) <= 6 && inside.green() == 0, qPrintable(inside.name()));
            QVERIFY2(edge.red() >= inside.red() + 15 && edge.green() == 0, qPrintable(edge.name()));
        } else {
            // Opaque, under white fading out towards the outer edge.
            QVERIFY2(inside.red() == 255 && qAbs(inside.green() - 45) <= 5, qPrintable(inside.name()));
            QVERIFY2(edge.green() < 15, qPrintable(edge.name()));
        }
        // The track's shadow spreads past its edge (102.5).
        QVERIFY(at(104.5, 45).alpha() > 0);
        QCOMPARE(at(102.5 + CategoryDonutRingItem::kMargin - 0.5, 45).alpha(), 0);

        const QString name = QStringLiteral("day_summary_donut_%1_%2").arg(glowing ? "glowing" : "plain", dark ? "dark" : "light");
        CategoryDonutRingItem::draw(look, 4).save(TestPaths::screenshots("/") + name + QStringLiteral(".png"));
    }

    void focusEditorTogglesAChipAndStoresThePlan()
    {
        ShownDay day;
        QmlHarness qml;
        day.show(qml);
        qml.click(qml.find("editFocusCategories"));
        QTRY_VERIFY(day.model->isEditingFocusCategories());
        QQuickItem* chips = nullptr;
        QTRY_VERIFY((chips = qml.find("categoryChips")));
        QCOMPARE(chips->width(), 306.0); // 358 − 2 × 10 − 32
        QQuickItem* editor = qml.find("focusCategoryEditor");
        QCOMPARE(editor->x(), -18.0);
        QCOMPARE(editor->y(), 28.0);
        // The editor floats over the section's cards by design, solid: they
        // do not show through it.
        QCOMPARE(qml.find("categorySelectionFill")->property("color").value<QColor>().alphaF(), 1.0);
        qml.setChecksTextOverlaps(false);
        qml.saveScreenshot("day_summary_focus_editor");
        qml.setChecksTextOverlaps(true);

        // Work and Writing count as focus by default; Distraction joins them.
        QQuickItem* chip = qml.find("categoryChip:Distraction");
        QVERIFY(chip);
        QVERIFY(!chip->property("isSelected").toBool());
        qml.click(chip);
        QTRY_VERIFY(day.model->focusCategoryIDs().contains(day.distraction.id));
        // The chips are laid out anew from the new selection.
        QTRY_VERIFY(qml.find("categoryChip:Distraction")->property("isSelected").toBool());
        QVERIFY(day.model->isEditingFocusCategories()); // a chip leaves the editor open
        day.model->waitForPlanWrites();
        const auto stored = day.storage.fetchDayGoalPlan("2024-05-10");
        QVERIFY(stored);
        QCOMPARE(stored->focusCategories.last().name, QStringLiteral("Distraction"));

        qml.click(qml.find("categoryEditorDone"));
        QTRY_VERIFY(!day.model->isEditingFocusCategories());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The idle category unselected has a dashed border in the chip border
    // colour, selected a solid one; a long name wraps and the chip grows.
    void categoryPillBorderAndWrapping_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void categoryPillBorderAndWrapping()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(R"(
import QtQuick
import Ombrix.Components
import Ombrix.DaySummary
Rectangle {
    color: Theme.popoverFill
    Flow {
        x: 10; y: 10; width: 160; spacing: 4
        CategoryPill { objectName: "idle"; name: "Idle"; dashedBorder: true; maximumWidth: 160 }
        CategoryPill { objectName: "idleSelected"; name: "Idle"; isSelected: true; maximumWidth: 160 }
        CategoryPill { objectName: "short"; name: "Work"; maximumWidth: 160 }
        CategoryPill {
            objectName: "long"
            name: "Reading research papers about distributed systems and consensus"
            maximumWidth: 160
        }
    }
})", {}, QSize(180, 120));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto dashes = [&](const char* pill) {
            return qml.find(QLatin1String(pill))->findChild<QQuickItem*>(QStringLiteral("dashedBorder"));
        };
        QVERIFY(dashes("idle")->isVisible());
        QVERIFY(!dashes("idleSelected")->isVisible());
        QCOMPARE(qml.find("idle")->property("contentItem").value<QQuickItem*>()->property("border").value<QObject*>()
                     ->property("width").toReal(), 0.0);

        QQuickItem* shortPill = qml.find("short");
        QQuickItem* longPill = qml.find("long");
        QVERIFY(longPill->width() <= 160);
        QVERIFY2(longPill->height() > 2 * shortPill->height() - 8,
                 qPrintable(QString::number(longPill->height()) + u" vs "_qs + QString::number(shortPill->height())));
        QQuickItem* name = longPill->findChild<QQuickItem*>(QStringLiteral("categoryPillName"));
        QVERIFY(!name->property("truncated").toBool());
        qml.saveScreenshot(dark ? "category_pill_dark" : "category_pill_light");
        ThemeSingleton::instance().setDark(false);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void emptyDayShowsThePlaceholderRing()
    {
        ShownDay day(false);
        QmlHarness qml;
        day.show(qml);
        QTRY_VERIFY(!day.model->isLoading());
        QVERIFY(!qml.find("donutHours"));
        qml.saveScreenshot("day_summary_panel_empty");
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(TestDaySummaryViews)
#include "tst_day_summary_views.moc"
