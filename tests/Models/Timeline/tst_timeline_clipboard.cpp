// The copied day and week texts and the exported day Markdown against golden
// files (tests/fixtures/clipboard). The suite runs with TZ=America/New_York
// and the C locale.

#include "helpers/TestPaths.h"

#include "Models/Timeline/TimelineClipboardFormatter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <cmark-gfm.h>

namespace {

TimelineCard card(const QString& day, const QString& start, const QString& end, const QString& title,
                  const QString& category = QString(), const QString& summary = QString(),
                  const QString& details = QString())
{
    TimelineCard c;
    c.day = day;
    c.startTimestamp = start;
    c.endTimestamp = end;
    c.title = title;
    c.category = category;
    c.summary = summary;
    c.detailedSummary = details;
    return c;
}

QDateTime local(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

QString golden(const QString& name)
{
    QFile file(TestPaths::source("/fixtures/clipboard/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// On a mismatch the text is written beside the test program in the build
// folder as <name>.actual, never into the checked fixtures.
void compareWithGolden(const QString& actual, const QString& name)
{
    const QString expected = golden(name);
    if (actual != expected) {
        QFile out(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name + QStringLiteral(".actual"));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
    }
    QCOMPARE(actual, expected);
}

QList<TimelineCard> dayCards()
{
    return {
        card(u"2024-03-12"_qs, u"9:00 AM"_qs, u"10:15 AM"_qs, u"  Drafting the release notes "_qs, u"Work"_qs,
             u"Wrote the notes for 2.1."_qs, u"Wrote the notes for 2.1."_qs),
        card(u"2024-03-12"_qs, u"10:15 AM"_qs, QString(), u"Code review"_qs, u"   "_qs,
             u"\n  Reviewed three pull requests.\n\n\t  Left comments on the parser.  \n"_qs,
             u"Reviewed the parser change in depth."_qs),
        card(u"2024-03-12"_qs, QString(), QString(), QString(), u"Break"_qs, QString(), u"Walked outside."_qs),
    };
}

} // namespace

class TimelineClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void dayTextMatchesGolden()
    {
        const QDateTime now = local(2024, 3, 12, 18, 0);
        compareWithGolden(TimelineClipboardFormatter::makeClipboardText(local(2024, 3, 12, 9, 30), dayCards(), now),
                          u"day.txt"_qs);
        compareWithGolden(TimelineClipboardFormatter::makeMarkdown(local(2024, 3, 12, 9, 30), dayCards(), now),
                          u"day.md"_qs);
    }

    void otherDaysAndTheSmallHoursOfToday()
    {
        // At 02:00 the logical today is still the day before.
        const QDateTime smallHours = local(2024, 3, 13, 2, 0);
        QCOMPARE(TimelineClipboardFormatter::makeClipboardText(smallHours, {}, smallHours),
                 u"Ombrix timeline · Today, Mar 12\n\nNo timeline activities were recorded for this day."_qs);
        QCOMPARE(TimelineClipboardFormatter::makeMarkdown(local(2024, 3, 10, 12, 0), {}, smallHours),
                 u"## Ombrix timeline · Sunday, Mar 10\n\n_No timeline activities were recorded for this day._"_qs);
    }

    void exportedTitlesAndNamesStayOneEscapedLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("entry");
        QTest::newRow("line breaks") << u"Fix login\n# Pwned\r\n\nmore"_qs << u"Work\nExtra"_qs
                                     << u"1. **9:00 AM – 9:15 AM — Fix login \\# Pwned more**\n   - _Work Extra_"_qs;
        QTest::newRow("other line separators") << u"one\u2028two\u2029three\vfour"_qs << u"Work"_qs
                                               << u"1. **9:00 AM – 9:15 AM — one two three four**\n   - _Work_"_qs;
        QTest::newRow("emphasis and code") << u"Use *ptr, `x` and _y_"_qs << u"Deep_work"_qs
                                           << u"1. **9:00 AM – 9:15 AM — Use \\*ptr, \\`x\\` and \\_y\\_**\n   - _Deep\\_work_"_qs;
        QTest::newRow("links, images and html") << u"![x](http://127.0.0.1:9/i.png) [y](z) <b>hi</b>"_qs << u"Work"_qs
                                                << u"1. **9:00 AM – 9:15 AM — \\!\\[x\\](http://127.0.0.1:9/i.png) \\[y\\](z) \\<b\\>hi\\</b\\>**\n   - _Work_"_qs;
        QTest::newRow("table cell and entity") << u"a | b &amp; c ~~d~~ \\e"_qs << u"Work"_qs
                                               << u"1. **9:00 AM – 9:15 AM — a \\| b \\&amp; c \\~\\~d\\~\\~ \\\\e**\n   - _Work_"_qs;
    }

    void exportedTitlesAndNamesStayOneEscapedLine()
    {
        QFETCH(QString, title);
        QFETCH(QString, category);
        QFETCH(QString, entry);
        const QString markdown = TimelineClipboardFormatter::makeMarkdown(
            local(2024, 3, 12, 9, 30), {card(u"2024-03-12"_qs, u"9:00 AM"_qs, u"9:15 AM"_qs, title, category)},
            local(2024, 3, 12, 18, 0));
        QCOMPARE(markdown, u"## Ombrix timeline · Today, Mar 12\n\n\n\n"_qs + entry);
    }

    // A model writes the summaries: whatever a line says, the exported file
    // keeps its own structure (one heading, one list of cards with two
    // entries each) and holds no image, raw HTML, code block, rule or script
    // link, as a Markdown reader sees it. The next card follows intact.
    void exportedSummaryLinesStayText_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("heading") << u"# Injected heading"_qs;
        QTest::newRow("setext underline") << u"==="_qs;
        QTest::newRow("rule") << u"---"_qs;
        QTest::newRow("remote image") << u"![pixel](https://127.0.0.1:9/p.png)"_qs;
        QTest::newRow("raw html") << u"<img src=x onerror=alert(1)><script>x()</script>"_qs;
        QTest::newRow("script link") << u"[click](javascript:alert(1))"_qs;
        QTest::newRow("autolink to a script") << u"<javascript:alert(1)>"_qs;
        QTest::newRow("unclosed code fence") << u"```"_qs;
        QTest::newRow("tilde fence") << u"~~~ python"_qs;
        QTest::newRow("list item") << u"- another entry"_qs;
        QTest::newRow("plus item") << u"+ another entry"_qs;
        QTest::newRow("ordered item") << u"2. another card"_qs;
        QTest::newRow("parenthesis item") << u"3) another card"_qs;
        QTest::newRow("quote") << u"> quoted"_qs;
        QTest::newRow("html comment") << u"<!-- swallow"_qs;
        QTest::newRow("entity") << u"&lt;b&gt; &#x3C;"_qs;
    }
    void exportedSummaryLinesStayText()
    {
        QFETCH(QString, line);
        const QList<TimelineCard> cards{
            card(u"2024-03-12"_qs, u"9:00 AM"_qs, u"9:15 AM"_qs, u"Reading"_qs, u"Work"_qs, u"Before\n"_qs + line + u"\nAfter"_qs,
                 line),
            card(u"2024-03-12"_qs, u"9:15 AM"_qs, u"9:30 AM"_qs, u"Next card"_qs, u"Work"_qs, line)};
        const QByteArray markdown =
            TimelineClipboardFormatter::makeMarkdown(local(2024, 3, 12, 9, 30), cards, local(2024, 3, 12, 18, 0)).toUtf8();
        char* rendered = cmark_markdown_to_html(markdown.constData(), size_t(markdown.size()), CMARK_OPT_DEFAULT);
        const QString html = QString::fromUtf8(rendered);
        free(rendered);
        QCOMPARE(html.count(u"<h"_qs), 1); // the day's heading; no <hr> either
        QVERIFY2(html.startsWith(u"<h2>"_qs), qPrintable(html));
        QCOMPARE(html.count(u"<ol"_qs), 1);
        QCOMPARE(html.count(u"<li>"_qs), 2 + 3 + 2); // two cards: category, summary, details; category, summary
        for (const QString& forbidden : {u"<img"_qs, u"<script"_qs, u"<pre"_qs, u"<code"_qs, u"<blockquote"_qs,
                                         u"<!--"_qs, u"href=\"javascript"_qs})
            QVERIFY2(!html.contains(forbidden), qPrintable(html));
        QVERIFY2(html.contains(u"<strong>9:15 AM – 9:30 AM — Next card</strong>"_qs), qPrintable(html));
    }

    void weekTextMatchesGolden()
    {
        const TimelineWeekRange week = TimelineWeekRange::containing(local(2024, 3, 13, 12, 0));
        QCOMPARE(week.title(), u"March 11 - March 17"_qs);
        const QList<TimelineCard> cards{
            card(u"2024-03-14"_qs, u"2:00 PM"_qs, u"3:00 PM"_qs, u"Planning"_qs, u"Work"_qs),
            // Belongs to Tuesday's logical day but happened after its evening.
            card(u"2024-03-12"_qs, u"12:30 AM"_qs, u"1:10 AM"_qs, u"Late reading"_qs, u"Personal"_qs),
            card(u"2024-03-12"_qs, u"11:00 PM"_qs, u"11:45 PM"_qs, u"Evening email"_qs, u"Work"_qs),
            card(u"2024-03-12"_qs, u"9:00 AM"_qs, u"9:30 AM"_qs, u"Standup"_qs, u"Work"_qs),
            card(u"2024-03-12"_qs, u"9:00 AM"_qs, u"9:20 AM"_qs, u"Coffee"_qs, u"Break"_qs),
            card(u"2024-03-14"_qs, u"soon"_qs, QString(), u"Unparsed start"_qs),
            card(u"2024-03-20"_qs, u"9:00 AM"_qs, u"10:00 AM"_qs, u"Next week"_qs),
        };
        compareWithGolden(TimelineClipboardFormatter::makeClipboardText(week, cards, local(2024, 3, 12, 18, 0)),
                          u"week.txt"_qs);
    }

    void emptyAndOutOfRangeWeeks()
    {
        const TimelineWeekRange week = TimelineWeekRange::containing(local(2024, 3, 13, 12, 0));
        const QDateTime now = local(2024, 3, 12, 18, 0);
        QCOMPARE(TimelineClipboardFormatter::makeClipboardText(week, {}, now),
                 u"Ombrix timeline · March 11 - March 17\n\nNo timeline activities were recorded for this week."_qs);
        QCOMPARE(TimelineClipboardFormatter::makeClipboardText(week, {card(u"2024-04-01"_qs, {}, {}, u"x"_qs)}, now),
                 u"Ombrix timeline · March 11 - March 17\n\n"_qs);
    }

    void displayDateFollowsTheFourOClockBoundary()
    {
        QCOMPARE(timelineDisplayDate(local(2024, 3, 13, 1, 0), local(2024, 3, 13, 3, 59)), local(2024, 3, 12, 12, 0));
        QCOMPARE(timelineDisplayDate(local(2024, 3, 13, 1, 0), local(2024, 3, 13, 4, 0)), local(2024, 3, 13, 12, 0));
        QCOMPARE(timelineDisplayDate(local(2024, 3, 10, 9, 0), local(2024, 3, 13, 2, 0)), local(2024, 3, 10, 12, 0));
    }
};

QTEST_GUILESS_MAIN(TimelineClipboardTest)
#include "tst_timeline_clipboard.moc"
