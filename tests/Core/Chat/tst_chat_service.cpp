#include "Core/AI/Agents/ClaudeProvider.h"
#include "Core/AI/Agents/CodexProvider.h"
#include "Core/AI/ChatEventStream.h"
#include "Core/AI/LLMService.h"
#include "Core/Chat/ChatService.h"
#include "Core/Chat/DashboardChatMemoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/Logging.h"
#include "helpers/FakeAgents.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/ScriptedChat.h"
#include "helpers/StorageFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

namespace {

struct Fixture {
    StorageFixture storage;
    ScriptedChat llm;
    std::unique_ptr<ChatService> service;

    Fixture()
    {
        storage.open();
        service = std::make_unique<ChatService>(ChatServiceEnvironment{&llm, &storage.storage(), &storage.settings, nullptr, {}});
    }
    // A turn asks `llm` for its stream on the global pool, and the worker
    // still holds the stand-in's lock when the stream is already seen here.
    ~Fixture()
    {
        service.reset();
        drainGlobalPool();
    }
    qsizetype streamIndex = -1;
    std::shared_ptr<ChatEventStream> current;

    // Sends a question and takes the stream its turn reads.
    void send(const QString& text, DashboardChatProvider provider)
    {
        service->sendMessage(text, provider);
        nextStream();
    }
    void nextStream()
    {
        current = llm.stream(++streamIndex);
        QVERIFY(current);
    }
    ChatEventStream& stream() { return *current; }
    void push(const ChatStreamEvent& event) { stream().push(event); }
    // Ends the current stream and waits for the turn's end.
    void finish(std::optional<ProviderError> error = std::nullopt)
    {
        QSignalSpy finished(service.get(), &ChatService::turnFinished);
        if (error)
            stream().finish(*error);
        else
            stream().finish();
        QVERIFY(finished.wait(5000));
    }
    void waitForText(const QString& text)
    {
        QTRY_COMPARE_WITH_TIMEOUT(service->streamingText(), text, 5000);
    }
    QString assistantText() const
    {
        for (qsizetype i = service->messages().size() - 1; i >= 0; --i) {
            if (service->messages().at(i).role == ChatMessage::Role::assistant)
                return service->messages().at(i).content;
        }
        return QString();
    }
};

QStringList logTexts(const ChatService& service)
{
    QStringList lines;
    for (const ChatDebugEntry& entry : service.debugLog())
        lines.append(entry.content);
    return lines;
}

} // namespace

class ChatServiceTest : public QObject {
    Q_OBJECT

private slots:
    void deltasTenMillisecondsApartGiveOneImmediateAndOneDelayedRefresh()
    {
        Fixture f;
        f.send(QStringLiteral("Hi"), DashboardChatProvider::gemini);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> refreshes;
        connect(f.service.get(), &ChatService::streamingTextChanged, this, [&] { refreshes.append(clock.elapsed()); });
        f.push(ChatStreamEvent::textDelta(QStringLiteral("Hel")));
        f.waitForText(QStringLiteral("Hel"));
        QTest::qWait(10);
        f.push(ChatStreamEvent::textDelta(QStringLiteral("lo")));
        f.waitForText(QStringLiteral("Hello"));
        QCOMPARE(refreshes.size(), 2);
        QVERIFY2(refreshes.at(1) - refreshes.at(0) >= ChatService::streamingRefreshMs - 1,
                 qPrintable(QStringLiteral("%1 ms apart").arg(refreshes.at(1) - refreshes.at(0))));
        QCOMPARE(f.assistantText(), QStringLiteral("Hello"));
        disconnect(f.service.get(), &ChatService::streamingTextChanged, this, nullptr);
        f.finish();
    }

