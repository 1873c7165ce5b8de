// The "Most used per category" treemap without a window: the squarified
// layout, the folding of small tiles into "Other", the tiles' type scales and
// presentations, the header's arrangement, the badge colours, the durations
// and where the hover card goes.

#include "Models/Weekly/SquarifiedTreemapLayout.h"
#include "Models/Weekly/WeeklyTreemapRules.h"

#include <QtTest>

namespace {

struct Item {
    QString id;
    double value = 0;
};

QList<QRectF> layout(const QList<double>& values, const QRectF& rect, double gap)
{
    QList<Item> items;
    for (int i = 0; i < values.size(); ++i)
        items.append({QString::number(i), values.at(i)});
    const auto placements = SquarifiedTreemapLayout::place<Item>(
        items, [](const Item& item) { return item.value; },
        [](const Item& a, const Item& b) { return a.value > b.value; }, rect, gap);
    QList<QRectF> frames;
    for (const auto& p : placements)
        frames.append(p.frame);
    return frames;
}

bool near(const QRectF& a, const QRectF& b)
{
    auto close = [](double x, double y) { return std::abs(x - y) < 0.001; };
    return close(a.x(), b.x()) && close(a.y(), b.y()) && close(a.width(), b.width()) && close(a.height(), b.height());
}

WeeklyTreemapApp app(const QString& id, double seconds, bool withChange = false)
{
    WeeklyTreemapApp a;
    a.id = id;
    a.name = id;
    a.duration = seconds;
    if (withChange)
        a.change = WeeklyTreemapChange::positive(5);
    return a;
}

} // namespace

