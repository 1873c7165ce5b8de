// The answer views of the chat in the real engine: Markdown blocks, the six
// chart kinds and the tool-call bubble's four looks, light and dark
// (screenshots in build/tests/screenshots/chat/).

#include "Models/Chat/ChatAnswerLayout.h"
#include "Models/Chat/ToolCallBubbleStyle.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/QmlHarness.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

const QString markdownAnswer = QStringLiteral(
    "# Your Tuesday\n\n## Morning\n\n### Focus\n\n#### Details\n\nMostly **deep work** on the parser, with `cmark` notes and a "
    "[link](https://example.com).\n\n- Wrote tests\n- Reviewed a pull request\n\n> You said the afternoon felt scattered.\n\n"
    "```sql\nSELECT title, summary FROM timeline_cards WHERE day = '2026-03-03' AND is_deleted = 0 ORDER BY start_ts;\n```\n\n"
    "| Block | Minutes |\n|---|---|\n| Research | 45 |\n| Coding | 120 |\n| Meetings | 30 |\n| Email | 15 |\n\n---\n\nThat is the day.");

const QString chartsAnswer = QStringLiteral(
    "```chart type=bar\n{\"title\":\"Time by activity (today)\",\"x\":[\"Research\",\"YouTube\",\"Email\"],\"y\":[45,20,12]}\n```\n\n"
    "```chart type=line\n{\"title\":\"Focus time by day\",\"x\":[\"Mon\",\"Tue\",\"Wed\"],\"y\":[2.5,3.0,1.8],\"color\":\"#1F6FEB\"}\n```\n\n"
    "```chart type=stacked_bar\n{\"title\":\"Work vs Personal by day\",\"x\":[\"Mon\",\"Tue\"],\"series\":[{\"name\":\"Work\",\"values\":[2.5,3.1]},{\"name\":\"Personal\",\"values\":[1.2,0.8]}]}\n```\n\n"
    "```chart type=donut\n{\"title\":\"Time split (today)\",\"labels\":[\"Work\",\"Personal\",\"Idle\"],\"values\":[3.0,5.7,1.0]}\n```\n\n"
    "```chart type=heatmap\n{\"title\":\"Focus by daypart\",\"x\":[\"Mon\",\"Tue\",\"Wed\"],\"y\":[\"Morning\",\"Afternoon\",\"Evening\"],\"values\":[[1.2,0.8,1.5],[2.0,1.6,1.1],[0.7,1.0,0.9]]}\n```\n\n"
    "```chart type=gantt\n{\"title\":\"Focus blocks (today)\",\"items\":[{\"label\":\"Research\",\"start\":9.0,\"end\":10.5},{\"label\":\"Break\",\"start\":10.5,\"end\":11.0},{\"label\":\"Coding\",\"start\":11.0,\"end\":13.0}]}\n```");

// The texts of the answer's notes, top to bottom.
QStringList noteTexts(QQuickItem* item)
{
    QStringList texts;
    if (item->objectName() == QLatin1String("answerNote") && item->isVisible())
        texts.append(item->property("text").toString());
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    for (QQuickItem* child : children)
        texts += noteTexts(child);
    return texts;
}

QByteArray chatImport()
{
    return "import \"" + QmlHarness::viewUrl(QStringLiteral("Chat")).toString().toUtf8() + "\"\n";
}

QByteArray answerView(int width)
{
    return "import QtQuick\nimport Ombrix.Components\n" + chatImport() +
           "Rectangle {\n  color: Theme.isDark ? '#1E1E1E' : 'white'\n"
           "  width: " + QByteArray::number(width) + "; implicitHeight: answer.implicitHeight + 32\n"
           "  property alias text: answer.text\n"
           "  ChatAnswerView { id: answer; objectName: 'answer'; x: 16; y: 16; width: parent.width - 32 }\n}\n";
}

} // namespace

class ChatAnswerViewsTest : public QObject {
    Q_OBJECT

    static QUrl chatView(const QString& name) { return QmlHarness::viewUrl(QStringLiteral("Chat/") + name); }

private slots:
    void init() { ThemeSingleton::instance().setDark(false); }