    void aToolRunSeparatesTextsByOneSpaceAndEndsLastInFirstOut()
    {
        Fixture f;
        f.send(QStringLiteral("Count"), DashboardChatProvider::gemini);
        f.push(ChatStreamEvent::textDelta(QStringLiteral("Found")));
        f.push(ChatStreamEvent::toolStart(QStringLiteral("sqlite3 one")));
        f.push(ChatStreamEvent::toolStart(QStringLiteral("ls two")));
        f.push(ChatStreamEvent::toolEnd(QStringLiteral("x"), 0));
        f.push(ChatStreamEvent::toolEnd(QStringLiteral(""), 2));
        f.push(ChatStreamEvent::textDelta(QStringLiteral("it")));
        QTRY_COMPARE(f.service->workStatus()->tools.size(), 2);
        QTRY_COMPARE(f.service->workStatus()->tools.at(0).state, ChatWorkStatus::ToolState::failed);
        const ChatWorkStatus status = *f.service->workStatus();
        QCOMPARE(status.tools.at(1).state, ChatWorkStatus::ToolState::completed); // the later start ended first
        QCOMPARE(status.tools.at(1).summary, QStringLiteral("Tool returned 1 row"));
        QCOMPARE(status.stage, ChatWorkStatus::Stage::error); // a delta after a failed run keeps the error
        QCOMPARE(status.errorMessage, std::optional<QString>(QStringLiteral("Database query failed (exit 2)")));
        f.push(ChatStreamEvent::complete(QStringLiteral("ignored, text was streamed")));
        f.finish();
        QCOMPARE(f.assistantText(), QStringLiteral("Found it"));
        QCOMPARE(f.service->conversationHistory().last().content, QStringLiteral("Found it"));
    }

    void anAnswerEmptyWithoutItsBlocksRemovesItsMessage()
    {
        Fixture f;
        f.send(QStringLiteral("Hi"), DashboardChatProvider::gemini);
        f.push(ChatStreamEvent::textDelta(QStringLiteral(" ")));
        f.waitForText(QStringLiteral(" "));
        QCOMPARE(f.service->messages().size(), 2);
        f.push(ChatStreamEvent::error(QStringLiteral("rate limited")));
        f.push(ChatStreamEvent::textDelta(QStringLiteral("\n```memory\nnothing useful\n```")));
        f.finish();
        QCOMPARE(f.service->messages().size(), 1);
        QCOMPARE(f.service->conversationHistory().size(), 1);
        QVERIFY(f.service->workStatus());
        QCOMPARE(f.service->workStatus()->stage, ChatWorkStatus::Stage::error);
    }

    void aFinishedAnswerKeepsSuggestionsAndMemoryApart()
    {
        Fixture f;
        f.send(QStringLiteral("Hi"), DashboardChatProvider::codex);
        f.push(ChatStreamEvent::sessionStarted(QStringLiteral("thread-1")));
        f.push(ChatStreamEvent::complete(
            QStringLiteral("You wrote code.\n\n```suggestions\n[\"Why?\", \"When?\"]\n```\n\n```memory\nProfile: dev\nStyle: brief\n```")));
        f.finish();
        QCOMPARE(f.assistantText(), QStringLiteral("You wrote code."));
        QCOMPARE(f.service->currentSuggestions(), (QStringList{"Why?", "When?"}));
        QCOMPARE(DashboardChatMemoryStore(f.storage.settings).load(), QStringLiteral("Profile: dev\nStyle: brief"));
        // The memory changed, so the agent's session starts afresh next time.
        QVERIFY(!f.service->currentSessionId());
        QVERIFY(logTexts(*f.service).contains(QStringLiteral("\u267B\uFE0F Reset CLI session: dashboard memory changed")));
        QVERIFY(logTexts(*f.service).contains(QStringLiteral("\U0001F9E0 Memory updated (25 chars)")));
    }

    void aResumedTurnWithoutItsSessionRunsOnceMoreFresh()
    {
        Fixture f;
        f.send(QStringLiteral("First"), DashboardChatProvider::codex);
        f.push(ChatStreamEvent::sessionStarted(QStringLiteral("thread-1")));
        f.push(ChatStreamEvent::complete(QStringLiteral("One.")));
        f.finish();
        QCOMPARE(f.service->currentSessionId(), std::optional<QString>(QStringLiteral("thread-1")));

        f.send(QStringLiteral("Second"), DashboardChatProvider::codex);
        QCOMPARE(f.llm.requests().last().sessionId, std::optional<QString>(QStringLiteral("thread-1")));
        QCOMPARE(f.llm.requests().last().prompt, QStringLiteral("Second"));
        f.push(ChatStreamEvent::error(QStringLiteral("Error: No rollout found for thread id thread-1")));
        f.stream().finish();
        f.nextStream();
        QCOMPARE(f.llm.requests().size(), 3);
        QVERIFY(!f.llm.requests().last().sessionId);
        QVERIFY(f.llm.requests().last().prompt.endsWith(QLatin1String("User: First\n\nAssistant: One.\n\nUser: Second\n\nAssistant:")));
        QVERIFY(!f.service->error());
        QVERIFY(logTexts(*f.service).contains(QStringLiteral("Saved CLI session is unavailable; rebuilding from conversation history")));
        f.push(ChatStreamEvent::complete(QStringLiteral("Two.")));
        f.finish();
        QCOMPARE(f.assistantText(), QStringLiteral("Two."));
    }

