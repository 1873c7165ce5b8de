#include "Models/Chat/ChatAnswerLayout.h"
#include "Models/Chat/ChatChartModel.h"
#include "Models/Chat/ChatMarkdownDocument.h"
#include "Models/Markdown/SafeMarkdown.h"
#include "Utilities/TextCounting.h"

#include <QtTest>

namespace {

ChatChartSpec parsed(const QString& type, const QString& body)
{
    const auto spec = ChatChartSpec::parse(type, body);
    Q_ASSERT(spec);
    return *spec;
}

// A chart block of `points` bars.
QString barChart(int points)
{
    QStringList labels;
    QStringList values;
    for (int i = 0; i < points; ++i) {
        labels.append(QStringLiteral("\"d%1\"").arg(i));
        values.append(QString::number(i % 7));
    }
    return QStringLiteral("```chart type=bar\n{\"title\":\"Many\",\"x\":[%1],\"y\":[%2]}\n```\n\n")
        .arg(labels.join(u','), values.join(u','));
}

// A one-column table of `rows` short rows (3,000 of them stay within the characters).
QString table(int rows)
{
    QString text = QStringLiteral("| A |\n| - |\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| %1 |\n").arg(i % 10);
    return text + u'\n';
}

// What the parts of a laid-out answer are: kinds in order ("prose",
// "table:3" with its body rows, "chart:12" with its points, the note's text).
QStringList describe(const QList<ChatAnswerPart>& parts)
{
    QStringList shape;
    for (const ChatAnswerPart& part : parts) {
        switch (part.kind) {
        case ChatAnswerPart::Kind::chart:
            shape.append(QStringLiteral("chart:%1").arg(ChatChartModel::pointCount(*part.chart)));
            break;
        case ChatAnswerPart::Kind::note:
            shape.append(part.note);
            break;
        case ChatAnswerPart::Kind::markdown:
            shape.append(part.markdown.kind == ChatMarkdownBlock::Kind::table
                             ? QStringLiteral("table:%1").arg(part.markdown.rows.size() - 1)
                             : QStringLiteral("prose"));
            break;
        }
    }
    return shape;
}

QString hex(const QColor& colour)
{
    return colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toUpper();
}

} // namespace

// The rules behind an answer's drawing: Markdown cut into blocks (and made
// harmless), and the colours, opacities and axes of its charts.
class ChatAnswerModelsTest : public QObject {
    Q_OBJECT

private slots:
    void markdownBecomesBlocks()
    {
        const QString answer = QStringLiteral(
            "# Day\n\nSome **bold** and `code`.\n\n- one\n- two\n\n> quoted\n\n```sql\n  SELECT 1;\n\n```\n\n"
            "| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n---\n\nEnd.");
        const QList<ChatMarkdownBlock> blocks = ChatMarkdownDocument::blocks(answer);
        QList<ChatMarkdownBlock::Kind> kinds;
        for (const ChatMarkdownBlock& block : blocks)
            kinds.append(block.kind);
        using K = ChatMarkdownBlock::Kind;
        QCOMPARE(kinds, (QList<K>{K::prose, K::quote, K::code, K::table, K::rule, K::prose}));
        QVERIFY(blocks.at(0).html.contains(QLatin1String("<h1 style=\"font-size:17px")));
        QVERIFY(blocks.at(0).html.contains(QLatin1String("<li")));
        QCOMPARE(blocks.at(2).languageLabel(), QStringLiteral("SQL"));
        QCOMPARE(blocks.at(2).copyText(), QStringLiteral("SELECT 1;"));
        QCOMPARE(blocks.at(3).rows.size(), 3);
        QCOMPARE(blocks.at(3).rows.at(0), (QStringList{"A", "B"}));
        QCOMPARE(ChatMarkdownDocument::blocks(QStringLiteral("    indented\n")).first().language, QString());
    }

