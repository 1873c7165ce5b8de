#include "Models/Chat/ChatChartModel.h"
#include "Models/Chat/ChatMarkdownDocument.h"

#include <QtTest>

namespace {

ChatChartSpec parsed(const QString& type, const QString& body)
{
    const auto spec = ChatChartSpec::parse(type, body);
    Q_ASSERT(spec);
    return *spec;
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
};

QTEST_GUILESS_MAIN(ChatAnswerModelsTest)
#include "tst_chat_answer_models.moc"