    void aSessionIsReusedOnlyWithItsOwnAgent()
    {
        Fixture f;
        f.send(QStringLiteral("First"), DashboardChatProvider::codex);
        f.push(ChatStreamEvent::sessionStarted(QStringLiteral("thread-1")));
        f.push(ChatStreamEvent::complete(QStringLiteral("One.")));
        f.finish();
        f.send(QStringLiteral("Second"), DashboardChatProvider::claude);
        QVERIFY(!f.llm.requests().last().sessionId);
        QVERIFY(f.llm.requests().last().prompt.startsWith(QLatin1String("You are a friendly assistant in Ombrix")));
        f.push(ChatStreamEvent::sessionStarted(QStringLiteral("bad id; rm -rf ~")));
        f.push(ChatStreamEvent::complete(QStringLiteral("Two.")));
        f.finish();
        f.send(QStringLiteral("Third"), DashboardChatProvider::claude);
        QVERIFY(!f.llm.requests().last().sessionId); // an id that is no plain token is never passed on
        f.finish();
    }

    void clearingMidTurnCancelsTheStreamAndDropsItsEvents()
    {
        Fixture f;
        f.send(QStringLiteral("Hi"), DashboardChatProvider::claude);
        f.push(ChatStreamEvent::textDelta(QStringLiteral("Partial")));
        f.waitForText(QStringLiteral("Partial"));
        const std::shared_ptr<ChatEventStream> stream = f.current;
        f.service->clearConversation();
        QVERIFY(stream->cancellation().isCancelled());
        QVERIFY(!f.service->isProcessing());
        stream->push(ChatStreamEvent::textDelta(QStringLiteral(" more")));
        QTest::qWait(100);
        QVERIFY(f.service->messages().isEmpty());
        QVERIFY(f.service->streamingText().isEmpty());
    }

    void aFailedStreamReplacesThePartialAnswer()
    {
        Fixture f;
        f.send(QStringLiteral("Hi"), DashboardChatProvider::gemini);
        f.push(ChatStreamEvent::textDelta(QStringLiteral("Partial")));
        f.waitForText(QStringLiteral("Partial"));
        const QUuid partialId = f.service->messages().last().id;
        f.push(ChatStreamEvent::error(QStringLiteral("Boom")));
        f.finish(ProviderError(QStringLiteral("X"), 1, QStringLiteral("Boom")));
        QCOMPARE(f.service->messages().size(), 2);
        QCOMPARE(f.assistantText(), QStringLiteral("I encountered an error: Boom"));
        QVERIFY(f.service->messages().last().id != partialId);
        QCOMPARE(f.service->conversationHistory().size(), 1);
        QVERIFY(logTexts(*f.service).contains(QStringLiteral("LLM error: Boom")));
    }