    void markdownLoadsNothingAndRunsNothing_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("mustContain");
        QTest::addColumn<QString>("mustNotContain");
        QTest::newRow("raw html is text") << "Hi <img src=\"http://x/y.png\"> there" << "&lt;img" << "<img";
        QTest::newRow("script block is text") << "<script>alert(1)</script>\n" << "&lt;script" << "<script";
        QTest::newRow("image becomes a link") << "![chart](https://example.com/a.png)" << "href=\"https://example.com/a.png\"" << "<img";
        QTest::newRow("file image is alt text") << "![secret](file:///etc/passwd)" << "secret" << "file:";
        QTest::newRow("file link is words") << "[open](file:///etc/passwd)" << "open" << "href";
        QTest::newRow("javascript link") << "[x](javascript:alert(1))" << "x" << "href";
        QTest::newRow("mail link stays") << "[mail](mailto:a@b.c)" << "href=\"mailto:a@b.c\"" << "<img";
        QTest::newRow("link without a scheme stays") << "[docs](example.com/a)" << "href=\"example.com/a\"" << "<img";
        QTest::newRow("root path is words") << "[root](/etc/passwd)" << "root" << "href";
    }
    void markdownLoadsNothingAndRunsNothing()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, mustContain);
        QFETCH(QString, mustNotContain);
        QString html;
        for (const ChatMarkdownBlock& block : ChatMarkdownDocument::blocks(markdown))
            html += block.html;
        QVERIFY2(html.contains(mustContain), qPrintable(html));
        QVERIFY2(!html.contains(mustNotContain), qPrintable(html));
    }

    // What a click on a link in an answer opens; an empty result is refused.
    void answerLinkPolicy_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https unchanged") << "https://example.com/a?b=1" << "https://example.com/a?b=1";
        QTest::newRow("scheme in capitals") << "HTTP://example.com/a" << "http://example.com/a";
        QTest::newRow("mailto") << "mailto:a@b.c" << "mailto:a@b.c";
        QTest::newRow("host and path") << "example.com/a" << "https://example.com/a";
        QTest::newRow("host and path with spaces around") << "  example.com/a\n" << "https://example.com/a";
        QTest::newRow("two slashes") << "//host/a" << "https://host/a";
        QTest::newRow("ftp") << "ftp://example.com/a" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("tel") << "tel:+123" << "";
        QTest::newRow("own scheme") << "ombrix://stop" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("root path") << "/etc/passwd" << "";
        QTest::newRow("fragment alone") << "#top" << "";
    }
    void answerLinkPolicy()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        const std::optional<QUrl> url = SafeMarkdown::normalizedExternalUrl(link);
        QCOMPARE(url ? url->toString() : QString(), opened);
    }

    // An answer lays out at most so many characters, table rows and chart
    // points, whatever it holds; what was left out is said where it was cut.
    void answerBudgets_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("parts");
        using Layout = QStringList;
        QTest::newRow("within every budget") << (u"Intro.\n\n"_qs + table(3) + barChart(4)) << Layout{"prose", "table:3", "chart:4"};
        QTest::newRow("a table of 3,000 rows") << table(3000)
                                               << Layout{"table:100", ChatAnswerLayout::tableRowsNote(2900)};
        QTest::newRow("two tables share the rows") << (table(60) + u"Between.\n\n"_qs + table(60) + table(10))
                                                   << Layout{"table:60", "prose", "table:40", ChatAnswerLayout::tableRowsNote(20),
                                                             ChatAnswerLayout::tableRowsNote(10)};
        QTest::newRow("a chart of 20,000 points") << barChart(20000)
                                                  << Layout{"chart:200", ChatAnswerLayout::chartPointsNote(19800)};
        QTest::newRow("charts share the points") << (barChart(150) + barChart(150) + barChart(3))
                                                 << Layout{"chart:150", "chart:50", ChatAnswerLayout::chartPointsNote(100),
                                                           ChatAnswerLayout::chartPointsNote(3)};
        QTest::newRow("text beyond the characters ends the answer")
            << (QString(19990, u'a') + u"\n\n"_qs + QString(30, u'b') + u"\n\n"_qs + barChart(3) + u"tail"_qs)
            << Layout{"prose", ChatAnswerLayout::charactersNote(22 + 2 + 6)}; // the b's and breaks left, "\n\ntail"
    }
    void answerBudgets()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, parts);
        QCOMPARE(describe(ChatAnswerLayout::parts(answer)), parts);
    }

    // An agent that printed until it was stopped: megabytes of text, of
    // which the first 20,000 characters are laid out and the rest counted.
    void endlessTextIsCutAndCounted()
    {
        QString endless;
        while (endless.size() < 3 * 1024 * 1024)
            endless += u"all work and no play \U0001F600 "_qs;
        const QList<ChatAnswerPart> parts = ChatAnswerLayout::parts(endless);
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.first().markdown.kind, ChatMarkdownBlock::Kind::prose);
        QVERIFY(parts.first().markdown.html.size() < 30000);
        // Of what reaches the view (its start, never a split surrogate pair),
        // the characters beyond the first 20,000 are counted; after it the
        // units left.
        const ChatAnswerSource source = ChatAnswerLayout::handedOver(endless);
        QVERIFY(source.text.size() <= 300000 && source.text.size() >= 299999);
        QVERIFY(!source.text.back().isHighSurrogate());
        QCOMPARE(source.omittedCharacters, endless.size() - source.text.size());
        const qsizetype shown = graphemeSpan(endless, 20000).length;
        QCOMPARE(parts.last().note, ChatAnswerLayout::charactersNote(codePointCount(QStringView(source.text).mid(shown))
                                                                     + source.omittedCharacters));
    }

    void chartsKeepTheirFirstPoints()
    {
        const ChatChartSpec stacked = parsed("stacked_bar", R"({"title":"t","x":["a","b","c","d"],"series":[
            {"name":"s1","values":[1,2,3,4]},{"name":"s2","values":[5,6,7,8]},{"name":"s3","values":[9,9,9,9]}]})");
        QCOMPARE(ChatChartModel::pointCount(stacked), 12);
        const auto columns = std::get<StackedBarChartSpec>(ChatChartModel::firstPoints(stacked, 7).record);
        QCOMPARE(columns.categories, (QStringList{"a", "b"})); // whole columns of all three series
        QCOMPARE(columns.series.size(), 3);
        QCOMPARE(columns.series.last().values, (QList<double>{9, 9}));
        const auto series = std::get<StackedBarChartSpec>(ChatChartModel::firstPoints(stacked, 2).record);
        QCOMPARE(series.series.size(), 2); // fewer points than series: the first series, one column
        QCOMPARE(series.categories, QStringList{"a"});

        const ChatChartSpec heatmap = parsed("heatmap", R"({"title":"t","x":["m","t","w"],"y":["am","pm"],
            "values":[[1,2,3],[4,5,6]]})");
        const auto rows = std::get<HeatmapChartSpec>(ChatChartModel::firstPoints(heatmap, 4).record);
        QCOMPARE(rows.yLabels, QStringList{"am"});
        QVERIFY(rows.values == (QList<QList<double>>{{1, 2, 3}}));
        const auto cells = std::get<HeatmapChartSpec>(ChatChartModel::firstPoints(heatmap, 2).record);
        QCOMPARE(cells.xLabels, (QStringList{"m", "t"}));
        QVERIFY(cells.values == (QList<QList<double>>{{1, 2}}));

        const ChatChartSpec donut = parsed("donut", R"({"title":"t","labels":["a","b","c"],"values":[1,2,3],"colors":["F96E00","1F6FEB","2E7D32"]})");
        const auto slices = std::get<DonutChartSpec>(ChatChartModel::firstPoints(donut, 2).record);
        QCOMPARE(slices.colorHexes.size(), 2);
        QCOMPARE(slices.values, (QList<double>{1, 2}));
    }

    void chartColours()
    {
        const auto bar = ChatChartModel::viewData(parsed("bar", R"({"title":"  Time \n","x":["a"],"y":[1]})"));
        QCOMPARE(bar.value("title").toString(), QStringLiteral("Time"));
        QCOMPARE(hex(bar.value("color").value<QColor>()), QStringLiteral("#F96E00"));
        const auto alpha = ChatChartModel::viewData(parsed("bar", R"({"title":"T","x":["a"],"y":[1],"color":"801F6FEB"})"));
        QCOMPARE(alpha.value("color").value<QColor>().alpha(), 128);

        QString seven = QStringLiteral(R"({"title":"S","x":["a"],"series":[)");
        for (int i = 0; i < 7; ++i)
            seven += QStringLiteral(R"({"name":"s%1","values":[1]})").arg(i) + (i < 6 ? "," : "");
        seven += "]}";
        QStringList colours;
        for (const QVariant& series : ChatChartModel::viewData(parsed("stacked_bar", seven)).value("series").toList())
            colours.append(hex(series.toMap().value("color").value<QColor>()));
        QCOMPARE(colours, (QStringList{"#F96E00", "#1F6FEB", "#2E7D32", "#8E24AA", "#00897B", "#F96E00", "#1F6FEB"}));

        const auto donut = ChatChartModel::viewData(
            parsed("donut", R"({"title":"D","labels":["a","b","c"],"values":[1,2,3],"colors":["zz","F96E00",""]})"));
        colours.clear();
        for (const QVariant& slice : donut.value("slices").toList())
            colours.append(hex(slice.toMap().value("color").value<QColor>()));
        QCOMPARE(colours, (QStringList{"#F96E00", "#F96E00", "#2E7D32"}));
    }

    void heatmapOpacities_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("opacity");
        QTest::newRow("smallest") << 0.7 << 0.2;
        QTest::newRow("largest") << 2.0 << 1.0;
        QTest::newRow("middle") << 1.35 << 0.6;
    }
    void heatmapOpacities()
    {
        QFETCH(double, value);
        QFETCH(double, opacity);
        const auto spec = std::get<HeatmapChartSpec>(
            parsed("heatmap", R"({"title":"H","x":["a","b","c"],"y":["r","s","t"],"values":[[1.2,0.8,1.5],[2.0,1.6,1.1],[0.7,1.0,0.9]]})")
                .record);
        QVERIFY(qAbs(ChatChartModel::heatmapOpacity(value, ChatChartModel::heatmapRange(spec)) - opacity) < 1e-9);
        QCOMPARE(ChatChartModel::heatmapOpacity(5, {5, 5}), 1.0);
        QCOMPARE(ChatChartModel::heatmapOpacity(-3, {-3, 1}), 0.2);
    }

    void ganttDomainRowsAndTicks()
    {
        const auto spec = std::get<GanttChartSpec>(
            parsed("gantt", R"({"title":"G","items":[{"label":"Research","start":9.0,"end":10.5},{"label":"Break","start":10.5,"end":11.0},{"label":"Research","start":11,"end":12}]})")
                .record);
        const auto domain = ChatChartModel::ganttDomain(spec);
        QCOMPARE(domain.lowest, 9.0);
        QCOMPARE(domain.highest, 12.0);
        QCOMPARE(ChatChartModel::ganttRows(spec), (QStringList{"Research", "Break"}));
        QCOMPARE(ChatChartModel::ganttTickText(10.5, QLocale(QLocale::English)), QStringLiteral("10.5"));
        QCOMPARE(ChatChartModel::ganttTickText(10.5, QLocale(QLocale::German)), QStringLiteral("10,5"));
        const QList<double> ticks = ChatChartModel::ganttTicks(domain);
        QVERIFY(ticks.size() >= 3 && ticks.size() <= 7);
        QVERIFY(ticks.first() >= 9.0 && ticks.last() <= 12.0);
    }

    void valueAxisTakesRoundStepsAndZero_data()
    {
        QTest::addColumn<double>("smallest");
        QTest::addColumn<double>("largest");
        QTest::addColumn<QList<double>>("ticks");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("minutes") << 12.0 << 45.0 << QList<double>{0, 10, 20, 30, 40, 50}
                                 << QStringList{"0", "10", "20", "30", "40", "50"};
        QTest::newRow("hours") << 1.8 << 3.0 << QList<double>{0, 1, 2, 3} << QStringList{"0", "1", "2", "3"};
        QTest::newRow("stacked hours") << 0.0 << 3.9 << QList<double>{0, 1, 2, 3, 4}
                                       << QStringList{"0", "1", "2", "3", "4"};
        QTest::newRow("fractions") << 0.05 << 0.42 << QList<double>{0, 0.1, 0.2, 0.3, 0.4, 0.5}
                                   << QStringList{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5"};
        QTest::newRow("thousands") << 0.0 << 4200.0 << QList<double>{0, 1000, 2000, 3000, 4000, 5000}
                                   << QStringList{"0", "1,000", "2,000", "3,000", "4,000", "5,000"};
        QTest::newRow("below zero") << -3.0 << 7.0 << QList<double>{-4, -2, 0, 2, 4, 6, 8}
                                    << QStringList{"-4", "-2", "0", "2", "4", "6", "8"};
        QTest::newRow("all zero") << 0.0 << 0.0 << QList<double>{0, 1} << QStringList{"0", "1"};
        QTest::newRow("one value") << 5.0 << 5.0 << QList<double>{0, 1, 2, 3, 4, 5}
                                   << QStringList{"0", "1", "2", "3", "4", "5"};
    }

    void valueAxisTakesRoundStepsAndZero()
    {
        QFETCH(double, smallest);
        QFETCH(double, largest);
        QFETCH(QList<double>, ticks);
        QFETCH(QStringList, texts);
        const ChatChartModel::ValueAxis axis = ChatChartModel::valueAxis(smallest, largest);
        QCOMPARE(axis.ticks.size(), ticks.size());
        QStringList shown;
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            QVERIFY2(qAbs(axis.ticks.at(i) - ticks.at(i)) < 1e-9, qPrintable(QString::number(axis.ticks.at(i))));
            shown.append(ChatChartModel::valueTickText(axis.ticks.at(i), axis.step, QLocale(QLocale::English)));
        }
        QCOMPARE(shown, texts);
        QCOMPARE(axis.lower, axis.ticks.first());
        QCOMPARE(axis.upper, axis.ticks.last());
        QCOMPARE(axis.fraction(axis.lower), 0.0);
        QCOMPARE(axis.fraction(axis.upper), 1.0);
    }

    void lineIsASmoothCurveThroughEveryPoint()
    {
        const QList<QPointF> points{{0, 0.5}, {1, 1}, {2, 0}, {3, 0.5}};
        const QList<QPointF> curve = ChatChartModel::splineThrough(points, 8);
        QCOMPARE(curve.size(), 1 + 3 * 8);
        for (qsizetype i = 0; i < points.size(); ++i)
            QCOMPARE(curve.at(i * 8), points.at(i));
        // Halfway between the first two points the curve bulges above their
        // straight line (0.75): it turns smoothly towards the drop after them.
        const double middle = curve.at(4).y();
        QVERIFY2(qAbs(middle - 0.78125) < 1e-9, qPrintable(QString::number(middle)));
        // Three points on a line stay on it.
        for (const QPointF& p : ChatChartModel::splineThrough({{0, 0}, {1, 1}, {2, 2}}, 5))
            QVERIFY(qAbs(p.x() - p.y()) < 1e-9);
        QCOMPARE(ChatChartModel::splineThrough({{0, 1}, {1, 2}}), (QList<QPointF>{{0, 1}, {1, 2}}));
    }

    void barsAndStacksStandOnZero()
    {
        const auto bar = ChatChartModel::viewData(parsed("bar", R"({"title":"T","x":["a","b"],"y":[-2,6]})"));
        const QVariantList bars = bar.value("bars").toList();
        // Axis -2 … 6 in steps of 2: zero sits at a quarter.
        QCOMPARE(bars.at(0).toMap().value("from").toDouble(), 0.0);
        QCOMPARE(bars.at(0).toMap().value("to").toDouble(), 0.25);
        QCOMPARE(bars.at(1).toMap().value("from").toDouble(), 0.25);
        QCOMPARE(bars.at(1).toMap().value("to").toDouble(), 1.0);

        // Positive values stack up from zero and negative ones down, in series order.
        const auto stacked = ChatChartModel::viewData(parsed(
            "stacked_bar",
            R"({"title":"S","x":["Mon","Tue"],"series":[{"name":"A","values":[2,1]},{"name":"B","values":[2,-1]},{"name":"C","values":[4,2]}]})"));
        QStringList spans;
        for (const QVariant& series : stacked.value("series").toList()) {
            for (const QVariant& span : series.toMap().value("spans").toList())
                spans.append(QStringLiteral("%1-%2").arg(span.toMap().value("from").toDouble() * 10).arg(span.toMap().value("to").toDouble() * 10));
        }
        // Axis -2 … 8 in steps of 2 (Mon reaches 8, Tue -1): zero at 0.2.
        QCOMPARE(spans, (QStringList{"2-4", "2-3", "4-6", "1-2", "6-10", "3-5"}));
    }
};

QTEST_GUILESS_MAIN(ChatAnswerModelsTest)
#include "tst_chat_answer_models.moc"
