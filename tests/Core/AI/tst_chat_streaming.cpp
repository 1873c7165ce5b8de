#include "Core/AI/AITestSupport.h"

#include "Core/AI/ChatEventStream.h"
#include "Core/AI/ChatStreamingProviders.h"
#include "Core/AI/LLMService.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/SecretStore.h"

#include <QSignalSpy>
#include <QThread>

#include <thread>

Q_DECLARE_METATYPE(DashboardChatProvider)

char* toString(const ChatStreamEvent& event)
{
    return QTest::toString(QStringLiteral("%1(%2, %3)")
                               .arg(int(event.kind))
                               .arg(event.text, event.exitCode ? QString::number(*event.exitCode) : QStringLiteral("-")));
}
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString notConfiguredText =
    QStringLiteral("Gemini is not configured. Add your Gemini API key in Settings > Providers.");

// Everything a stream yields until it ends, and the error it ends with.
struct Drained {
    QList<ChatStreamEvent> events;
    std::optional<ProviderError> error;
};

Drained drain(ChatEventStream& stream)
{
    Drained drained;
    try {
        while (const auto event = stream.next(QDeadlineTimer(5000)))
            drained.events.append(*event);
        if (!stream.atEnd())
            qFatal("stream did not end in time");
    } catch (const ProviderError& error) {
        drained.error = error;
    }
    return drained;
}

// A Gemini provider whose dashboard chat records what it was asked.
class FakeGemini : public TimelineProvider, public GeminiDashboardChatting {
public:
    TranscriptionResult transcribeScreenshots(const QList<Screenshot>&, const QDateTime&, std::optional<qint64>) override
    {
        return {};
    }
    CardGenerationResult generateActivityCards(const QList<Observation>&, const ActivityGenerationContext&,
                                               std::optional<qint64>) override
    {
        return {};
    }
    std::shared_ptr<ChatEventStream> generateDashboardChatStreaming(const QString& systemInstruction,
                                                                    const QList<DashboardChatTurn>& history) override
    {
        calls.append({systemInstruction, history});
        return stream;
    }

    struct Call {
        QString systemInstruction;
        QList<DashboardChatTurn> history;
    };
    QList<Call> calls;
    std::shared_ptr<ChatEventStream> stream = std::make_shared<ChatEventStream>();
};

// A Gemini provider built before its chat existed.
class CardsOnlyGemini : public TimelineProvider {
public:
    TranscriptionResult transcribeScreenshots(const QList<Screenshot>&, const QDateTime&, std::optional<qint64>) override
    {
        return {};
    }
    CardGenerationResult generateActivityCards(const QList<Observation>&, const ActivityGenerationContext&,
                                               std::optional<qint64>) override
    {
        return {};
    }
};

class FakeAgent : public CommandLineChatProvider {
public:
    explicit FakeAgent(QString name) : name(std::move(name)) {}
    std::shared_ptr<ChatEventStream> generateChatStreaming(const QString& prompt,
                                                           const std::optional<QString>& sessionId) override
    {
        calls.append({prompt, sessionId});
        return stream;
    }

    QString name;
    QList<std::pair<QString, std::optional<QString>>> calls;
    std::shared_ptr<ChatEventStream> stream = std::make_shared<ChatEventStream>();
};

class FakeFactory : public TimelineProviderFactory {
public:
    std::shared_ptr<TimelineProvider> makeGemini(const QString& key) override
    {
        geminiKeys.append(key);
        return gemini;
    }

    std::shared_ptr<CommandLineChatProvider> makeCodexChat() override
    {
        agentsMade.append(codex);
        return codex;
    }
    std::shared_ptr<CommandLineChatProvider> makeClaudeChat() override
    {
        agentsMade.append(claude);
        return claude;
    }

    std::shared_ptr<TimelineProvider> gemini = std::make_shared<FakeGemini>();
    QStringList geminiKeys;
    std::shared_ptr<FakeAgent> codex = std::make_shared<FakeAgent>(QStringLiteral("codex"));
    std::shared_ptr<FakeAgent> claude = std::make_shared<FakeAgent>(QStringLiteral("claude"));
    QList<std::shared_ptr<FakeAgent>> agentsMade;
};

