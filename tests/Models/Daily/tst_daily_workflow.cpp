#include "Models/Daily/DailyWorkflow.h"

#include <QTest>

using namespace DailyWorkflow;

namespace {

TimelineCategory category(const QString& name, const QString& colour, int order, bool idle = false)
{
    TimelineCategory c;
    c.name = name;
    c.colorHex = colour;
    c.order = order;
    c.isIdle = idle;
    return c;
}

TimelineCard card(const QString& start, const QString& end, const QString& categoryName, const QString& title)
{
    TimelineCard c;
    c.startTimestamp = start;
    c.endTimestamp = end;
    c.category = categoryName;
    c.title = title;
    return c;
}

} // namespace

class DailyWorkflowTest : public QObject {
    Q_OBJECT

private slots:
    // The whole computation on one day of five cards.
    void workedExample()
    {
        const QList<TimelineCategory> categories{category("Work", "#4F80FF", 0), category("Personal", "#DE9DFC", 1),
                                                 category("Distraction", "#FF5950", 2), category("Idle", "#BFB6AE", 3, true),
                                                 category("System", "#000000", 4)};
        TimelineCard first = card("9:05 AM", "10:20 AM", "Work", "Spec review");
        Distraction chat;
        chat.startTime = "10:00 AM";
        chat.endTime = "10:03 AM";
        chat.title = "Chat";
        first.distractions = QList<Distraction>{chat};
        const QList<TimelineCard> cards{first, card("10:20 AM", "10:50 AM", "Distraction", "Video site"),
                                        card("11:00 AM", "11:30 AM", "work ", "Standup notes"),
                                        card("12:30 AM", "1:00 AM", "", "Late fix"), card("1:00 PM", "1:45 PM", "System", "x")};
        const DailyWorkflowComputationResult r = compute(cards, categories);
        QCOMPARE(r.window.startMinute, 540.0);
        QCOMPARE(r.window.endMinute, 1500.0);
        QCOMPARE(r.window.slotCount(), 64);
        QCOMPARE(r.window.hourTickHours().first(), 9);
        QCOMPARE(r.window.hourTickHours().last(), 25);
        QStringList ids, names;
        for (const auto& row : r.rows) {
            ids << row.id;
            names << row.name;
        }
        QCOMPARE(ids, QStringList({"work", "personal", "distraction", "idle", "uncategorized"}));
        QCOMPARE(names, QStringList({"work", "Personal", "Distraction", "Idle", "Uncategorized"}));
        QCOMPARE(r.rows.at(0).colorHex, QStringLiteral("4F80FF"));
        QCOMPARE(r.rows.at(4).colorHex, QStringLiteral("6AADFF"));
        QCOMPARE(r.rows.at(0).slotOccupancies.at(5), 5.0 / 15.0);
        QCOMPARE(r.rows.at(0).slotCardInfos.at(5)->title, QStringLiteral("Spec review"));
        QCOMPARE(r.rows.at(0).slotCardInfos.at(5)->durationMinutes, 75.0);
        QCOMPARE(r.rows.at(2).slotOccupancies.at(5), 10.0 / 15.0);
        QCOMPARE(r.totals.size(), 3);
        QCOMPARE(r.totals.at(0).minutes, 105.0);
        QCOMPARE(r.stats.at(0).value, QStringLiteral("3 times"));
        QCOMPARE(r.stats.at(1).value, QStringLiteral("1 times"));
        QCOMPARE(r.stats.at(2).value, QStringLiteral("2h 45m"));
        QCOMPARE(r.stats.at(3).value, QStringLiteral("0m"));
        QCOMPARE(r.stats.at(4).value, QStringLiteral("13h 10m"));
        QCOMPARE(r.distractionMarkers.size(), 2);
        QCOMPARE(r.distractionMarkers.at(0), (DailyWorkflowDistractionMarker{"distraction-merged-0", "Chat", 600, 603}));
        QCOMPARE(r.distractionMarkers.at(1), (DailyWorkflowDistractionMarker{"distraction-merged-1", "Video site", 620, 650}));
    }