    void markdownAnswerLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void markdownAnswerLightAndDark()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(answerView(560),
            {{QStringLiteral("text"), markdownAnswer}}, QSize(560, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QTRY_VERIFY(root->implicitHeight() > 300);
        qml.saveScreenshot(dark ? QStringLiteral("chat/markdown_dark") : QStringLiteral("chat/markdown_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void copyButtonCopiesTheTrimmedCode()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(answerView(480),
            {{QStringLiteral("text"), QStringLiteral("```\n\n  indented();\n  next();\n\n```")}}, QSize(480, 200));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QQuickItem* button = nullptr;
        QTRY_VERIFY((button = qml.findItem(QStringLiteral("copyCodeButton"))));
        qml.click(button);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("indented();\n  next();"));
        qml.saveScreenshot(QStringLiteral("chat/code_copied"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void eachChartKindLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void eachChartKindLightAndDark()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(answerView(520),
            {{QStringLiteral("text"), chartsAnswer}}, QSize(520, 1400));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QTRY_VERIFY(root->implicitHeight() > 6 * 184);
        qml.saveScreenshot(dark ? QStringLiteral("chat/charts_dark") : QStringLiteral("chat/charts_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A table of 3,000 rows and a chart of 20,000 points: the first 100 rows
    // and 200 points are drawn, each followed by a line saying what is not.
    void shortenedAnswerSaysWhatWasCut()
    {
        QString answer = QStringLiteral("Every day of the last years.\n\n| Day | Minutes |\n|---|---|\n");
        for (int i = 0; i < 3000; ++i)
            answer += QStringLiteral("|%1|%2|\n").arg(i % 7).arg(i % 10); // short rows: all of them within the characters
        QStringList labels;
        QStringList values;
        for (int i = 0; i < 20000; ++i) {
            labels.append(QStringLiteral("\"%1\"").arg(i));
            values.append(QString::number(i % 9));
        }
        answer += QStringLiteral("\n```chart type=line\n{\"title\":\"Minutes by day\",\"x\":[%1],\"y\":[%2]}\n```\n")
                      .arg(labels.join(u','), values.join(u','));
        QmlHarness qml;
        // The chart's 200 labels crowd its axis, as every chart of many
        // points does: the axis places one label per point.
        qml.setChecksTextOverlaps(false);
        QQuickItem* root = qml.loadText(answerView(560), {{QStringLiteral("text"), answer}}, QSize(560, 900));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        const QStringList expected{ChatAnswerLayout::tableRowsNote(2900), ChatAnswerLayout::chartPointsNote(19800)};
        QTRY_COMPARE_WITH_TIMEOUT(noteTexts(qml.window()->contentItem()), expected, 30000);
        QTRY_VERIFY(root->implicitHeight() > 100 * 20); // every row of the table laid out
        root->setY(900 - root->implicitHeight()); // the end of the table, the chart and the notes
        qml.saveScreenshot(QStringLiteral("chat/shortened_answer"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void toolBubbleLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void toolBubbleLooks()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        auto message = [](std::optional<ChatMessage::ToolStatus> status) {
            return ChatMessage{QUuid::createUuid(), ChatMessage::Role::toolCall, QStringLiteral("sqlite3 chunks.sqlite \"SELECT …\""),
                               QDateTime::currentDateTime(), status};
        };
        const QVariantList looks{ToolCallBubbleStyle::look(message(std::nullopt)),
                                 ToolCallBubbleStyle::look(message(ChatMessage::ToolStatus::running())),
                                 ToolCallBubbleStyle::look(message(ChatMessage::ToolStatus::completed(QStringLiteral("Database query returned 3 rows")))),
                                 ToolCallBubbleStyle::look(message(ChatMessage::ToolStatus::failed(QStringLiteral("Database query failed (exit 2)"))))};
        QmlHarness qml;
        QQuickItem* root = qml.loadText(
            "import QtQuick\nimport Ombrix.Components\n" + chatImport()
                + "Rectangle {\n  property var looks: []\n  color: Theme.isDark ? '#1E1E1E' : 'white'\n"
                  "  Column { x: 16; y: 16; spacing: 12\n"
                  "    Repeater { model: parent.parent.looks; delegate: ToolCallBubble { required property var modelData; look: modelData } } }\n}\n",
            {{QStringLiteral("looks"), looks}}, QSize(460, 260));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QTest::qWait(450); // the spring-in
        qml.saveScreenshot(dark ? QStringLiteral("chat/tool_bubbles_dark") : QStringLiteral("chat/tool_bubbles_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
        QCOMPARE(looks.at(0).toMap().value("symbol").toString(), QString());
        QCOMPARE(looks.at(2).toMap().value("text").toString(), QStringLiteral("Database query returned 3 rows"));
        QCOMPARE(looks.at(3).toMap().value("textColor").value<QColor>().name().toUpper(), QStringLiteral("#C62828"));
        QVERIFY(looks.at(1).toMap().value("animates").toBool());
    }
};

QTEST_MAIN(ChatAnswerViewsTest)
#include "tst_chat_answer_views.moc"
