// The whole weekly dashboard of one fixture week compared with a checked JSON
// picture (tests/fixtures/weekly). The week of Monday 2026-10-26 holds the end
// of daylight-saving time (Sunday 1 November, 02:00 → 01:00) under
// TZ=America/New_York, which CTest sets for every test, so it is 169 hours
// long and its Sunday night runs past the repeated hour.
//
// On a mismatch the test prints the differing lines and writes the new picture
// beside the test program in the build folder as <name>.actual; look it over
// before copying it into tests/fixtures/weekly.

#include "helpers/TestPaths.h"

#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include <QtTest>

namespace {

const QString kFixtureDir = TestPaths::source("/fixtures/weekly/");

TimelineCard card(const QString& day, const QString& start, const QString& end, const QString& category,
                  const QString& title, const QString& primary = QString(), const QString& secondary = QString())
{
    TimelineCard c;
    c.day = day;
    c.startTimestamp = start;
    c.endTimestamp = end;
    c.category = category;
    c.title = title;
    if (!primary.isEmpty() || !secondary.isEmpty())
        c.appSites = AppSites{primary.isEmpty() ? std::nullopt : std::optional<QString>(primary),
                              secondary.isEmpty() ? std::nullopt : std::optional<QString>(secondary)};
    return c;
}

TimelineCategory category(const QString& name, const QString& color, qint64 order, bool idle = false)
{
    TimelineCategory c;
    c.id = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(order, 12, 10, QLatin1Char('0')));
    c.name = name;
    c.colorHex = color;
    c.order = order;
    c.isIdle = idle;
    c.isSystem = idle;
    return c;
}

QList<TimelineCategory> categories()
{
    return {category(QStringLiteral("Work"), QStringLiteral("#4A7BF7"), 0),
            category(QStringLiteral("Design"), QStringLiteral("#F2994A"), 1),
            category(QStringLiteral("Personal"), QStringLiteral("#27AE60"), 2),
            category(QStringLiteral("Distraction"), QStringLiteral("#EB5757"), 3),
            category(QStringLiteral("Idle"), QStringLiteral("#A0A0A0"), 4, true)};
}

QList<TimelineCard> weekCards()
{
    QList<TimelineCard> c;
    // Monday: a morning of code and chat, a break on a video site.
    c << card("2026-10-26", "9:00 AM", "10:30 AM", "Work", "Parser fixes", "github.com", "Xcode")
      << card("2026-10-26", "10:30 AM", "10:50 AM", "Work", "Team thread", "Slack")
      << card("2026-10-26", "10:50 AM", "11:10 AM", "Distraction", "Videos", "youtube.com")
      << card("2026-10-26", "11:10 AM", "12:40 PM", "Work", "Parser fixes", "github.com")
      << card("2026-10-26", "12:40 PM", "1:30 PM", "Idle", "Away");
    // Tuesday: design work, then late work across midnight.
    c << card("2026-10-27", "9:30 AM", "11:45 AM", "Design", "Onboarding screens", "figma.com")
      << card("2026-10-27", "11:45 AM", "12:05 PM", "Distraction", "Timeline", "x.com")
      << card("2026-10-27", "2:00 PM", "3:15 PM", "Work", "Standup and review", "meet.google.com", "Slack")
      << card("2026-10-27", "11:30 PM", "12:30 AM", "Work", "Release notes", "docs.google.com");
    // Wednesday: an early start and an unknown category.
    c << card("2026-10-28", "7:15 AM", "8:00 AM", "Café  Work--Time", "Inbox", "mail.google.com")
      << card("2026-10-28", "8:00 AM", "11:00 AM", "Work", "Parser fixes", "Xcode", "github.com")
      << card("2026-10-28", "11:00 AM", "11:05 AM", "Distraction", "Feed", "reddit.com")
      << card("2026-10-28", "11:05 AM", "12:00 PM", "Work", "Parser fixes", "Xcode");
    // Thursday: a blank category and a card without an end.
    c << card("2026-10-29", "10:00 AM", "11:00 AM", "", "Reading", "Firefox")
      << card("2026-10-29", "1:00 PM", "", "Work", "No end")
      << card("2026-10-29", "1:00 PM", "4:00 PM", "Design", "Icons", "Figma");
    // Friday, Saturday: personal time.
    c << card("2026-10-30", "4:00 PM", "5:30 PM", "Personal", "Planning a trip", "maps.google.com")
      << card("2026-10-31", "8:00 PM", "9:00 PM", "Personal", "Music", "Spotify");
    // Sunday 1 November: the clocks go back at 02:00; the night of Saturday runs
    // into it, and Sunday's own cards follow.
    c << card("2026-10-31", "11:30 PM", "1:30 AM", "Distraction", "Late videos", "youtube.com")
      << card("2026-11-01", "10:00 AM", "11:30 AM", "Personal", "Writing", "Notion")
      << card("2026-11-01", "11:00 PM", "1:00 AM", "Work", "Sunday night prep", "Slack");
    return c;
}

QList<TimelineCard> previousWeekCards()
{
    return {card("2026-10-20", "9:00 AM", "10:00 AM", "Work", "Parser", "github.com"),
            card("2026-10-21", "9:00 AM", "9:30 AM", "Design", "Sketches", "figma.com"),
            card("2026-10-22", "2:00 PM", "2:45 PM", "Work", "Chat", "Slack")};
}

// The lines of `expected` and `actual` that differ, side by side, at most 40.
QString lineDiff(const QString& expected, const QString& actual)
{
    const QStringList e = expected.split(QLatin1Char('\n'));
    const QStringList a = actual.split(QLatin1Char('\n'));
    QStringList out;
    const qsizetype count = std::max(e.size(), a.size());
    for (qsizetype i = 0; i < count && out.size() < 80; ++i) {
        const QString el = i < e.size() ? e.at(i) : QStringLiteral("<none>");
        const QString al = i < a.size() ? a.at(i) : QStringLiteral("<none>");
        if (el != al)
            out << QStringLiteral("line %1\n  - %2\n  + %3").arg(i + 1).arg(el, al);
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestWeeklyGoldenSnapshot : public QObject {
    Q_OBJECT

private slots:
    void fixtureWeekAcrossTheEndOfDaylightSaving()
    {
        const WeeklyDateRange week = WeeklyDateRange::containing(QDateTime(QDate(2026, 10, 28), QTime(12, 0)));
        QCOMPARE(week.weekStart.secsTo(week.weekEnd), 169 * 3600);

        const WeeklyDashboardSnapshot snapshot =
            WeeklyDashboardBuilder::build(weekCards(), previousWeekCards(), categories(), week);
        const QString actual =
            QString::fromUtf8(QJsonDocument(weeklySnapshotJson(snapshot)).toJson(QJsonDocument::Indented));

        const QString name = QStringLiteral("dst-week-2026-10-26.json");
        QFile file(kFixtureDir + name);
        const QString expected = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        if (actual != expected) {
            QFile out(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name + QStringLiteral(".actual"));
            if (out.open(QIODevice::WriteOnly))
                out.write(actual.toUtf8());
            qWarning().noquote() << "The snapshot differs from" << name << "(new picture written as .actual):\n"
                                 << lineDiff(expected, actual);
        }
        QVERIFY2(actual == expected, "the weekly snapshot differs from its checked picture");
    }
};

QTEST_GUILESS_MAIN(TestWeeklyGoldenSnapshot)
#include "tst_weekly_golden_snapshot.moc"