    void minutesAndWindows_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<double>("windowStart");
        QTest::addColumn<int>("slotCount");
        QTest::newRow("after midnight") << "3:30 AM" << "4:30 AM" << 1620.0 << 48;
        QTest::newRow("from four") << "4:00 AM" << "5:00 AM" << 240.0 << 48;
        QTest::newRow("equal ends: a whole day") << "9:00 AM" << "9:00 AM" << 540.0 << 96;
        QTest::newRow("morning only") << "9:05 AM" << "10:20 AM" << 540.0 << 48;
    }
    void minutesAndWindows()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(double, windowStart);
        QFETCH(int, slotCount);
        const auto r = compute({card(start, end, "Work", "t")}, {});
        QCOMPARE(r.window.startMinute, windowStart);
        QCOMPARE(r.window.slotCount(), slotCount);
    }

    void markersMergeWithinTwoMinutes()
    {
        const QList<TimelineCategory> categories{category("Distraction", "#FF5950", 0)};
        const auto merged = compute({card("10:00 AM", "10:03 AM", "Distraction", "A"), card("10:05 AM", "10:10 AM", "Distraction", "B")},
                                    categories);
        QCOMPARE(merged.distractionMarkers.size(), 1);
        QCOMPARE(merged.distractionMarkers.first().title, QStringLiteral("A, B"));
        const auto apart = compute({card("10:00 AM", "10:03 AM", "Distraction", "A"), card("10:06 AM", "10:10 AM", "Distraction", "B")},
                                   categories);
        QCOMPARE(apart.distractionMarkers.size(), 2);
        const auto single = compute({card("10:00 AM", "10:03 AM", "Distraction", "A")}, categories);
        QCOMPARE(single.distractionMarkers.first().id, QStringLiteral("distraction-macro-0"));
        QVERIFY(!compute({}, {category("Distractions", "#FF5950", 0)}).hasDistractionCategory);
    }

    void helpers()
    {
        QCOMPARE(fallbackColorHex("work"), QStringLiteral("B984FF"));
        QCOMPARE(fallbackColorHex("uncategorized"), QStringLiteral("6AADFF"));
        QCOMPARE(fallbackColorHex("a"), QStringLiteral("FF5950"));
        QCOMPARE(fallbackColorHex("distraction"), QStringLiteral("A0AEC0"));
        QCOMPARE(fallbackColorHex(""), QStringLiteral("6AADFF"));
        QCOMPARE(anchoredMinute(10, 1410, 1470), 1450.0);
        QCOMPARE(*normalizedMiniDistractionRange(630, 610, 600, 660), (std::pair<double, double>{630, 631}));
        QCOMPARE(*normalizedMiniDistractionRange(540, 545, 600, 660), (std::pair<double, double>{600, 601}));
        QCOMPARE(*normalizedMiniDistractionRange(690, 700, 600, 660), (std::pair<double, double>{659, 660}));
        QCOMPARE(DailyWorkflowGridRow::placeholderRows(0).first().slotOccupancies.size(), 1);
        QCOMPARE((DailyWorkflowTimelineWindow{600, 600}.hourTickHours()), (QList<int>{9, 17}));
    }

    void overlappingCardsCapAtAFullCell()
    {
        const auto r = compute({card("9:00 AM", "10:00 AM", "Work", "first"), card("9:30 AM", "10:30 AM", "Work", "second")}, {});
        QCOMPARE(r.rows.first().slotOccupancies.at(2), 1.0);
        QCOMPARE(r.rows.first().slotCardInfos.at(2)->title, QStringLiteral("first"));
    }
};

QTEST_GUILESS_MAIN(DailyWorkflowTest)
#include "tst_daily_workflow.moc"
