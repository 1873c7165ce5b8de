// The Weekly page through the real QML engine over a real storage: the
// dashboard with its header, the banner of a thin week and the lock screen,
// in both appearances (switched live, without a reload).

#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "Views/Components/ThemeSingleton.h"
#include "Models/Weekly/WeeklyPageRules.h"
#include "Views/Weekly/WeeklyGraphicExporter.h"
#include "Views/Weekly/WeeklyPageModel.h"
#include "Views/Weekly/WeeklySankeyViewModel.h"
#include "Views/Weekly/WeeklySectionsViewModel.h"
#include "Models/Weekly/WeeklyWorkflowRules.h"
#include "helpers/QmlHarness.h"
#include "helpers/StorageFixture.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

namespace {

QDateTime local(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }

// The page with its models over a storage seeded by `seed`.
struct PageUnderTest {
    explicit PageUnderTest(const std::function<void(TimelineSeed&)>& seed)
    {
        TimelineSeed seeder(fixture.open());
        seed(seeder);
        loader = std::make_unique<WeeklyDashboardLoader>(fixture.storage(), [] { return QList<TimelineCategory>(); },
                                                         clock.now());
        sankey.setLoader(loader.get());
        sections.setLoader(loader.get());
        const WeeklyDashboardSnapshot sample = WeeklySectionsViewModel::previewSample();
        previewSections.setSnapshot(sample);
        preview.setSnapshot(sample.sankey);
        page = std::make_unique<WeeklyPageModel>(fixture.storage(), *loader, &fixture.settings, clock);
    }
    ~PageUnderTest()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    QQuickItem* load(QmlHarness& qml, QSize size = QSize(1020, 1000))
    {
        return qml.load(QmlHarness::viewUrl(QStringLiteral("Weekly/WeeklyPage.qml")),
                        {{QStringLiteral("page"), QVariant::fromValue<QObject*>(page.get())},
                         {QStringLiteral("sankey"), QVariant::fromValue<QObject*>(&sankey)},
                         {QStringLiteral("sections"), QVariant::fromValue<QObject*>(&sections)},
                         {QStringLiteral("previewSankey"), QVariant::fromValue<QObject*>(&preview)},
                         {QStringLiteral("previewSections"), QVariant::fromValue<QObject*>(&previewSections)}},
                        size);
    }