    void turnsAreSavedReopenedAndAFailedSaveIsPublished()
    {
        Fixture f;
        f.send(QStringLiteral("Hello\nthere"), DashboardChatProvider::codex);
        f.push(ChatStreamEvent::sessionStarted(QStringLiteral("thread-7")));
        f.push(ChatStreamEvent::complete(QStringLiteral("Hi.")));
        QSignalSpy listed(f.service.get(), &ChatService::conversationsChanged);
        f.finish();
        QVERIFY(listed.wait(5000));
        QCOMPARE(f.service->conversations().size(), 1);
        const ChatConversationRecord record = f.service->conversations().first();
        QCOMPARE(record.title, QStringLiteral("Hello there"));
        QCOMPARE(record.provider, QStringLiteral("codex"));
        QCOMPARE(record.cliSessionId, std::optional<QString>(QStringLiteral("thread-7")));
        QCOMPARE(f.storage->fetchChatMessages(record.id).size(), 2);

        f.service->clearConversation();
        QSignalSpy loaded(f.service.get(), &ChatService::conversationLoaded);
        f.service->loadConversation(record);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(f.service->conversationHistory().size(), 2);
        f.send(QStringLiteral("More"), DashboardChatProvider::codex);
        QCOMPARE(f.llm.requests().last().sessionId, std::optional<QString>(QStringLiteral("thread-7")));

        // The messages table goes away: the save fails and says so.
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(f.storage.dbPath().toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_busy_timeout(db, 5000);
            QCOMPARE(sqlite3_exec(db, "DROP TABLE chat_messages", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        QSignalSpy failed(f.service.get(), &ChatService::saveFailed);
        f.push(ChatStreamEvent::complete(QStringLiteral("Ok.")));
        f.finish();
        QVERIFY(failed.wait(5000));
    }

    void debugLinesOnTheConsoleAreCut()
    {
        Fixture f;
        LogCapture capture;
        f.send(QString(1000, QLatin1Char('q')), DashboardChatProvider::gemini);
        const QStringList lines = capture.linesStartingWith(QStringLiteral("[\U0001F4DD USER] "));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().size(), ChatService::debugEchoLimit);
        QCOMPARE(f.service->debugLog().first().content.size(), 1000); // the panel keeps it whole
        f.finish();
    }

    void theAgentsGetTheFullReadOnlyPromptFreshAndTheQuestionWhenResumed_data()
    {
        QTest::addColumn<bool>("claude");
        QTest::newRow("codex") << false;
        QTest::newRow("claude") << true;
    }
    void theAgentsGetTheFullReadOnlyPromptFreshAndTheQuestionWhenResumed()
    {
        QFETCH(bool, claude);
        Fixture f;
        FakeAgents agents; // after the storage's folders: its home has the agents on PATH
        AgentCLIEnvironment environment;
        environment.settings = &f.storage.settings;
        environment.workingDirectory = agents.path();
        if (claude) {
            f.llm.claude = std::make_shared<ClaudeProvider>(environment);
            agents.script(1, QStringLiteral("stdout"),
                          "{\"type\":\"system\",\"session_id\":\"s-1\"}\n{\"type\":\"result\",\"result\":\"One.\"}\n");
            agents.script(2, QStringLiteral("stdout"), "{\"type\":\"result\",\"result\":\"Two.\"}\n");
        } else {
            f.llm.codex = std::make_shared<CodexProvider>(environment);
            agents.script(1, QStringLiteral("stdout"),
                          "{\"type\":\"thread.started\",\"thread_id\":\"t-1\"}\n"
                          "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"One.\"}}\n");
            agents.script(2, QStringLiteral("stdout"),
                          "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"Two.\"}}\n");
        }
        const DashboardChatProvider provider = claude ? DashboardChatProvider::claude : DashboardChatProvider::codex;
        QSignalSpy finished(f.service.get(), &ChatService::turnFinished);
        f.send(QStringLiteral("What did I do?"), provider);
        QVERIFY(finished.wait(60000));
        const QString database = qEnvironmentVariable("OMBRIX_HOME") + QStringLiteral("/chunks.sqlite");
        const QString stdin1 = QString::fromUtf8(agents.read(QStringLiteral("stdin-1")));
        QVERIFY2(stdin1.contains(QStringLiteral("Query: sqlite3 -readonly -safe \"") + database + QStringLiteral("\" \"YOUR SQL\"")),
                 qPrintable(f.assistantText() + QLatin1Char('\n') + stdin1.left(300)));
        QVERIFY(stdin1.endsWith(QLatin1String("User: What did I do?\n\nAssistant:")));
        const QString args1 = QString::fromUtf8(agents.read(QStringLiteral("args-1")));
        if (claude) {
            QVERIFY(args1.contains(QStringLiteral("Bash(sqlite3 -readonly -safe \"") + database + QStringLiteral("\" *)")));
            QVERIFY(!args1.contains(QLatin1String("Bash(sqlite3 *)")));
            QVERIFY(args1.contains(QLatin1String("--permission-mode\ndefault\n")));
        } else {
            QVERIFY(args1.contains(QLatin1String("sandbox_mode=read-only")));
        }
        QCOMPARE(f.assistantText(), QStringLiteral("One."));

        f.send(QStringLiteral("And then?"), provider);
        QVERIFY(finished.wait(60000));
        QCOMPARE(QString::fromUtf8(agents.read(QStringLiteral("stdin-2"))).trimmed(), QStringLiteral("And then?"));
        QVERIFY(QString::fromUtf8(agents.read(QStringLiteral("args-2"))).contains(claude ? QLatin1String("s-1") : QLatin1String("t-1")));
        QCOMPARE(f.assistantText(), QStringLiteral("Two."));
    }
};

QTEST_GUILESS_MAIN(ChatServiceTest)
#include "tst_chat_service.moc"