// A factory that keeps the default chat hooks.
class DefaultChatFactory : public FakeFactory {
public:
    std::shared_ptr<CommandLineChatProvider> makeCodexChat() override { return TimelineProviderFactory::makeCodexChat(); }
    std::shared_ptr<CommandLineChatProvider> makeClaudeChat() override { return TimelineProviderFactory::makeClaudeChat(); }
};

struct ServiceFixture {
    explicit ServiceFixture(std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>())
        : factory(std::move(factory))
    {
    }

    TempSettings settings;
    InMemorySecretStore secrets;
    KeychainManager keychain{secrets};
    std::shared_ptr<FakeFactory> factory;
    LLMService service{LLMServiceEnvironment{&settings.store, &keychain, {}, factory, nullptr}};

    void storeGeminiKey(const QString& key)
    {
        secrets.write(KeychainManager::serviceName(QStringLiteral("gemini")), QStringLiteral("gemini"), key);
    }
    FakeGemini& gemini() { return static_cast<FakeGemini&>(*factory->gemini); }
};

DashboardChatRequest request(DashboardChatProvider provider)
{
    DashboardChatRequest request;
    request.provider = provider;
    request.prompt = QStringLiteral("What did I do this morning?");
    request.sessionId = QStringLiteral("session-7");
    request.systemInstruction = QStringLiteral("You answer questions about the user's day.");
    request.history = {DashboardChatTurn::user(QStringLiteral("Hi")), DashboardChatTurn::assistant(QStringLiteral("Hello")),
                       DashboardChatTurn::user(QStringLiteral("What did I do this morning?"))};
    return request;
}

} // namespace

class TestChatStreaming : public QObject {
    Q_OBJECT

private slots:
    // MARK: The event stream

    void eventsFromAnotherThreadArriveInOrderThenTheStreamEnds()
    {
        ChatEventStream stream;
        std::thread producer([&stream] {
            stream.push(ChatStreamEvent::toolStart(QStringLiteral("fetchTimeline")));
            stream.push(ChatStreamEvent::toolEnd(QStringLiteral("3 cards"), std::nullopt));
            stream.push(ChatStreamEvent::complete(QStringLiteral("Done.")));
            stream.finish();
            stream.push(ChatStreamEvent::textDelta(QStringLiteral("late")));
            stream.finish(ProviderError(QStringLiteral("Late"), 1));
        });
        producer.join();
        const Drained drained = drain(stream);
        QCOMPARE(drained.events,
                 (QList<ChatStreamEvent>{ChatStreamEvent::toolStart(QStringLiteral("fetchTimeline")),
                                         ChatStreamEvent::toolEnd(QStringLiteral("3 cards"), std::nullopt),
                                         ChatStreamEvent::complete(QStringLiteral("Done."))}));
        QVERIFY(!drained.error);
        QVERIFY(!stream.error());
    }