    StorageFixture fixture;
    ManualClock clock{double(local(10, 28, 14).toSecsSinceEpoch())};
    std::unique_ptr<WeeklyDashboardLoader> loader;
    WeeklySankeyViewModel sankey{&clock};
    WeeklySankeyViewModel preview{&clock};
    WeeklySectionsViewModel sections;
    WeeklySectionsViewModel previewSections;
    std::unique_ptr<WeeklyPageModel> page;
};

// A week of the workflow grid: five days of 36 quarter hours from 9:00, some filled.
WeeklyWorkflowSnapshot workflowSample()
{
    WeeklyWorkflowSnapshot w;
    w.title = QStringLiteral("Weekly workflow");
    w.startMinute = 540;
    w.endMinute = 1080;
    w.slotMinutes = 15;
    for (int hour = 9; hour <= 18; hour += 3)
        w.timeLabels.append({QString::number(hour), QString::number(hour > 12 ? hour - 12 : hour) + (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM")), double(hour * 60)});
    const QStringList days{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri")};
    for (int d = 0; d < days.size(); ++d) {
        WeeklyWorkflowRow row{days.at(d).toLower(), days.at(d), {}};
        for (int i = 0; i < 36; ++i) {
            WeeklyWorkflowCell cell{QString::number(i), std::nullopt, std::nullopt, 0, 0};
            if ((i + d) % 7 < 5) {
                const bool design = (i / 6 + d) % 2 == 0;
                cell.categoryName = design ? QStringLiteral("Design") : QStringLiteral("Research");
                cell.colorHex = design ? QStringLiteral("DE9DFC") : QStringLiteral("93BCFF");
                cell.minutes = 5 + (i * 7 + d) % 11;
                cell.occupancy = cell.minutes / 15.0;
            }
            row.cells.append(cell);
        }
        w.rows.append(row);
    }
    w.totals = {{QStringLiteral("design"), QStringLiteral("Design"), 750, QStringLiteral("12h 30m"), QStringLiteral("DE9DFC")},
                {QStringLiteral("research"), QStringLiteral("Research"), 610, QStringLiteral("10h 10m"), QStringLiteral("93BCFF")}};
    return w;
}

QString accessibleName(QQuickItem* item)
{
    QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
}

} // namespace

class TestWeeklyPageViews : public QObject {
    Q_OBJECT

private slots:
    void init() { ThemeSingleton::instance().setDark(false); }
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void dashboardAndBannerInBothAppearances()
    {
        PageUnderTest t([](TimelineSeed& seed) {
            seed.batches(120, local(9, 1, 9));
            seed.card(local(10, 26, 8), local(10, 26, 17), QStringLiteral("Design"), QStringLiteral("Work"), QStringLiteral("Figma"));
            seed.card(local(10, 27, 9), local(10, 27, 13), QStringLiteral("Review"), QStringLiteral("Work"), QStringLiteral("Slack"));
            seed.card(local(10, 27, 13), local(10, 27, 16), QStringLiteral("Reading"), QStringLiteral("Personal"), QStringLiteral("reddit.com"));
            seed.card(local(10, 20, 9), local(10, 20, 9, 45), QStringLiteral("Short"), QStringLiteral("Work"), QStringLiteral("Figma"));
        });
        QmlHarness qml;
        QQuickItem* root = t.load(qml);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(t.page->hasRecordedMinutes(), 10000);
        QCOMPARE(t.page->recordedMinutes(), qint64(960));
        QCOMPARE(t.page->contentWidth(), 1020 * 0.94);
        QQuickItem* title = qml.find(QStringLiteral("weeklyTitle"));
        QVERIFY(title);
        QCOMPARE(accessibleName(title), t.page->title());
        QCOMPARE(title->property("color").value<QColor>(), QColor(Qt::black));
        QVERIFY(qml.find(QStringLiteral("weeklyCards"))->isVisible());
        QVERIFY(!qml.find(QStringLiteral("weeklyDataRequirement")));
        QVERIFY(!qml.find(QStringLiteral("weeklyLockScreen")));
        qml.saveScreenshot(QStringLiteral("weekly_page_light"));

        // The appearance changes while the page is shown: recoloured, not reloaded.
        ThemeSingleton::instance().setDark(true);
        QTRY_COMPARE(title->property("color").value<QColor>(), QColor(Qt::white));
        QCOMPARE(t.page->recordedMinutes(), qint64(960));
        qml.saveScreenshot(QStringLiteral("weekly_page_dark"));

        // The week before holds 45 minutes: the banner in place of the cards.
        QQuickItem* previous = qml.find(QStringLiteral("Previous week"));
        QVERIFY(previous);
        qml.click(previous);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->hasRecordedMinutes(), 10000);
        QTRY_VERIFY(qml.find(QStringLiteral("weeklyDataRequirement")));
        QVERIFY(!qml.find(QStringLiteral("weeklyCards"))->isVisible());
        QCOMPARE(accessibleName(qml.find(QStringLiteral("bannerRemaining"))),
                 QStringLiteral("14h 15m more to unlock this week"));
        qml.saveScreenshot(QStringLiteral("weekly_banner_dark"));
        ThemeSingleton::instance().setDark(false);
        qml.saveScreenshot(QStringLiteral("weekly_banner_light"));
        QVERIFY(t.page->canNavigateForward());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Every section the page shows is built again from the data when it
    // changes: a load starting and ending must not count as a change, or the
    // page's first showing builds every section three times.
    void aLoadChangesTheSectionsOnlyWithItsData()
    {
        PageUnderTest t([](TimelineSeed& seed) {
            seed.card(local(10, 27, 9), local(10, 27, 13), QStringLiteral("Review"), QStringLiteral("Work"), QStringLiteral("Slack"));
        });
        QSignalSpy changed(&t.sections, &WeeklySectionsViewModel::changed);
        QSignalSpy loading(&t.sections, &WeeklySectionsViewModel::loadingChanged);
        const int revision = t.sections.revision();
        t.loader->load(WeeklyDateRange::containing(t.clock.now()));
        QVERIFY(t.sections.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!t.sections.isLoading(), 10000);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(t.sections.revision(), revision + 1);
        QCOMPARE(loading.count(), 2);
    }

    void lockScreenInBothAppearances()
    {
        PageUnderTest t([](TimelineSeed& seed) { seed.batches(119, local(9, 1, 9)); });
        QmlHarness qml;
        QVERIFY2(t.load(qml), qPrintable(qml.warnings().join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(qml.find(QStringLiteral("weeklyLockScreen")), 10000);
        QVERIFY(!qml.find(QStringLiteral("weeklyDashboard"))->isVisible());
        QCOMPARE(accessibleName(qml.find(QStringLiteral("weeklyAccessRecorded"))), QStringLiteral("29h 45m / 30h"));
        QQuickItem* button = qml.find(QStringLiteral("weeklyNotifyButton"));
        QCOMPARE(accessibleName(button), QStringLiteral("Notify me when ready"));
        QCOMPARE(qml.find(QStringLiteral("weeklyLockCard"))->scale(), 1.0);
        // The knob's centre on the end of the fill: 119 of 120 of 413.35 points.
        QVERIFY(qAbs(qml.find(QStringLiteral("weeklyAccessKnob"))->x() - 413.35 * 119 / 120) < 1e-6);
        // The preview's blurred picture, a little more saturated, stands in for its cards.
        QTRY_VERIFY_WITH_TIMEOUT(!qml.find(QStringLiteral("weeklyPreviewColumn"))->isVisible(), 10000);
        QCOMPARE(WeeklySectionsViewModel::previewSample().sankey, weeklyAccessPreviewSankey());
        QCOMPARE(t.preview.seedLabel(), QStringLiteral("Weekly preview"));
        QCOMPARE(qml.find<QObject>(QStringLiteral("weeklyPreviewBlur"))->property("saturation").toReal(), 1.04);
        qml.saveScreenshot(QStringLiteral("weekly_lock_light"));
        ThemeSingleton::instance().setDark(true);
        QTRY_VERIFY_WITH_TIMEOUT(!qml.find(QStringLiteral("weeklyPreviewColumn"))->isVisible(), 10000);
        qml.saveScreenshot(QStringLiteral("weekly_lock_dark"));

        // Without a notifier the request fails and offers to try again.
        qml.click(button);
        QCOMPARE(accessibleName(button), QStringLiteral("Try again"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Each section at 958 points with the lock screen's sample week, in both appearances.
    void sectionsAt958()
    {
        WeeklySectionsViewModel sample;
        WeeklyDashboardSnapshot snapshot = WeeklySectionsViewModel::previewSample();
        snapshot.workflow = workflowSample();
        sample.setSnapshot(snapshot);
        for (const bool dark : {false, true}) {
            ThemeSingleton::instance().setDark(dark);
            for (const auto& [file, height] : QList<std::pair<QString, int>>{{QStringLiteral("WeeklyDonutSection"), 300},
                                                                              {QStringLiteral("WeeklyContextChartsSection"), 300},
                                                                              {QStringLiteral("WeeklyHeatmapSection"), 238},
                                                                              {QStringLiteral("WeeklyOverviewSection"), 346},
                                                                              {QStringLiteral("WeeklyTreemapSection"), 549},
                                                                              {QStringLiteral("WeeklyWorkflowSection"), 208}}) {
                QmlHarness qml;
                QQuickItem* section = qml.load(QmlHarness::viewUrl(QStringLiteral("Weekly/") + file + QStringLiteral(".qml")),
                                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&sample)}},
                                               QSize(958, height));
                QVERIFY2(section, qPrintable(qml.warnings().join(u'\n')));
                // The cards are translucent over the page: a dark page behind them in the dark appearance.
                qml.window()->setColor(dark ? QColor(0x27, 0x2A, 0x3C) : QColor(0xFB, 0xFB, 0xFB));
                QVERIFY(qAbs(section->height() - section->implicitHeight()) < 1);
                qml.saveScreenshot(QStringLiteral("weekly_section_") + file.mid(6) + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
                QVERIFY_NO_QML_WARNINGS(qml);
            }
        }
        // The sample's figures as drawn.
        QCOMPARE(sample.donut().value(QStringLiteral("hoursLine")).toString(), QStringLiteral("42 hours"));
        QCOMPARE(sample.contextChart(958).value(QStringLiteral("yMax")).toDouble(), 30.0);
        QCOMPARE(sample.heatmap(false).value(QStringLiteral("gridWidth")).toDouble(), 755.0);
    }

    // The heat map's cells are one picture: each cell where the grid places
    // it, in its colour, and as wide as the axis under it.
    void heatmapCellsAreDrawnWhereTheGridPlacesThem()
    {
        WeeklySectionsViewModel sample;
        sample.setSnapshot(WeeklySectionsViewModel::previewSample());
        QmlHarness qml;
        QQuickItem* section = qml.load(QmlHarness::viewUrl(QStringLiteral("Weekly/WeeklyHeatmapSection.qml")),
                                       {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&sample)}}, QSize(958, 238));
        QVERIFY2(section, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* cells = qml.find(QStringLiteral("weeklyHeatmapCells"));
        QVERIFY(cells);
        const QVariantMap heatmap = sample.heatmap(false);
        QCOMPARE(cells->width(), heatmap.value(QStringLiteral("gridWidth")).toDouble());
        const QVariantList rows = heatmap.value(QStringLiteral("cellRows")).toList();
        QCOMPARE(cells->height(), rows.size() * 13.0 - 1);
        const QImage shown = qml.grab();
        const qreal dpr = shown.devicePixelRatio();
        int checked = 0;
        for (int r = 0; r < rows.size(); ++r) {
            const QVariantList colors = rows[r].toList();
            for (int c = 0; c < colors.size(); c += 5) {
                const QColor expected = colors[c].value<QColor>();
                if (expected.alpha() < 255) // an empty cell, tinted over the card
                    continue;
                const QPointF centre = cells->mapToScene(QPointF(c * 7 + 3, r * 13 + 6));
                const QColor seen = shown.pixelColor((centre * dpr).toPoint());
                QVERIFY2(qAbs(seen.red() - expected.red()) <= 2 && qAbs(seen.green() - expected.green()) <= 2
                             && qAbs(seen.blue() - expected.blue()) <= 2,
                         qPrintable(QStringLiteral("row %1 column %2: %3, drawn %4").arg(r).arg(c).arg(expected.name(), seen.name())));
                ++checked;
            }
        }
        QVERIFY(checked > 10);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The workflow grid is one picture with one tooltip: the pointer over a
    // cell names that cell after the delay, and between cells nothing.
    void workflowCellUnderThePointerShowsItsTooltip()
    {
        WeeklySectionsViewModel sample;
        WeeklyDashboardSnapshot snapshot = WeeklySectionsViewModel::previewSample();
        snapshot.workflow = workflowSample();
        sample.setSnapshot(snapshot);
        QmlHarness qml;
        QQuickItem* section = qml.load(QmlHarness::viewUrl(QStringLiteral("Weekly/WeeklyWorkflowSection.qml")),
                                       {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&sample)}}, QSize(958, 208));
        QVERIFY2(section, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* cells = qml.find(QStringLiteral("weeklyWorkflowCells"));
        QQuickItem* hovered = qml.find(QStringLiteral("weeklyWorkflowHoveredCell"));
        QVERIFY(cells && hovered);
        QCOMPARE(cells->height(), 5 * 13 + 4 * 2.0);
        // Between two cells, then inside the third cell of the second day.
        QCOMPARE(sample.workflowCellAt(13.5, 6).value(QStringLiteral("key")).toString(), QString());
        const QVariantMap cell = sample.workflowCellAt(2 * 15 + 6, 15 + 6);
        QCOMPARE(cell.value(QStringLiteral("key")).toString(), QStringLiteral("1-2"));
        const WeeklyWorkflowSnapshot& w = snapshot.workflow;
        QCOMPARE(cell.value(QStringLiteral("help")).toString(), WeeklyWorkflowRules::cellHelp(w, w.rows[1], w.rows[1].cells[2], 2));

        QTest::mouseMove(qml.window(), cells->mapToScene(QPointF(2 * 15 + 6, 15 + 6)).toPoint());
        QTRY_COMPARE(hovered->property("key").toString(), QStringLiteral("1-2"));
        QCOMPARE(hovered->mapToItem(cells, QPointF(0, 0)), QPointF(30, 15));
        // The attached tooltips share one tooltip, which the engine holds.
        const auto tooltip = [&]() -> QObject* {
            QList<QObject*> candidates = qml.window()->findChildren<QObject*>();
            candidates += qmlEngine(section)->findChildren<QObject*>();
            for (QObject* object : candidates)
                if (object->inherits("QQuickToolTip") && object->property("visible").toBool())
                    return object;
            return nullptr;
        };
        QTRY_VERIFY(tooltip());
        QCOMPARE(tooltip()->property("text").toString(), cell.value(QStringLiteral("help")).toString());
        // Another cell: its own text.
        QTest::mouseMove(qml.window(), cells->mapToScene(QPointF(5 * 15 + 6, 3 * 15 + 6)).toPoint());
        QTRY_COMPARE(hovered->property("key").toString(), QStringLiteral("3-5"));
        QTRY_VERIFY(tooltip() && tooltip()->property("text").toString()
                                     == WeeklyWorkflowRules::cellHelp(w, w.rows[3], w.rows[3].cells[5], 5));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The distribution card as the page's row gives it (461 points): the
    // legend's names stand whole ("Research" was cut to "Resear…" beside an
    // empty inset).
    void donutLegendNamesFitTheRowsCard()
    {
        WeeklySectionsViewModel sample;
        sample.setSnapshot(WeeklySectionsViewModel::previewSample());
        QmlHarness qml;
        QQuickItem* section = qml.load(QmlHarness::viewUrl(QStringLiteral("Weekly/WeeklyDonutSection.qml")),
                                       {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&sample)}}, QSize(461, 300));
        QVERIFY2(section, qPrintable(qml.warnings().join(u'\n')));
        const QVariantList items = sample.donut().value(QStringLiteral("items")).toList();
        QVERIFY(!items.isEmpty());
        for (const QVariant& item : items) {
            const QString id = item.toMap().value(QStringLiteral("id")).toString();
            QQuickItem* name = qml.find(QStringLiteral("weeklyDonutLegendName_") + id);
            QVERIFY2(name, qPrintable(id));
            QVERIFY2(!name->property("truncated").toBool(), qPrintable(id + u' ' + QString::number(name->width())));
        }
        qml.saveScreenshot(QStringLiteral("weekly_section_DonutSection_461"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The treemap's sample: the categories laid out, small tiles folded into
    // "Other", and a hover card only over tiles that do not show everything.
    void treemapTilesAndHoverCard()
    {
        WeeklySectionsViewModel sample;
        sample.setSnapshot(WeeklySectionsViewModel::previewSample());
        QmlHarness qml;
        QQuickItem* section = qml.load(QmlHarness::viewUrl(QStringLiteral("Weekly/WeeklyTreemapSection.qml")),
                                       {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&sample)}}, QSize(958, 549));
        QVERIFY2(section, qPrintable(qml.warnings().join(u'\n')));
        QCOMPARE(qml.find(QStringLiteral("weeklyTreemapContent"))->width(), 878.0);
        for (const QString& id : {QStringLiteral("design"), QStringLiteral("communication"), QStringLiteral("testing"),
                                  QStringLiteral("research"), QStringLiteral("general")})
            QVERIFY2(qml.find(QStringLiteral("weeklyTreemapCategory_") + id), qPrintable(id));
        // Figma's tile is large and shows everything: no hover card.
        QQuickItem* figma = qml.find(QStringLiteral("weeklyTreemapTile_figma"));
        QVERIFY(figma);
        QQuickItem* card = qml.find(QStringLiteral("weeklyTreemapHoverCard"));
        qml.hover(figma);
        QTest::qWait(200);
        QVERIFY(!card->isVisible());
        // ClickUp's 24 minutes beside Zoom's 18 hours fold into "Other", a small tile with a card.
        QVERIFY(!qml.find(QStringLiteral("weeklyTreemapTile_clickup")));
        QQuickItem* small = nullptr;
        for (const char* id : {"general-google", "expedia", "other", "claude", "google"})
            if (QQuickItem* tile = qml.find(QStringLiteral("weeklyTreemapTile_") + QLatin1String(id));
                tile && tile->property("tile").toMap().value(QStringLiteral("presentation")) != QLatin1String("full")) {
                small = tile;
                break;
            }
        QVERIFY2(small, "no tile smaller than the full presentation");
        qml.hover(small);
        QTRY_VERIFY(card->isVisible() && card->opacity() == 1.0);
        qml.setChecksTextOverlaps(false); // the card lies over the tiles by design
        qml.saveScreenshot(QStringLiteral("weekly_treemap_hover"));
        qml.unhover();
        QTRY_VERIFY(!card->isVisible());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The treemap's picture in the dark appearance: drawn afresh, light, at twice its 958 × 549 points.
    void treemapPictureIsLightAtTwiceItsSize()
    {
        ThemeSingleton::instance().setDark(true);
        WeeklySectionsViewModel sample;
        sample.setSnapshot(WeeklySectionsViewModel::previewSample());
        QmlHarness qml;
        const QByteArray text = "import QtQuick\nimport \"" + QmlHarness::viewUrl(QStringLiteral("Weekly")).toString().toUtf8()
            + "\"\nWeeklyExportFrame {\n"
              "  property var sample\n"
              "  width: 958; height: 549\n"
              "  pictureSize: Qt.size(958, 549)\n"
              "  pictureContent: Component { WeeklyTreemapSection { model: sample } }\n"
              "  WeeklyTreemapSection { anchors.fill: parent; model: sample }\n"
              "}\n";
        WeeklyGraphicExporter exporter({}); // draws the picture; saving is cancelled
        QQuickItem* frame = qml.loadText(text, {{QStringLiteral("sample"), QVariant::fromValue<QObject*>(&sample)},
                                                {QStringLiteral("exporter"), QVariant::fromValue<QObject*>(&exporter)}});
        QVERIFY2(frame, qPrintable(qml.warnings().join(u'\n')));
        QSignalSpy taken(frame, SIGNAL(pictureTaken()));
        QMetaObject::invokeMethod(frame, "exportPicture");
        QVERIFY(taken.wait(10000));
        const QImage image = frame->property("lastPicture").value<QImage>();
        QCOMPARE(image.size(), QSize(1916, 1098));
        // The card's border in the light colour (EBE6E3), not the dark one (4E4E4E).
        const QColor border = image.pixelColor(1, 600);
        QVERIFY2(border.lightness() > 200, qPrintable(border.name()));
        image.save(TestPaths::screenshots("/weekly_treemap_picture.png"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void lockCardScalesDownInASmallSpace()
    {
        PageUnderTest t([](TimelineSeed& seed) { seed.batches(3, local(9, 1, 9)); });
        QmlHarness qml;
        // In so small a space the card covers the preview's cards by design
        // before their blurred picture replaces them.
        QVERIFY2(t.load(qml, QSize(400, 300)), qPrintable(qml.warnings().join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(qml.find(QStringLiteral("weeklyLockCard")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!qml.find(QStringLiteral("weeklyPreviewColumn"))->isVisible(), 10000);
        QVERIFY(qAbs(qml.find(QStringLiteral("weeklyLockCard"))->scale() - 336.0 / 485) < 1e-9);
        QCOMPARE(accessibleName(qml.find(QStringLiteral("weeklyAccessRecorded"))), QStringLiteral("45m / 30h"));
        qml.saveScreenshot(QStringLiteral("weekly_lock_small"));
        // Only the by-design overlaps of the card and the preview may be reported.
        for (const QString& warning : qml.warnings())
            QVERIFY2(warning.startsWith(QStringLiteral("[QmlHarness] Text")), qPrintable(warning));
    }
};

QTEST_MAIN(TestWeeklyPageViews)
#include "tst_weekly_page_views.moc"
