#include "Core/Chat/ChatContentParser.h"
#include "Core/Chat/ChatMetadataParser.h"
#include "Core/Chat/ChatModels.h"
#include "Core/Chat/ChatService.h"
#include "Core/Chat/DashboardChatMemoryStore.h"
#include "Platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QtTest>

// The pure text rules of a chat answer: hiding and taking out its metadata
// blocks, the memory store, the chart blocks, tool summaries and debug texts.
class ChatAnswerTextTest : public QObject {
    Q_OBJECT

private slots:
    void visibleStreamingTextHidesMetadataFences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("visible");
        QTest::newRow("unfinished suggestions opener") << "Hello there\n```sugg" << "Hello there";
        QTest::newRow("other language fence stays") << "Code:\n```python" << "Code:\n```python";
        QTest::newRow("single backtick hidden") << "Done.\n`" << "Done.";
        QTest::newRow("trailing line feed kept") << "Line one\n" << "Line one\n";
        QTest::newRow("indented capital memory cuts") << "Answer\n\n  ```MEMORY\nProfile: x" << "Answer";
        QTest::newRow("heading stays while streaming")
            << "Answer\n## Suggestions\n```suggestions\n[\"a\"]" << "Answer\n## Suggestions";
        QTest::newRow("plain text unchanged") << "  plain  " << "  plain  ";
    }
    void visibleStreamingTextHidesMetadataFences()
    {
        QFETCH(QString, text);
        QFETCH(QString, visible);
        QCOMPARE(ChatMetadataParser::visibleStreamingText(text), visible);
    }

    void parseTakesOutSuggestionsAndMemory_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("suggestions");
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QStringList>("logLines");
        QTest::newRow("strict blocks")
            << "You coded all day.\n\n```suggestions\n[\"What next?\", \"Why?\"]\n```\n\n```memory\nProfile: dev\nStyle: brief\n```"
            << "You coded all day." << QStringList{"What next?", "Why?"} << "Profile: dev\nStyle: brief"
            << QStringList{"I:\U0001F4A1 Parsed 2 suggestions"};
        QTest::newRow("numbers are no suggestions")
            << "Text\n```suggestions\n[1, 2]\n```" << "Text" << QStringList() << QString()
            << QStringList{"E:Failed to parse suggestions JSON"};
        QTest::newRow("not json") << "Text\n```suggestions\nnope\n```" << "Text" << QStringList() << QString()
                                  << QStringList{"E:Failed to parse suggestions JSON"};
        QTest::newRow("memory without fields")
            << "Text\n```memory\nhello\n```" << "Text" << QStringList() << QString()
            << QStringList{"I:\U0001F9E0 Ignored memory block that did not match Profile/Style format"};
        QTest::newRow("later profile wins, empty style ignored")
            << "Text\n```memory\nprofile: A\nPROFILE: B\nStyle:\n```" << "Text" << QStringList() << "Profile: B"
            << QStringList();
        QTest::newRow("loose suggestions after label") << "Answer here\nSuggestions: [\"One?\", \"Two?\"]" << "Answer here"
                                                       << QStringList{"One?", "Two?"} << QString()
                                                       << QStringList{"I:\U0001F4A1 Parsed 2 suggestions"};
        QTest::newRow("loose memory after heading")
            << "Answer\n### Memory\nProfile: pm\nStyle: terse" << "Answer" << QStringList() << "Profile: pm\nStyle: terse"
            << QStringList();
        QTest::newRow("heading before fence removed")
            << "Answer\n## Suggestions\n```suggestions\n[\"Q?\"]\n```" << "Answer" << QStringList{"Q?"} << QString()
            << QStringList{"I:\U0001F4A1 Parsed 1 suggestions"};
        QTest::newRow("two suggestion blocks: first read, both removed")
            << "A\n```suggestions\n[\"x\"]\n```\nB\n```suggestions\n[\"y\"]\n```" << "A\nB" << QStringList{"x"}
            << QString() << QStringList{"I:\U0001F4A1 Parsed 1 suggestions"};
        QTest::newRow("memory only") << "Hi\n```memory\nStyle: short\n```" << "Hi" << QStringList() << "Style: short"
                                     << QStringList();
    }
    void parseTakesOutSuggestionsAndMemory()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(QStringList, suggestions);
        QFETCH(QString, memory);
        QFETCH(QStringList, logLines);
        QStringList logged;
        const auto result = ChatMetadataParser::parse(answer, [&](bool isError, const QString& line) {
            logged.append((isError ? QStringLiteral("E:") : QStringLiteral("I:")) + line);
        });
        QCOMPARE(result.text, text);
        QCOMPARE(result.suggestions, suggestions);
        QCOMPARE(result.memory.value_or(QString()), memory);
        QCOMPARE(logged, logLines);
    }

    void recentSuggestionsStayUniqueAndCapped()
    {
        QStringList history;
        ChatMetadataParser::appendRecentSuggestions(history, {"How long?", "  how LONG?  ", "Why?"});
        QCOMPARE(history, (QStringList{"how LONG?", "Why?"}));
        history.clear();
        for (int i = 0; i < 12; ++i)
            history.append(QStringLiteral("q%1").arg(i));
        ChatMetadataParser::appendRecentSuggestions(history, {"new"});
        QCOMPARE(history.size(), 12);
        QCOMPARE(history.first(), QStringLiteral("q1"));
        QCOMPARE(history.last(), QStringLiteral("new"));
    }

    void memoryStoreNormalisesAndCaps()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        DashboardChatMemoryStore store(settings);
        store.save(QStringLiteral("one\r\n\r\n\r\n\r\ntwo"));
        QCOMPARE(store.load(), QStringLiteral("one\n\ntwo"));
        QVERIFY(store.lastUpdatedAt().has_value());
        store.save(QStringLiteral("   "));
        QVERIFY(!settings.contains(QStringLiteral("dashboardChatMemoryBlob")));
        QVERIFY(!store.lastUpdatedAt().has_value());
        store.save(QString(10001, QLatin1Char('a')));
        QCOMPARE(store.load().size(), 10000);
        settings.setString(QStringLiteral("dashboardChatMemoryBlob"), QStringLiteral("  spaced  "));
        QCOMPARE(store.load(), QStringLiteral("spaced"));
        store.clear();
        QVERIFY(!store.lastUpdatedAt().has_value());
    }

    // MARK: Chart blocks

    void blocksCutAnswersIntoTextAndCharts_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shape"); // T text, C chart, per block
        QTest::addColumn<QStringList>("texts");
        const QString bar = QStringLiteral("```chart type=bar\n{\"title\":\"T\",\"x\":[\"a\",\"b\"],\"y\":[1,2]}\n```");
        QTest::newRow("empty") << QString() << "T" << QStringList{QString()};
        QTest::newRow("white space") << "  \n" << "T" << QStringList{"  \n"};
        QTest::newRow("no chart keeps CR") << "a\r\nb" << "T" << QStringList{"a\r\nb"};
        QTest::newRow("paragraph chart paragraph") << "One\n\n" + bar + "\n\nTwo" << "TCT"
                                                   << QStringList{"One\n\n", "\n\nTwo"};
        QTest::newRow("two charts between blank lines") << bar + "\n\n" + bar << "CC" << QStringList();
        QTest::newRow("spaces and capitals in header")
            << "```chart   type = BAR\n{\"title\":\"T\",\"x\":[\"a\"],\"y\":[1]}\n```" << "C" << QStringList();
        QTest::newRow("capital Chart is text") << "```Chart type=bar\n{\"title\":\"T\",\"x\":[\"a\"],\"y\":[1]}\n```"
                                               << "T" << QStringList{"```Chart type=bar\n{\"title\":\"T\",\"x\":[\"a\"],\"y\":[1]}\n```"};
        QTest::newRow("hyphenated type is text") << "```chart type=stacked-bar\n{}\n```" << "T"
                                                 << QStringList{"```chart type=stacked-bar\n{}\n```"};
        QTest::newRow("body on header line") << "```chart type=line {\"title\":\"L\",\"x\":[\"a\"],\"y\":[2]}```" << "C"
                                             << QStringList();
        QTest::newRow("CRLF answer") << "Intro\r\n" + QString(bar).replace("\n", "\r\n") << "TC" << QStringList{"Intro\n"};
        QTest::newRow("backticks inside string cut the body")
            << "```chart type=bar\n{\"title\":\"a```b\",\"x\":[\"a\"],\"y\":[1]}\n```" << "TT"
            << QStringList{"```chart type=bar\n{\"title\":\"a```", "b\",\"x\":[\"a\"],\"y\":[1]}\n```"};
    }
    void blocksCutAnswersIntoTextAndCharts()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shape);
        QFETCH(QStringList, texts);
        const QList<ChatContentBlock> blocks = ChatContentParser::blocks(answer);
        QString got;
        QStringList gotTexts;
        for (const ChatContentBlock& block : blocks) {
            got += block.isChart() ? QLatin1Char('C') : QLatin1Char('T');
            if (!block.isChart())
                gotTexts.append(*block.text);
        }
        QCOMPARE(got, shape);
        QCOMPARE(gotTexts, texts);
    }

    void chartValidation_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("valid");
        QTest::newRow("bar ok") << "bar" << R"({"title":"T","x":["a","b"],"y":[45,2.5]})" << true;
        QTest::newRow("bar without title") << "bar" << R"({"x":["a"],"y":[1]})" << false;
        QTest::newRow("bar empty x") << "bar" << R"({"title":"T","x":[],"y":[]})" << false;
        QTest::newRow("bar y short") << "bar" << R"({"title":"T","x":["a","b"],"y":[1]})" << false;
        QTest::newRow("bar y as string") << "bar" << R"({"title":"T","x":["a"],"y":["1"]})" << false;
        QTest::newRow("bar colour number") << "bar" << R"({"title":"T","x":["a"],"y":[1],"color":5})" << false;
        QTest::newRow("bar colour null") << "bar" << R"({"title":"T","x":["a"],"y":[1],"color":null})" << true;
        QTest::newRow("unknown type") << "scatter" << R"({"title":"T"})" << false;
        QTest::newRow("heatmap rows short") << "heatmap" << R"({"title":"H","x":["a","b"],"y":["r","s","t"],"values":[[1,2],[3,4]]})" << false;
        QTest::newRow("heatmap row one short") << "heatmap" << R"({"title":"H","x":["a","b"],"y":["r"],"values":[[1]]})" << false;
        QTest::newRow("heatmap ok") << "heatmap" << R"({"title":"H","x":["a"],"y":["r"],"values":[[1]]})" << true;
        QTest::newRow("gantt all dropped") << "gantt" << R"({"title":"G","items":[{"label":"a","start":2,"end":2}]})" << false;
        QTest::newRow("gantt start string") << "gantt" << R"({"title":"G","items":[{"label":"a","start":"1","end":2}]})" << false;
        QTest::newRow("stacked all wrong counts") << "stacked_bar" << R"({"title":"S","x":["a","b"],"series":[{"name":"n","values":[1]}]})" << false;
        QTest::newRow("pie is donut") << "pie" << R"({"title":"P","labels":["a"],"values":[1]})" << true;
    }
    void chartValidation()
    {
        QFETCH(QString, type);
        QFETCH(QString, body);
        QFETCH(bool, valid);
        QCOMPARE(ChatChartSpec::parse(type, body).has_value(), valid);
    }

    void chartRecordsKeepOrderAndColours()
    {
        const auto stacked = ChatChartSpec::parse(
            QStringLiteral("stacked_bar"),
            QStringLiteral(R"({"title":"S","x":["a","b"],"series":[{"name":"one","values":[1,2]},{"name":"bad","values":[1]},{"name":"three","values":[3,4],"color":"#1f6feb"}]})"));
        QVERIFY(stacked);
        const auto& s = std::get<StackedBarChartSpec>(stacked->record);
        QCOMPARE(s.series.size(), 2);
        QCOMPARE(s.series.at(0).name, QStringLiteral("one"));
        QCOMPARE(s.series.at(1).colorHex.value_or(QString()), QStringLiteral("1F6FEB"));

        const auto donut = ChatChartSpec::parse(QStringLiteral("pie"),
                                                QStringLiteral(R"({"title":"D","labels":["a","b"],"values":[1,2],"colors":["#F96E00"]})"));
        QVERIFY(donut);
        QCOMPARE(donut->kind, ChatChartSpec::Kind::donut);
        QCOMPARE(std::get<DonutChartSpec>(donut->record).colorHexes,
                 (QList<std::optional<QString>>{std::nullopt, std::nullopt}));
        const auto twoColours = ChatChartSpec::parse(
            QStringLiteral("donut"), QStringLiteral(R"({"title":"D","labels":["a","b"],"values":[1,2],"colors":["#F96E00","zz"]})"));
        QCOMPARE(std::get<DonutChartSpec>(twoColours->record).colorHexes,
                 (QList<std::optional<QString>>{QStringLiteral("F96E00"), std::nullopt}));

        const auto gantt = ChatChartSpec::parse(
            QStringLiteral("gantt"),
            QStringLiteral(R"({"title":"G","items":[{"label":"a","start":1,"end":1},{"label":"b","start":9,"end":10.5}]})"));
        QCOMPARE(std::get<GanttChartSpec>(gantt->record).items.size(), 1);
    }

    void sanitizeHex_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("lower with spaces and hash") << " #f96e00 " << "F96E00";
        QTest::newRow("eight digits") << "#801f6feb" << "801F6FEB";
        QTest::newRow("two hashes") << "##F96E00" << "";
        QTest::newRow("three digits") << "abc" << "";
        QTest::newRow("letter beyond F") << "F96E0G" << "";
        QTest::newRow("empty") << "" << "";
    }
    void sanitizeHex()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(ChatChartSpec::sanitizeHex(input).value_or(QString()), output);
    }

    // MARK: Tool summaries and debug texts

    void toolSummaries_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode"); // -1: none
        QTest::addColumn<QString>("summary");
        QTest::newRow("sqlite start") << "SQLITE3 db \"select\"" << "" << -1 << "Running database query\u2026";
        QTest::newRow("other start") << "ls" << "" << -1 << "Running tool\u2026";
        QTest::newRow("three rows") << "sqlite3 x" << "a\n\nb\n\nc\n" << 0 << "Database query returned 3 rows";
        QTest::newRow("one row") << "sqlite3 x" << "a\n" << 0 << "Database query returned 1 row";
        QTest::newRow("blank output") << "ls" << "  \n" << 0 << "Tool completed";
        QTest::newRow("exit 127") << "ls" << "lots" << 127 << "Tool failed (exit 127)";
        QTest::newRow("no exit code, output") << "ls" << "x\ny" << -1 << "Tool returned 2 rows";
        QTest::newRow("data fetch") << "fetchTimeline {}" << "  Fetched 3 cards.\n" << 0 << "Fetched 3 cards.";
    }
    void toolSummaries()
    {
        QFETCH(QString, command);
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        QFETCH(QString, summary);
        QCOMPARE(ChatService::toolSummary(command, output, exitCode < 0 ? std::nullopt : std::optional<qint64>(exitCode)),
                 summary);
    }

    void debugDescriptions()
    {
        DashboardChatRequest gemini;
        gemini.provider = DashboardChatProvider::gemini;
        gemini.systemInstruction = QString();
        gemini.history = {DashboardChatTurn::user(QStringLiteral("Hi")), DashboardChatTurn::assistant(QStringLiteral("Yo"))};
        QCOMPARE(ChatService::debugDescription(gemini, false),
                 QStringLiteral("[Gemini Dashboard Chat]\n\nContents:\n\nUser: Hi\n\nAssistant: Yo"));
        DashboardChatRequest codex;
        codex.provider = DashboardChatProvider::codex;
        codex.prompt = QStringLiteral("question");
        codex.sessionId = QStringLiteral("abc");
        QCOMPARE(ChatService::debugDescription(codex, true), QStringLiteral("[Resuming session abc] question"));
        QCOMPARE(ChatService::debugDescription(codex, false), QStringLiteral("question"));
    }

    void recordsAndTitles()
    {
        QCOMPARE(ChatDebugEntry::rawValue(ChatDebugEntry::EntryType::info).toUtf8().size(), 11);
        QVERIFY(!ChatMessage::roleFromText(QStringLiteral("User")));
        ChatWorkStatus status;
        status.thinkingText = QStringLiteral(" \n ");
        status.tools.append({QUuid::createUuid(), QStringLiteral("ls"), ChatWorkStatus::ToolState::completed,
                             QStringLiteral("done"), QStringLiteral("  "), 0});
        QVERIFY(!status.hasDetails());
        status.tools[0].output = QStringLiteral(".");
        QVERIFY(status.hasDetails());

        auto user = [](const QString& text) {
            return ChatMessage{QUuid::createUuid(), ChatMessage::Role::user, text, QDateTime::currentDateTime(), {}};
        };
        QCOMPARE(ChatService::conversationTitle({user(QString(100, QLatin1Char('x')))}).size(), 80);
        QCOMPARE(ChatService::conversationTitle({user(QStringLiteral(" two\nlines "))}), QStringLiteral("two lines"));
        QCOMPARE(ChatService::conversationTitle({}), QStringLiteral("New chat"));
        QVERIFY(ChatService::isReusableSessionId(QStringLiteral("019a-thread.1:x_y")));
        QVERIFY(!ChatService::isReusableSessionId(QStringLiteral("a b")));
        QVERIFY(!ChatService::isReusableSessionId(QString(129, QLatin1Char('a'))));
        QVERIFY(!ChatService::isReusableSessionId(QStringLiteral("a\"; rm")));
    }
};

QTEST_GUILESS_MAIN(ChatAnswerTextTest)
#include "tst_chat_answer_text.moc"
