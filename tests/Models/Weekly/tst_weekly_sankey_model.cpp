// The weekly Sankey layout without a window: formats, column geometry, the
// sample datasets, ribbon hit testing and the highlight rules.

#include "Models/Weekly/WeeklySankeyModel.h"

#include <QtTest>

using namespace WeeklySankeyModelFactory;

namespace {

WeeklySankeyBandInput band(const QString& id, qint64 minutes)
{
    return {id, id, minutes, QStringLiteral("112233"), WeeklySankeyIcon()};
}

// Labels of one column never overlap.
void verifyLabelsApart(const QList<WeeklySankeyNode>& nodes, double labelHeight)
{
    QList<double> tops;
    for (const WeeklySankeyNode& node : nodes)
        tops.append(node.label.y);
    std::sort(tops.begin(), tops.end());
    for (qsizetype i = 1; i < tops.size(); ++i)
        QVERIFY2(tops.at(i) >= tops.at(i - 1) + labelHeight, qPrintable(QStringLiteral("label %1").arg(i)));
}

} // namespace

class TestWeeklySankeyModel : public QObject {
    Q_OBJECT

private slots:
    void formats_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("percent");
        QTest::newRow("0 of 100") << qint64(0) << qint64(100) << "0min" << "1%";
        QTest::newRow("59") << qint64(59) << qint64(1000) << "59min" << "6%";
        QTest::newRow("60") << qint64(60) << qint64(1000) << "1hr 0min" << "6%";
        QTest::newRow("61") << qint64(61) << qint64(1000) << "1hr 1min" << "6%";
        QTest::newRow("1 of 8 rounds away from zero") << qint64(1) << qint64(8) << "1min" << "13%";
        QTest::newRow("5 of 1000") << qint64(5) << qint64(1000) << "5min" << "1%";
        QTest::newRow("25 of 1000") << qint64(25) << qint64(1000) << "25min" << "3%";
        QTest::newRow("200 of 100") << qint64(200) << qint64(100) << "3hr 20min" << "200%";
        QTest::newRow("7 of 0") << qint64(7) << qint64(0) << "7min" << "0%";
        QTest::newRow("negative") << qint64(-5) << qint64(100) << "0min" << "1%";
    }
    void formats()
    {
        QFETCH(qint64, minutes);
        QFETCH(qint64, total);
        QFETCH(QString, duration);
        QFETCH(QString, percent);
        QCOMPARE(formatDuration(minutes), duration);
        QCOMPARE(formatPercent(minutes, total), percent);
    }

    void icons()
    {
        WeeklySankeySnapshotApp twitter{QStringLiteral("X"), QStringLiteral("Twitter / X"), 10, QStringLiteral("111111")};
        QCOMPARE(icon(twitter).kind, WeeklySankeyIcon::Kind::asset);
        QCOMPARE(icon(twitter).assetName, QStringLiteral("XFavicon"));
        WeeklySankeySnapshotApp other{QStringLiteral("other"), QStringLiteral("Other"), 10, QStringLiteral("D9D9D9"),
                                      QStringLiteral("example.com")};
        QCOMPARE(icon(other).kind, WeeklySankeyIcon::Kind::monogram);
        QCOMPARE(icon(other).text, QStringLiteral("O"));
    }

    void columnGeometry()
    {
        const QList<WeeklySankeyBand> one = allocateBands({band("a", 100)}, WeeklySankeyColumnSpec::categories());
        QCOMPARE(one.first().bar, QRectF(760, 126, 12, 702));
        const QList<WeeklySankeyBand> two =
            allocateBands({band("a", 300), band("b", 100)}, WeeklySankeyColumnSpec::categories());
        QCOMPARE(two.at(0).bar.height(), 491.5);
        QCOMPARE(two.at(1).bar.y(), 637.5);
        QCOMPARE(two.at(1).bar.bottom(), 828.0);
        const QList<WeeklySankeyBand> zeros =
            allocateBands({band("a", 0), band("b", 0), band("c", 0)}, WeeklySankeyColumnSpec::apps());
        QCOMPARE(zeros.at(2).bar.height(), 278.0);
        QList<WeeklySankeyBandInput> forty;
        for (int i = 0; i < 40; ++i)
            forty.append(band(QString::number(i), 10));
        QCOMPARE(allocateBands(forty, WeeklySankeyColumnSpec::apps()).last().bar.y(), 1926.0);

        const QList<WeeklySankeySegment> even = allocateStackSegments({{"a", {}, 0}, {"b", {}, 0}}, 10, 90);
        QCOMPARE(even.at(0).bottom, 55.0);
        QCOMPARE(even.at(1).bottom, 100.0);
        const QList<WeeklySankeySegment> weighted = allocateStackSegments({{"a", {}, 1}, {"b", {}, 0}, {"c", {}, 3}}, 0, 90);
        QCOMPARE(weighted.at(0).bottom - weighted.at(0).top, 22.5);
        QCOMPARE(weighted.at(1).bottom - weighted.at(1).top, 0.0);
        QCOMPARE(weighted.at(2).bottom - weighted.at(2).top, 67.5);
    }

    void timelineSample()
    {
        const WeeklySankeyModel model = timeline();
        QCOMPARE(model.categories.size(), 6);
        QCOMPARE(model.apps.size(), 12);
        QCOMPARE(model.flows.size(), 32);
        QCOMPARE(model.source.minutes, qint64(2101));
        QCOMPARE(model.source.metric, QStringLiteral("35hr 1min"));
        QCOMPARE(model.source.bar, QRectF(72, 273, 12, 433));
        QCOMPARE(model.source.label, (WeeklySankeyLabelFrame{105, 463.5, 220}));
        QCOMPARE(model.apps.last().id, QStringLiteral("other"));
        QHash<QString, qint64> appMinutes;
        for (const WeeklySankeyNode& app : model.apps)
            appMinutes.insert(app.id, app.minutes);
        QCOMPARE(appMinutes.value("codex"), qint64(449));
        QCOMPARE(appMinutes.value("x"), qint64(230));
        QCOMPARE(appMinutes.value("other"), qint64(96));
        // Source ribbons fill the source bar top to bottom in category order.
        QCOMPARE(model.flows.first().y0Top, 273.0);
        QCOMPARE(model.flows.at(5).y0Bottom, 706.0);
        QCOMPARE(model.flows.first().x0, 84.0);
        QCOMPARE(model.flows.first().x1, 760.0);
        verifyLabelsApart(model.categories, WeeklySankeyColumnSpec::categories().labelHeight);
        verifyLabelsApart(model.apps, WeeklySankeyColumnSpec::apps().labelHeight);

        const WeeklySankeyModel figma = figmaBaseline();
        QCOMPARE(figma.categories.size(), 6);
        QCOMPARE(figma.apps.size(), 8);
        QCOMPARE(figma.flows.size(), 20);
        QCOMPARE(figma.source.minutes, qint64(2080));
        verifyLabelsApart(figma.apps, WeeklySankeyColumnSpec::apps().labelHeight);

        QCOMPARE(random(2417), random(2417));
        QCOMPARE(random(2417).id, QStringLiteral("random-2417"));
        QCOMPARE(random(2417).categories.size(), 7);
    }

    void layoutRules()
    {
        const WeeklySankeyModel model = build(
            QStringLiteral("m"), QStringLiteral("Timeline data"), QStringLiteral("Week"), {band("work", 120)},
            {band("editor", 0), band("other", 0), band("notes", 20)},
            {{"l1", "work", "editor", 30}, {"l2", "work", "editor", 45}, {"l3", "work", "notes", 50}, {"l4", "work", "other", 0}});
        QHash<QString, WeeklySankeyNode> apps;
        for (const WeeklySankeyNode& app : model.apps)
            apps.insert(app.id, app);
        QCOMPARE(apps.value("editor").minutes, qint64(75));
        QCOMPARE(apps.value("editor").metric, QStringLiteral("1hr 15min"));
        QCOMPARE(apps.value("notes").minutes, qint64(20));
        QCOMPARE(model.apps.last().id, QStringLiteral("other"));
        QCOMPARE(model.flows.size(), 5);
        QCOMPARE(model.flows.last().opacity, 0.08); // a link of 0 minutes
        QCOMPARE(model.flows.at(3).opacity, 0.08 + 0.18); // the largest link
        QCOMPARE(model.flows.first().opacity, 0.14 + 0.08);

        const WeeklySankeyModel empty = snapshot(WeeklySankeySnapshot::empty(QStringLiteral("Oct 26-Nov 1")));
        QVERIFY(empty.categories.isEmpty() && empty.apps.isEmpty() && empty.flows.isEmpty());
        QCOMPARE(empty.source.metric, QStringLiteral("0min"));
        QCOMPARE(empty.source.percent, QStringLiteral("100%"));
        QCOMPARE(empty.source.name, QStringLiteral("Oct 26-Nov 1"));
    }

    void hitTesting()
    {
        const WeeklySankeyModel model = timeline();
        const QSizeF size(874, 466.5); // half the design canvas: 8 points are 16 design units
        const WeeklySankeyScale scale = WeeklySankeyScale::forSize(size);
        const WeeklySankeyFlow top = model.flows.first(); // source to the first category, topmost
        const QPointF edge = scale.point(top.x0 + 2, top.y0Top);
        QCOMPARE(sankeyFlowAt(model, size, edge + QPointF(0, -5))->id, top.id);
        QVERIFY(!sankeyFlowAt(model, size, edge + QPointF(0, -10)));
        QVERIFY(!sankeyFlowAt(model, size, scale.point(top.x0 - 4, top.y0Top + 2))); // left of the ribbon

        // Two ribbons stacked on one category bar: on their shared edge the later flow wins.
        const WeeklySankeyModel two = build(QStringLiteral("m"), QString(), QString(), {band("work", 100)},
                                            {band("a", 0), band("b", 0)}, {{"la", "work", "a", 50}, {"lb", "work", "b", 50}});
        const WeeklySankeyFlow la = two.flows.at(1), lb = two.flows.at(2);
        QCOMPARE(la.y0Bottom, lb.y0Top);
        QCOMPARE(sankeyFlowAt(two, size, scale.point(la.x0 + 2, la.y0Bottom))->id, lb.id);
        QCOMPARE(sankeyFlowAt(two, size, scale.point(la.x0 + 2, la.y0Bottom - 20))->id, la.id); // 10 points above lb
        QVERIFY(!sankeyFlowAt(WeeklySankeyModel(), size, edge));
    }

    void highlight()
    {
        const WeeklySankeyModel model = timeline();
        const QString category = model.categories.first().id;
        const std::optional<QString> active = category;
        QString fedApp, otherApp;
        for (const WeeklySankeyNode& app : model.apps) {
            bool fed = false;
            for (const WeeklySankeyFlow& flow : model.flows)
                fed = fed || (flow.from == category && flow.to == app.id);
            (fed ? fedApp : otherApp) = app.id;
        }
        QCOMPARE(sankeyNodeOpacity(model, category, active), 1.0);
        QCOMPARE(sankeyNodeOpacity(model, model.source.id, active), 1.0);
        QCOMPARE(sankeyNodeOpacity(model, fedApp, active), 1.0);
        QCOMPARE(sankeyNodeOpacity(model, otherApp, active), 0.25);
        QCOMPARE(sankeyNodeOpacity(model, model.categories.last().id, active), 0.25);
        QCOMPARE(sankeyNodeOpacity(model, otherApp, std::nullopt), 1.0);
        QCOMPARE(sankeyNodeOpacity(model, otherApp, model.source.id), 1.0);
        int related = 0;
        for (const WeeklySankeyFlow& flow : model.flows)
            related += sankeyFlowIsRelated(model, flow, active) ? 1 : 0;
        int expected = 1; // the source ribbon into the category
        for (const WeeklySankeyFlow& flow : model.flows)
            expected += flow.from == category ? 1 : 0;
        QCOMPARE(related, expected);

        QCOMPARE(sankeyRibbonTint(QStringLiteral("#333333")), QStringLiteral("CAC2BA"));
        WeeklySankeyFlow faint = model.flows.at(7);
        faint.opacity = 0.01;
        QCOMPARE(sankeyGradientStops(model, faint).last().opacity, 0.08 * 0.9);
    }
};

QTEST_GUILESS_MAIN(TestWeeklySankeyModel)
#include "tst_weekly_sankey_model.moc"