class TestWeeklyTreemapRules : public QObject {
    Q_OBJECT

private slots:
    void squarifiedFrames_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("gap");
        QTest::addColumn<QList<QRectF>>("frames");
        QTest::newRow("one item, inset by half the gap")
            << QList<double>{5} << QRectF(0, 0, 300, 200) << 4.0 << QList<QRectF>{{2, 2, 296, 196}};
        QTest::newRow("two equal, wide: a row of one")
            << QList<double>{1, 1} << QRectF(0, 0, 200, 100) << 4.0
            << QList<QRectF>{{2, 2, 96, 96}, {102, 2, 96, 96}};
        QTest::newRow("two equal, square: the tie joins the row")
            << QList<double>{1, 1} << QRectF(0, 0, 100, 100) << 0.0
            << QList<QRectF>{{0, 0, 100, 50}, {0, 50, 100, 50}};
        QTest::newRow("3 and 1") << QList<double>{3, 1} << QRectF(0, 0, 100, 100) << 0.0
                                 << QList<QRectF>{{0, 0, 75, 100}, {75, 0, 25, 100}};
        QTest::newRow("the classic seven")
            << QList<double>{6, 6, 4, 3, 2, 2, 1} << QRectF(0, 0, 6, 4) << 0.0
            << QList<QRectF>{{0, 0, 3, 2},           {0, 2, 3, 2},           {3, 0, 12.0 / 7, 7.0 / 3},
                             {33.0 / 7, 0, 9.0 / 7, 7.0 / 3}, {3, 7.0 / 3, 1.2, 5.0 / 3}, {4.2, 7.0 / 3, 1.2, 5.0 / 3},
                             {5.4, 7.0 / 3, 0.6, 5.0 / 3}};
        QTest::newRow("60 30 10 with a gap")
            << QList<double>{60, 30, 10} << QRectF(0, 0, 300, 200) << 4.0
            << QList<QRectF>{{2, 2, 176, 196}, {182, 2, 116, 146}, {182, 152, 116, 46}};
        QTest::newRow("sorted whatever the input order")
            << QList<double>{1, 3} << QRectF(0, 0, 100, 100) << 0.0 << QList<QRectF>{{0, 0, 75, 100}, {75, 0, 25, 100}};
        QTest::newRow("a gap wider than a frame drops it")
            << QList<double>{98, 2} << QRectF(0, 0, 100, 10) << 4.0 << QList<QRectF>{{2, 2, 94, 6}};
        QTest::newRow("empty") << QList<double>{} << QRectF(0, 0, 10, 10) << 0.0 << QList<QRectF>{};
        QTest::newRow("no positive value") << QList<double>{0, -2} << QRectF(0, 0, 10, 10) << 0.0 << QList<QRectF>{};
        QTest::newRow("flat rectangle") << QList<double>{1} << QRectF(0, 0, 10, 0) << 0.0 << QList<QRectF>{};
    }
    void squarifiedFrames()
    {
        QFETCH(QList<double>, values);
        QFETCH(QRectF, rect);
        QFETCH(double, gap);
        QFETCH(QList<QRectF>, frames);
        const QList<QRectF> got = layout(values, rect, gap);
        QCOMPARE(got.size(), frames.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(near(got.at(i), frames.at(i)), qPrintable(QStringLiteral("frame %1: %2,%3 %4x%5")
                                                                    .arg(i)
                                                                    .arg(got.at(i).x())
                                                                    .arg(got.at(i).y())
                                                                    .arg(got.at(i).width())
                                                                    .arg(got.at(i).height())));
    }

    // Areas add up and nothing overlaps, for many weights.
    void framesFillWithoutOverlap()
    {
        const QList<double> values{420, 300, 299, 120, 90, 60, 33, 20, 9, 4, 1, 1};
        const QRectF rect(0, 0, 797, 400);
        const QList<QRectF> frames = layout(values, rect, 0);
        QCOMPARE(frames.size(), values.size());
        double sum = 0, total = 0;
        for (double v : values)
            total += v;
        for (int i = 0; i < frames.size(); ++i) {
            sum += SquarifiedTreemapLayout::area(frames.at(i));
            QVERIFY(rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(frames.at(i)));
            QVERIFY(std::abs(SquarifiedTreemapLayout::area(frames.at(i)) - values.at(i) / total * 797 * 400) < 1e-6);
            for (int j = i + 1; j < frames.size(); ++j) {
                const QRectF overlap = frames.at(i).intersected(frames.at(j));
                QVERIFY(overlap.width() < 1e-6 || overlap.height() < 1e-6);
            }
        }
        QVERIFY(std::abs(sum - 797 * 400) < 1e-3);
    }

    void smallTilesFoldIntoOther()
    {
        // In a 300 × 200 area the three small apps fall under the limits and fold into one "Other".
        const QList<WeeklyTreemapApp> apps{app("a", 30000, true), app("b", 20000), app("c", 300), app("d", 200),
                                           app("e", 100)};
        const QList<WeeklyTreemapApp> shown = WeeklyTreemapRules::appsForDisplay(apps, QRectF(0, 0, 300, 200), 4);
        QStringList ids;
        for (const WeeklyTreemapApp& a : shown)
            ids.append(a.id);
        QCOMPARE(ids, (QStringList{"a", "b", "other"}));
        const WeeklyTreemapApp& other = shown.last();
        QVERIFY(other.isAggregate);
        QCOMPARE(other.name, QStringLiteral("Other"));
        QCOMPARE(other.duration, 600.0);
        QVERIFY(!other.change);
        QVERIFY(!WeeklyTreemapRules::hasFaviconSource(other));
    }

    // Two equal apps side by side: each tile is half the width and the whole
    // height, so one size at a time crosses its limit.
    void foldLimits_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("folds");
        QTest::newRow("area exactly 1600") << QRectF(0, 0, 100, 32) << false;
        QTest::newRow("area just under 1600") << QRectF(0, 0, 100, 31.9) << true;
        QTest::newRow("width exactly 44") << QRectF(0, 0, 88, 40) << false;
        QTest::newRow("width just under 44") << QRectF(0, 0, 87.8, 40) << true;
        QTest::newRow("height exactly 28") << QRectF(0, 0, 120, 28) << false;
        QTest::newRow("height just under 28") << QRectF(0, 0, 120, 27.9) << true;
    }
    void foldLimits()
    {
        QFETCH(QRectF, rect);
        QFETCH(bool, folds);
        const QList<QRectF> frames = layout({1, 1}, rect, 0);
        QCOMPARE(frames.size(), 2);
        for (const QRectF& frame : frames)
            QCOMPARE(frame.size(), QSizeF(rect.width() / 2, rect.height()));
        // Folding goes on while a real tile is too small: both end in "Other".
        const QList<WeeklyTreemapApp> shown = WeeklyTreemapRules::appsForDisplay({app("a", 600), app("b", 600)}, rect, 0);
        QCOMPARE(shown.size(), folds ? 1 : 2);
    }

    void foldingEdgeCases()
    {
        QVERIFY(WeeklyTreemapRules::appsForDisplay({}, QRectF(0, 0, 10, 10), 4).isEmpty());
        // A single app stays however small its rectangle.
        QCOMPARE(WeeklyTreemapRules::appsForDisplay({app("a", 5)}, QRectF(0, 0, 10, 10), 4).size(), 1);
        // Nothing fits: everything folds into one "Other", returned though it is too small.
        const QList<WeeklyTreemapApp> folded =
            WeeklyTreemapRules::appsForDisplay({app("a", 60), app("b", 50), app("c", 40)}, QRectF(0, 0, 30, 30), 4);
        QCOMPARE(folded.size(), 1);
        QVERIFY(folded.first().isAggregate);
        QCOMPARE(folded.first().duration, 150.0);
        // The second fold grows the existing "Other"; an "Other" heavier than real apps sorts first.
        QList<WeeklyTreemapApp> list{app("a", 100), app("b", 90), app("c", 80)};
        list = WeeklyTreemapRules::mergeSmallestLeafIntoOther(list);
        list = WeeklyTreemapRules::mergeSmallestLeafIntoOther(list);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.first().id, QStringLiteral("other"));
        QCOMPARE(list.first().duration, 170.0);
        QCOMPARE(list.last().id, QStringLiteral("a"));
    }

    void tileLooks_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("favicon");
        QTest::addColumn<int>("typography");
        QTest::addColumn<QString>("presentation");
        using T = WeeklyTreemapRules::Typography;
        QTest::newRow("160x110 large full") << QSizeF(160, 110) << false << false << int(T::large) << "full";
        QTest::newRow("159.5x110 medium") << QSizeF(159.5, 110) << false << false << int(T::medium) << "full";
        QTest::newRow("89.5x200 small") << QSizeF(89.5, 200) << false << false << int(T::small) << "compact";
        QTest::newRow("90x56 bare full") << QSizeF(90, 56) << false << false << int(T::medium) << "full";
        QTest::newRow("90x69 icon compact") << QSizeF(90, 69) << false << true << int(T::medium) << "compact";
        QTest::newRow("90x70 icon full") << QSizeF(90, 70) << false << true << int(T::medium) << "full";
        QTest::newRow("90x72 badge full") << QSizeF(90, 72) << true << false << int(T::medium) << "full";
        QTest::newRow("90x91 both compact") << QSizeF(90, 91) << true << true << int(T::medium) << "compact";
        QTest::newRow("90x92 both full") << QSizeF(90, 92) << true << true << int(T::medium) << "full";
        QTest::newRow("57x100 label only") << QSizeF(57, 100) << false << false << int(T::small) << "labelOnly";
        QTest::newRow("58x34 compact") << QSizeF(58, 34) << false << false << int(T::small) << "compact";
        QTest::newRow("58x33 label only") << QSizeF(58, 33) << false << false << int(T::small) << "labelOnly";
    }
    void tileLooks()
    {
        QFETCH(QSizeF, size);
        QFETCH(bool, change);
        QFETCH(bool, favicon);
        QFETCH(int, typography);
        QCOMPARE(int(WeeklyTreemapRules::typography(size)), typography);
        QTEST(WeeklyTreemapRules::presentationName(WeeklyTreemapRules::presentation(size, change, favicon)),
              "presentation");
    }

    void iconSizesHaveAFloor()
    {
        QCOMPARE(WeeklyTreemapRules::rowIconSize(20), 23.0);
        QCOMPARE(WeeklyTreemapRules::rowIconSize(13), 15.0);
        QCOMPARE(WeeklyTreemapRules::rowIconSize(14), 16.0);
        QCOMPARE(WeeklyTreemapRules::rowIconSize(10), 12.0); // small label-only: the floor
    }

    void headerArrangement()
    {
        QCOMPARE(WeeklyTreemapRules::headerArrangement(200, 80, 40), 0);
        QCOMPARE(WeeklyTreemapRules::headerArrangement(128, 80, 40), 0);
        QCOMPARE(WeeklyTreemapRules::headerArrangement(127, 80, 40), 1);
        QCOMPARE(WeeklyTreemapRules::headerArrangement(79, 80, 40), 2);
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << 59.0 << "0m";
        QTest::newRow("3599 s") << 3599.0 << "59m";
        QTest::newRow("3600 s") << 3600.0 << "1hr";
        QTest::newRow("3660 s") << 3660.0 << "1hr 1m";
        QTest::newRow("90000 s") << 90000.0 << "25hr";
    }
    void durations()
    {
        QFETCH(double, seconds);
        QTEST(WeeklyTreemapRules::durationString(seconds), "text");
    }

    void badgeColours()
    {
        using K = WeeklyTreemapChange::Kind;
        QCOMPARE(WeeklyTreemapRules::changeColor(K::positive, false), QColor("#089041"));
        QCOMPARE(WeeklyTreemapRules::changeColor(K::positive, true), QColor("#E0FBEE"));
        QCOMPARE(WeeklyTreemapRules::changeBadgeFill(K::negative, false), QColor("#FAE0D8"));
        QCOMPARE(WeeklyTreemapRules::changeBadgeFill(K::negative, true), QColor("#CA6D59"));
        QCOMPARE(WeeklyTreemapRules::changeColor(K::neutral, true), QColor("#8D8C8A"));
        QCOMPARE(WeeklyTreemapRules::changeBadgeFill(K::neutral, false).alpha(), 0);
    }

    void faviconSource()
    {
        WeeklyTreemapApp blank = app("zz-unknown-tool", 60);
        blank.faviconPrimaryHost = QStringLiteral("   ");
        QVERIFY(!WeeklyTreemapRules::hasFaviconSource(blank));
        blank.faviconSecondaryRaw = QStringLiteral("example.org");
        QVERIFY(WeeklyTreemapRules::hasFaviconSource(blank));
        blank.isPlaceholder = true;
        QVERIFY(!WeeklyTreemapRules::hasFaviconSource(blank));
    }

    void hoverCard_data()
    {
        QTest::addColumn<QRectF>("tile");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("origin");
        QTest::newRow("room above") << QRectF(300, 102, 100, 50) << QSizeF(797, 400) << QPointF(262, 0);
        QTest::newRow("too high: below") << QRectF(300, 101, 100, 50) << QSizeF(797, 400) << QPointF(262, 161);
        QTest::newRow("below, not past the bottom") << QRectF(300, 50, 100, 300) << QSizeF(797, 400)
                                                    << QPointF(262, 308);
        QTest::newRow("left edge") << QRectF(0, 200, 100, 50) << QSizeF(797, 400) << QPointF(0, 98);
        QTest::newRow("right edge") << QRectF(740, 200, 50, 50) << QSizeF(797, 400) << QPointF(621, 98);
        QTest::newRow("narrow area") << QRectF(0, 200, 100, 50) << QSizeF(150, 400) << QPointF(-26, 98);
        QTest::newRow("short area") << QRectF(0, 0, 100, 40) << QSizeF(797, 60) << QPointF(0, 0);
    }
    void hoverCard()
    {
        QFETCH(QRectF, tile);
        QFETCH(QSizeF, area);
        QTEST(WeeklyTreemapRules::hoverCardOrigin(tile, area), "origin");
    }

    void contentWidth()
    {
        QCOMPARE(WeeklyTreemapRules::contentWidth(877), 797.0);
        QCOMPARE(WeeklyTreemapRules::contentWidth(600), 797.0);
        QCOMPARE(WeeklyTreemapRules::contentWidth(1000), 920.0);
    }

    void previewSampleAsGiven()
    {
        const WeeklyTreemapSnapshot s = WeeklyTreemapRules::previewSample();
        QCOMPARE(s.categories.size(), 5);
        QCOMPARE(s.categories.at(4).id, QStringLiteral("general"));
        QCOMPARE(s.categories.at(4).name, QStringLiteral("Research"));
        QCOMPARE(s.categories.at(4).palette, WeeklyTreemapPalette::category(QStringLiteral("727272")));
        QCOMPARE(s.categories.at(0).apps.at(1).change->text, QStringLiteral("- 45m"));
    }
};

QTEST_GUILESS_MAIN(TestWeeklyTreemapRules)
#include "tst_weekly_treemap_rules.moc"
