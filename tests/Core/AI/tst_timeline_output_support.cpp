#include "Core/AI/AITestSupport.h"

#include "Core/AI/TimelineOutputSupport.h"

using namespace TimelineOutputSupport;
using Segment = SegmentMergeResponse::Segment;

namespace {
ActivityCardData card(const QString& start, const QString& end, const QString& title = QStringLiteral("T"))
{
    return {start, end, QStringLiteral("Work"), QString(), title, QString(), QString(), {}, {}};
}

LLMCategoryDescriptor category(const QString& name, bool idle = false, std::optional<QString> description = {})
{
    LLMCategoryDescriptor descriptor;
    descriptor.name = name;
    descriptor.isIdle = idle;
    descriptor.description = std::move(description);
    return descriptor;
}

// Ten-minute cards from 9:00 AM to 3:00 PM.
QList<ActivityCardData> tenMinuteCards()
{
    QList<ActivityCardData> cards;
    for (int minutes = 540; minutes < 900; minutes += 10)
        cards.append(card(minutesToTimeString(minutes), minutesToTimeString(minutes + 10)));
    return cards;
}
} // namespace

Q_DECLARE_METATYPE(QList<Segment>)

class TimelineOutputSupportTests : public QObject {
    Q_OBJECT

private slots:
    void conversions()
    {
        QCOMPARE(parseVideoTimestamp(QStringLiteral("00:00:07")), 7);
        QCOMPARE(parseVideoTimestamp(QStringLiteral("05:30")), 330);
        QCOMPARE(parseVideoTimestamp(QStringLiteral("1:02:03")), 3723);
        QCOMPARE(parseVideoTimestamp(QStringLiteral("-01:05")), -55);
        QCOMPARE(parseVideoTimestamp(QStringLiteral("7")), 0);
        QCOMPARE(parseVideoTimestamp(QStringLiteral("1:2:3:4")), 0);
        QCOMPARE(parseVideoTimestamp(QStringLiteral("12:30 PM")), 0);
        QCOMPARE(parseVideoTimestamp(QStringLiteral(" 1:30")), 0);

        QCOMPARE(formatSeconds(3723.5), QStringLiteral("01:02:04"));
        QCOMPARE(formatSeconds(90061), QStringLiteral("25:01:01"));
        QCOMPARE(formatSeconds(std::numeric_limits<double>::infinity()), QStringLiteral("00:00:00"));

        QCOMPARE(timeToMinutes(QStringLiteral("  2:15 PM ")), 855.0);
        QCOMPARE(timeToMinutes(QStringLiteral("9:30 am")), 570.0); // any letter case
        QCOMPARE(timeToMinutes(QStringLiteral("01:30")), 1.5);
        QCOMPARE(timeToMinutes(QStringLiteral("25:00 PM")), 0.0);

        QCOMPARE(minutesToTimeString(545), QStringLiteral("9:05 AM"));
        QCOMPARE(minutesToTimeString(1450), QStringLiteral("12:10 AM"));
        QCOMPARE(minutesToTimeString(750.9), QStringLiteral("12:30 PM"));

        // 1700000000 is 5:13:20 PM in New York.
        QCOMPARE(formatTimestampForPrompt(1'700'000'000), QStringLiteral("5:13 PM"));
    }

    void categoryNormalisation_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact, other case") << "  work " << "Work";
        QTest::newRow("idle word") << " idle " << "Away";
        QTest::newRow("idle time") << "IDLE Time" << "Away";
        QTest::newRow("unknown goes to the first") << "Gaming" << "Work";
        QTest::newRow("blank goes to the first") << "  " << "Work";
    }

    void categoryNormalisation()
    {
        QFETCH(QString, label);
        QFETCH(QString, expected);
        const QList<LLMCategoryDescriptor> descriptors = {category(QStringLiteral("Work")),
                                                          category(QStringLiteral("Away"), true)};
        QCOMPARE(normalizeCategory(label, descriptors), expected);
        QCOMPARE(normalizeCategory(QStringLiteral(" Gaming "), {}), QStringLiteral("Gaming"));
        QCOMPARE(normalizeCards({card("9:00 AM", "9:30 AM")}, descriptors).first().category, QStringLiteral("Work"));
    }

    void categoriesBlock()
    {
        const QList<LLMCategoryDescriptor> descriptors = {category(QStringLiteral("Work"), false, QStringLiteral(" Deep work ")),
                                                          category(QStringLiteral("Personal")),
                                                          category(QStringLiteral("Idle"), true)};
        QCOMPARE(categoriesSection(descriptors),
                 QStringLiteral("USER CATEGORIES (choose exactly one label):\n"
                                "1. \"Work\" \u2014 Deep work\n"
                                "2. \"Personal\"\n"
                                "3. \"Idle\" \u2014 Use when the user is idle for most of this period.\n"
                                "Only use \"Idle\" when the user is idle for more than half of the timeframe. "
                                "Otherwise pick the closest non-idle label.\n"
                                "Return the category exactly as written. Allowed values: [\"Work\", \"Personal\", \"Idle\"]."));
    }

    void rangesMergeWithinOneUnit()
    {
        QCOMPARE(mergeOverlappingRanges({{20, 30}, {0, 10}, {11, 15}, {16.5, 18}}),
                 (QList<AgentCLITimeRange>{{0, 15}, {16.5, 18}, {20, 30}}));
        QCOMPARE(mergeOverlappingRanges({}), QList<AgentCLITimeRange>{});
    }

    void segmentChecksThatPass_data()
    {
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<double>("duration");
        QTest::newRow("two-second gap") << QList<Segment>{{"00:00:00", "00:01:00", "a"}, {"00:01:02", "00:02:00", "b"}} << 0.0;
        QTest::newRow("late start without duration") << QList<Segment>{{"00:00:30", "00:01:00", "a"}} << 0.0;
        QTest::newRow("within bounds and tolerance") << QList<Segment>{{"00:01", "00:59", "a"}} << 60.0;
    }

    void segmentChecksThatPass()
    {
        QFETCH(QList<Segment>, segments);
        QFETCH(double, duration);
        QCOMPARE(validateSegments(segments, duration), std::nullopt);
    }

    void coverageChecks()
    {
        const QList<ActivityCardData> existing = {card("9:00 AM", "10:00 AM")};
        QVERIFY(validateTimeCoverage({}, {}).isValid);
        QVERIFY(validateTimeCoverage(existing, {card("9:00 AM", "9:30 AM"), card("9:36 AM", "10:00 AM")}).isValid);
        QVERIFY(!validateTimeCoverage(existing, {card("9:00 AM", "9:30 AM"), card("9:37 AM", "10:00 AM")}).isValid);
        QVERIFY(!validateTimeCoverage(existing, {}).isValid);
        // Across midnight: 1430 to 1460.
        QVERIFY(validateTimeCoverage({card("11:50 PM", "12:20 AM")}, {card("11:50 PM", "12:20 AM")}).isValid);
        // Cards given in any order, and many of them, are walked by their ends.
        QList<ActivityCardData> cards = tenMinuteCards();
        const QList<ActivityCardData> day = {card("9:00 AM", "3:00 PM")};
        QVERIFY(validateTimeCoverage(day, cards).isValid);
        std::reverse(cards.begin(), cards.end());
        QVERIFY(validateTimeCoverage(day, cards).isValid);
        cards.removeAt(10);
        const ValidationResult missing = validateTimeCoverage(day, cards);
        QVERIFY(!missing.isValid);
        QVERIFY(missing.error->startsWith(QStringLiteral("Missing coverage for time segments: 1:13 PM-1:20 PM (6 min)")));
    }

    void lengthChecks()
    {
        QVERIFY(validateTimeline({card("9:00 AM", "9:30 AM"), card("9:30 AM", "9:35 AM")}).isValid);
        QVERIFY(validateTimeline({card("11:50 PM", "12:10 AM"), card("x", "y")}).isValid); // across midnight
        QVERIFY(validateTimeline({card("00:00", "10:00"), card("x", "y")}).isValid);       // video timestamps
        const ValidationResult unreadable = validateTimeline({card("9:00 AM", "later"), card("x", "y")});
        QCOMPARE(unreadable.error, std::optional<QString>(QStringLiteral("Card 1 'T' is only 0.0 minutes long")));
    }

    // Every message of the checks, produced by the checks themselves.
    void messagesMatchTheGoldenFile()
    {
        using L = QList<Segment>;
        QStringList messages = {
            *validateSegments({}, 0),
            *validateSegments(L{{"00:01:00", "00:00:30", "a"}}, 0),
            *validateSegments(L{{"-01:05", "00:10", "a"}}, 0),
            *validateSegments(L{{"00:00", "01:10", "a"}}, 60),
            *validateSegments(L{{"00:00:30", "00:02:00", "a"}}, 120),
            *validateSegments(L{{"00:00:00", "00:01:00", "a"}, {"00:01:03", "00:02:00", "b"}}, 0),
            *validateSegments(L{{"00:00:50", "00:02:00", "b"}, {"00:00:00", "00:01:00", "a"}}, 0),
            *validateSegments(L{{"00:00:00", "00:02:00", "a"}}, 180),
            *validateTimeCoverage({card("9:00 AM", "10:00 AM", "Deep work")},
                                  {card("9:00 AM", "9:30 AM", "Planning"), card("9:40 AM", "10:00 AM", "Coding")})
                 .error,
            *validateTimeline({card("9:00 AM", "9:05 AM", "Email"), card("9:05 AM", "10:00 AM")}).error,
            categoriesSection({}),
        };
        QCOMPARE(messages.join(QStringLiteral("\n====\n")).append(QLatin1Char('\n')).toUtf8(),
                 readFixture(QStringLiteral("output_check_messages.txt")));
    }
};

QTEST_GUILESS_MAIN(TimelineOutputSupportTests)
#include "tst_timeline_output_support.moc"