    void anErrorEndIsThrownOnlyAfterTheBufferedEvents()
    {
        ChatEventStream stream;
        stream.push(ChatStreamEvent::textDelta(QStringLiteral("Part")));
        stream.finish(ProviderError(QStringLiteral("GeminiError"), 503, QStringLiteral("unavailable")));
        QVERIFY(!stream.atEnd());
        QCOMPARE(stream.next(QDeadlineTimer(0)), ChatStreamEvent::textDelta(QStringLiteral("Part")));
        QVERIFY(stream.atEnd());
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                stream.next(QDeadlineTimer(0));
                QFAIL("expected the stream's error");
            } catch (const ProviderError& error) {
                QCOMPARE(error.domain, QStringLiteral("GeminiError"));
                QCOMPARE(error.code, qint64(503));
            }
        }
    }

    void nextWaitsForALateEventAndTimesOutWithoutEnding()
    {
        ChatEventStream stream;
        QVERIFY(!stream.next(QDeadlineTimer(20)));
        QVERIFY(!stream.atEnd());

        std::thread producer([&stream] {
            QThread::msleep(50);
            stream.push(ChatStreamEvent::sessionStarted(QStringLiteral("abc")));
        });
        const auto event = stream.next(QDeadlineTimer(5000));
        producer.join();
        QCOMPARE(event, ChatStreamEvent::sessionStarted(QStringLiteral("abc")));
    }

    void changedIsDeliveredOnTheReceiversThread()
    {
        auto stream = std::make_shared<ChatEventStream>();
        QObject receiver;
        QList<ChatStreamEvent> received;
        bool everyCallOnThisThread = true;
        connect(stream.get(), &ChatEventStream::changed, &receiver, [&] {
            everyCallOnThisThread &= QThread::currentThread() == receiver.thread();
            received += stream->takeAvailable();
        });
        std::thread producer([stream] {
            stream->push(ChatStreamEvent::textDelta(QStringLiteral("Hel")));
            stream->push(ChatStreamEvent::textDelta(QStringLiteral("lo")));
            stream->finish();
        });
        producer.join();
        QVERIFY(received.isEmpty()); // queued, not called on the producer's thread
        QTRY_VERIFY(stream->atEnd());
        QTRY_COMPARE(received.size(), 2);
        QVERIFY(everyCallOnThisThread);
        QCOMPARE(received.last(), ChatStreamEvent::textDelta(QStringLiteral("lo")));
    }

    void cancelDropsTheBufferAndStopsTheProducer()
    {
        ChatEventStream stream;
        stream.push(ChatStreamEvent::thinking(QStringLiteral("hmm")));
        stream.cancel();
        stream.push(ChatStreamEvent::complete(QStringLiteral("too late")));
        stream.finish(ProviderError(QStringLiteral("GeminiError"), 500));
        QVERIFY(stream.cancellation().isCancelled());
        const Drained drained = drain(stream);
        QVERIFY(drained.events.isEmpty());
        QVERIFY(!drained.error);
    }

    // MARK: Gemini

    void geminiWithoutAKeyYieldsOneErrorEventThenThrows_data()
    {
        QTest::addColumn<std::optional<QString>>("storedKey");
        QTest::newRow("no key stored") << std::optional<QString>();
        QTest::newRow("empty key stored") << std::optional<QString>(QString());
    }

    void geminiWithoutAKeyYieldsOneErrorEventThenThrows()
    {
        QFETCH(std::optional<QString>, storedKey);
        ServiceFixture f;
        if (storedKey)
            f.storeGeminiKey(*storedKey);
        const auto stream = f.service.generateChatStreaming(request(DashboardChatProvider::gemini));
        const Drained drained = drain(*stream);
        QCOMPARE(drained.events, QList<ChatStreamEvent>{ChatStreamEvent::error(notConfiguredText)});
        QVERIFY(drained.error);
        QCOMPARE(drained.error->domain, QStringLiteral("LLMService"));
        QCOMPARE(drained.error->code, qint64(1101));
        QCOMPARE(drained.error->localizedDescription, notConfiguredText);
        QVERIFY(f.factory->geminiKeys.isEmpty());
        QVERIFY(f.gemini().calls.isEmpty());
    }

    void geminiGetsTheSystemInstructionAndHistoryOnly_data()
    {
        QTest::addColumn<std::optional<QString>>("systemInstruction");
        QTest::addColumn<QString>("sent");
        QTest::newRow("present") << std::optional<QString>(QStringLiteral("Be brief.")) << QStringLiteral("Be brief.");
        QTest::newRow("absent is sent empty") << std::optional<QString>() << QString();
    }

    void geminiGetsTheSystemInstructionAndHistoryOnly()
    {
        QFETCH(std::optional<QString>, systemInstruction);
        QFETCH(QString, sent);
        ServiceFixture f;
        f.storeGeminiKey(QStringLiteral("AIza-test"));
        DashboardChatRequest chat = request(DashboardChatProvider::gemini);
        chat.systemInstruction = systemInstruction;

        const auto stream = f.service.generateChatStreaming(chat);
        QCOMPARE(stream, f.gemini().stream);
        QCOMPARE(f.factory->geminiKeys, QStringList{QStringLiteral("AIza-test")});
        QCOMPARE(f.gemini().calls.size(), 1);
        const FakeGemini::Call& call = f.gemini().calls.first();
        QCOMPARE(call.systemInstruction, sent);
        QCOMPARE(call.history.size(), chat.history.size());
        for (qsizetype i = 0; i < chat.history.size(); ++i) {
            QCOMPARE(call.history[i].role, chat.history[i].role);
            QCOMPARE(call.history[i].content, chat.history[i].content);
        }
        QVERIFY(f.factory->agentsMade.isEmpty());
    }

    void aGeminiProviderWithoutChatEndsWithAnError()
    {
        ServiceFixture f;
        f.storeGeminiKey(QStringLiteral("AIza-test"));
        f.factory->gemini = std::make_shared<CardsOnlyGemini>();
        const Drained drained = drain(*f.service.generateChatStreaming(request(DashboardChatProvider::gemini)));
        QCOMPARE(drained.events.size(), 1);
        QCOMPARE(drained.events.first().kind, ChatStreamEvent::Kind::error);
        QVERIFY(drained.error);
        QCOMPARE(drained.error->domain, QStringLiteral("GeminiProvider"));
    }

    // MARK: Command-line agents

    void agentsGetThePromptAndSessionIdUnchanged_data()
    {
        QTest::addColumn<DashboardChatProvider>("provider");
        QTest::addColumn<std::optional<QString>>("sessionId");
        QTest::newRow("codex, session") << DashboardChatProvider::codex << std::optional<QString>(QStringLiteral("thread-42"));
        QTest::newRow("codex, no session") << DashboardChatProvider::codex << std::optional<QString>();
        QTest::newRow("codex, empty session") << DashboardChatProvider::codex << std::optional<QString>(QString());
        QTest::newRow("claude, session") << DashboardChatProvider::claude << std::optional<QString>(QStringLiteral("sess-1"));
        QTest::newRow("claude, no session") << DashboardChatProvider::claude << std::optional<QString>();
    }

    void agentsGetThePromptAndSessionIdUnchanged()
    {
        QFETCH(DashboardChatProvider, provider);
        QFETCH(std::optional<QString>, sessionId);
        ServiceFixture f;
        f.storeGeminiKey(QStringLiteral("AIza-test"));
        DashboardChatRequest chat = request(provider);
        chat.sessionId = sessionId;

        const auto stream = f.service.generateChatStreaming(chat);
        const std::shared_ptr<FakeAgent> agent =
            provider == DashboardChatProvider::codex ? f.factory->codex : f.factory->claude;
        QCOMPARE(f.factory->agentsMade, QList<std::shared_ptr<FakeAgent>>{agent});
        QCOMPARE(stream, agent->stream);
        QCOMPARE(agent->calls.size(), 1);
        QCOMPARE(agent->calls.first().first, chat.prompt);
        QCOMPARE(agent->calls.first().second.has_value(), sessionId.has_value());
        if (sessionId)
            QCOMPARE(*agent->calls.first().second, *sessionId);
        QVERIFY(f.factory->geminiKeys.isEmpty());
    }

    void agentsThatAreNotBuiltYetReportItAndEndWithAnError_data()
    {
        QTest::addColumn<DashboardChatProvider>("provider");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("message");
        QTest::newRow("codex") << DashboardChatProvider::codex << QStringLiteral("CodexProvider")
                               << QStringLiteral("The Codex command-line agent is not available yet.");
        QTest::newRow("claude") << DashboardChatProvider::claude << QStringLiteral("ClaudeProvider")
                                << QStringLiteral("The Claude command-line agent is not available yet.");
    }

    void agentsThatAreNotBuiltYetReportItAndEndWithAnError()
    {
        QFETCH(DashboardChatProvider, provider);
        QFETCH(QString, domain);
        QFETCH(QString, message);
        ServiceFixture f(std::make_shared<DefaultChatFactory>());
        const Drained drained = drain(*f.service.generateChatStreaming(request(provider)));
        QCOMPARE(drained.events, QList<ChatStreamEvent>{ChatStreamEvent::error(message)});
        QVERIFY(drained.error);
        QCOMPARE(drained.error->domain, domain);
        QCOMPARE(drained.error->localizedDescription, message);
    }

    void agentChatRunsUseTheirOwnModelAndEffort()
    {
        DefaultChatFactory factory;
        const auto codex = std::dynamic_pointer_cast<UnavailableCommandLineChatProvider>(factory.makeCodexChat());
        const auto claude = std::dynamic_pointer_cast<UnavailableCommandLineChatProvider>(factory.makeClaudeChat());
        QVERIFY(codex && claude);
        QCOMPARE(codex->run().model, QStringLiteral("gpt-5.6-luna"));
        QCOMPARE(codex->run().reasoningEffort, std::optional<QString>(QStringLiteral("low")));
        QCOMPARE(claude->run().model, QStringLiteral("sonnet"));
        QVERIFY(!claude->run().reasoningEffort);
    }
};

QTEST_GUILESS_MAIN(TestChatStreaming)
#include "tst_chat_streaming.moc"
