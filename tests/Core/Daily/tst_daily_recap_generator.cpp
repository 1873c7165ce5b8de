#include "../AI/AITestSupport.h"
#include "Core/Daily/DailyRecapGenerator.h"
#include "Platform/HttpClient.h"
#include "helpers/FakeAgents.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/OmbrixStandIn.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

// A generator over its own settings, a recorded call log and the stand-ins.
struct Harness : RecordedCallLog {
    TempSettings settings;
    HttpClient http;
    QString geminiBase;
    std::optional<QString> geminiKey;
    QString hostedToken = QStringLiteral("daily-token-1");
    bool toolsInstalled = true;
    QString agentsFolder;
    QList<QPair<QString, QVariantMap>> captured;
    // The local provider's own wait between attempts.
    std::function<void(double)> localSleep = [](double) {};

    DailyRecapGenerator generator()
    {
        DailyRecapGeneratorEnvironment env;
        env.settings = &settings.store;
        env.capture = [this](const QString& event, const QVariantMap& properties) { captured.append({event, properties}); };
        env.geminiKey = [this] { return geminiKey; };
        env.hostedToken = [this] { return hostedToken; };
        env.isInstalled = [this](const QString&) { return toolsInstalled; };
        env.languageInstruction = [] { return std::nullopt; };
        env.preferredOutputLanguage = [] { return std::nullopt; };
        env.now = [] { return QDateTime::fromSecsSinceEpoch(1'773'000'000, Qt::UTC); };
        env.localEnvironment = [this] {
            LocalProviderEnvironment local;
            local.settings = &settings.store;
            local.logger = &logger;
            local.http = &http;
            local.analytics = &analytics.service;
            local.sleep = localSleep;
            return local;
        };
        env.geminiEnvironment = [this] {
            GeminiEnvironment gemini;
            gemini.settings = &settings.store;
            gemini.logger = &logger;
            gemini.analytics = &analytics.service;
            gemini.http = &http;
            gemini.apiBase = geminiBase;
            gemini.sleep = [](double) {};
            gemini.monotonicSeconds = [] { return 0.0; };
            return gemini;
        };
        env.agentEnvironment = [this] {
            AgentCLIEnvironment agents;
            agents.settings = &settings.store;
            agents.logger = &logger;
            agents.workingDirectory = agentsFolder;
            agents.sleep = [](double) {};
            return agents;
        };
        return DailyRecapGenerator(env);
    }
    void choose(DailyRecapProvider provider) { DailyRecapProviders::save(provider, settings.store); }
};

DailyRecapGenerationContext context()
{
    TimelineCard card;
    card.startTimestamp = QStringLiteral("9:00 AM");
    card.endTimestamp = QStringLiteral("12:00 PM");
    card.title = QStringLiteral("Wrote the quarterly report");
    DailyRecapGenerationContext c;
    c.targetDayString = QStringLiteral("2026-03-10");
    c.sourceDayString = QStringLiteral("2026-03-09");
    c.cards = {card};
    c.highlightsTitle = QStringLiteral("Yesterday's highlights");
    c.tasksTitle = QStringLiteral("Today's tasks");
    c.blockersTitle = QStringLiteral("Blockers");
    return c;
}

DailyRecapGeneratorError::Kind kindOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DailyRecapGeneratorError& error) {
        return error.kind;
    }
    qFatal("no recap error");
}

} // namespace

class DailyRecapGeneratorTest : public QObject {
    Q_OBJECT

    // One set of fake agents for the whole program: the shared codex resolver
    // keeps the path it found.
    std::unique_ptr<FakeAgents> m_agents;

private slots:
    void initTestCase() { m_agents = std::make_unique<FakeAgents>(); }

    void noCardsComesFirstAndLeavesTheChoiceAlone()
    {
        Harness h;
        DailyRecapGenerationContext empty = context();
        empty.cards.clear();
        QCOMPARE(kindOf([&] { h.generator().generate(empty); }), DailyRecapGeneratorError::Kind::emptyCards);
        QVERIFY(!h.settings.store.contains(DailyRecapProviders::settingsKey()));
    }

    void noneIsRefused()
    {
        Harness h;
        h.choose(DailyRecapProvider::none);
        QCOMPARE(kindOf([&] { h.generator().generate(context()); }), DailyRecapGeneratorError::Kind::noProviderSelected);
    }

    void hostedUsesTheRecapTokenAndFillsTheDraft()
    {
        Harness h;
        OmbrixStandIn hosted;
        hosted.acceptToken(h.hostedToken);
        h.settings.store.setString(QStringLiteral("ombrixProviderEndpointV2"), hosted.baseUrl());
        h.choose(DailyRecapProvider::ombrix);
        const DailyStandupDraft draft = h.generator().generate(context());
        QCOMPARE(draft.highlights.first().text, QStringLiteral("Shipped the notes"));
        QCOMPARE(draft.generation->runtime, QStringLiteral("ombrix_backend"));
        QCOMPARE(draft.generation->sourceDay, std::optional<QString>(QStringLiteral("2026-03-09")));
        const QList<LoopbackRequest> sent = hosted.requestsTo(QStringLiteral("/v1/daily"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer daily-token-1"));
        const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
        QCOMPARE(body.value("day").toString(), QStringLiteral("2026-03-09"));
        QVERIFY(!body.contains("preferred_output_language"));
        QVERIFY(body.value("cards_text").toString().contains(QLatin1String("Wrote the quarterly report")));

        h.hostedToken.clear();
        QCOMPARE(kindOf([&] { h.generator().generate(context()); }), DailyRecapGeneratorError::Kind::missingOmbrixAuthToken);
        QCOMPARE(hosted.requestsTo(QStringLiteral("/v1/daily")).size(), 1);
    }

    void hostedBlockersAreNormalised()
    {
        Harness h;
        OmbrixStandIn hosted;
        hosted.acceptToken(h.hostedToken);
        hosted.script(QStringLiteral("/v1/daily"),
                      LoopbackResponse::json(200, R"({"day":"2026-03-09","highlights":[],"unfinished":["Call Ana"],)"
                                                  R"("blockers":["CI red"," CI red ","null","VPN down"]})"));
        h.settings.store.setString(QStringLiteral("ombrixProviderEndpointV2"), hosted.baseUrl());
        h.choose(DailyRecapProvider::ombrix);
        const DailyStandupDraft draft = h.generator().generate(context());
        QCOMPARE(draft.blockersBody, QStringLiteral("CI red\nVPN down"));
        QCOMPARE(draft.tasks.first().text, QStringLiteral("Call Ana"));
        hosted.script(QStringLiteral("/v1/daily"),
                      LoopbackResponse::json(200, R"({"day":"d","highlights":["NULL"," "],"unfinished":[],"blockers":[]})"));
        QCOMPARE(kindOf([&] { h.generator().generate(context()); }), DailyRecapGeneratorError::Kind::emptyGeneratedContent);
    }

    // A local model that fails is asked again after a wait; the run's
    // cancellation (the quit) ends that wait, and no further attempt is made.
    void cancellingEndsTheWaitBetweenLocalAttempts()
    {
        Harness h;
        // As the process's own provider environment waits: on a token of its
        // own, which the run's cancellation does not reach.
        h.localSleep = [](double) { CancellationToken().waitFor(60); };
        LocalModelStandIn local;
        local.setMode(LocalModelStandIn::Mode::failEveryCall);
        h.settings.store.setString(QStringLiteral("llmLocalBaseURL"), local.baseUrl());
        h.settings.store.setString(QStringLiteral("llmLocalModelId"), QStringLiteral("qwen3-vl:4b"));
        h.choose(DailyRecapProvider::local);
        const auto cancellation = std::make_shared<CancellationToken>();
        std::thread canceller([&] {
            QDeadlineTimer deadline(10000);
            while (local.chatRequests().isEmpty() && !deadline.hasExpired())
                QThread::msleep(10);
            cancellation->cancel();
        });
        DailyRecapGenerator::ErrorInfo error;
        QElapsedTimer clock;
        clock.start();
        try {
            h.generator().generate(context(), cancellation);
        } catch (...) {
            error = DailyRecapGenerator::describe(std::current_exception());
        }
        canceller.join();
        QVERIFY2(error.isCancellation(), qPrintable(error.domain + u' ' + error.message));
        QCOMPARE(local.chatRequests().size(), 1);
        QVERIFY2(clock.elapsed() < 30000, "the wait went on after the cancellation");
    }

    void localAndGeminiAnswerFromThePrompt()
    {
        Harness h;
        LocalModelStandIn local;
        h.settings.store.setString(QStringLiteral("llmLocalBaseURL"), local.baseUrl());
        h.settings.store.setString(QStringLiteral("llmLocalModelId"), QStringLiteral("qwen3-vl:4b"));
        h.choose(DailyRecapProvider::local);
        DailyStandupDraft draft = h.generator().generate(context());
        QCOMPARE(draft.highlights.first().text, QStringLiteral("Finished the local recap notes"));
        QCOMPARE(draft.tasks.first().text, QStringLiteral("Send the notes to the team"));
        QCOMPARE(draft.generation->modelOrTool, std::optional<QString>(QStringLiteral("qwen3-vl:4b")));

        GeminiStandIn gemini;
        h.geminiBase = gemini.baseUrl();
        h.choose(DailyRecapProvider::gemini);
        h.geminiKey = QStringLiteral("   ");
        QCOMPARE(kindOf([&] { h.generator().generate(context()); }), DailyRecapGeneratorError::Kind::missingGeminiAPIKey);
        h.geminiKey = QStringLiteral("AIzaKEY");
        draft = h.generator().generate(context());
        QCOMPARE(draft.highlights.first().text, QStringLiteral("Finished the Gemini recap notes"));
        QVERIFY(draft.tasks.isEmpty());
    }

    void localNotConfigured()
    {
        Harness h;
        h.choose(DailyRecapProvider::local);
        QCOMPARE(kindOf([&] { h.generator().generate(context()); }), DailyRecapGeneratorError::Kind::missingLocalConfiguration);
    }

    // An unparsable first answer: one fallback event, the second model, its
    // name in the metadata; both runs read-only, the prompt on standard input.
    void codexFallsBackToTheSecondModel()
    {
        FakeAgents& agents = *m_agents;
        const int base = agents.callCount();
        Harness h;
        h.agentsFolder = agents.path();
        h.choose(DailyRecapProvider::chatgpt);
        agents.script(base + 1, QStringLiteral("stdout"), "I cannot answer in JSON today.\n");
        agents.script(base + 2, QStringLiteral("stdout"), R"({"done":["Closed the partner deal"],"next":null})" "\n");
        const DailyStandupDraft draft = h.generator().generate(context());
        QCOMPARE(draft.generation->modelOrTool, std::optional<QString>(QStringLiteral("gpt-5.6-sol")));
        QCOMPARE(draft.highlights.first().text, QStringLiteral("Closed the partner deal"));
        QCOMPARE(h.captured.size(), 1);
        QCOMPARE(h.captured.first().first, QStringLiteral("llm_model_fallback"));
        QCOMPARE(agents.callCount(), base + 2);
        for (int call : {base + 1, base + 2}) {
            const QStringList args = agents.args(call);
            QVERIFY2(args.join(' ').contains(QLatin1String("--sandbox read-only")), qPrintable(args.join(' ')));
            QVERIFY(agents.read(QStringLiteral("stdin-%1").arg(call)).startsWith("# Daily Recap Prompt"));
        }
        QVERIFY(agents.args(base + 1).contains(QStringLiteral("gpt-6-astra")));
    }

    void cancellingDuringCodexEndsWithoutFallback()
    {
        FakeAgents& agents = *m_agents;
        const int base = agents.callCount();
        Harness h;
        h.agentsFolder = agents.path();
        h.choose(DailyRecapProvider::chatgpt);
        agents.script(base + 1, QStringLiteral("sleep"), "30");
        auto token = std::make_shared<CancellationToken>();
        std::thread canceller([&] {
            QElapsedTimer waited;
            waited.start();
            while (agents.callCount() < base + 1 && waited.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            token->cancel();
        });
        QElapsedTimer timer;
        timer.start();
        try {
            h.generator().generate(context(), token);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("CancellationError"));
        }
        canceller.join();
        QVERIFY(timer.elapsed() < 20000);
        QCOMPARE(agents.callCount(), base + 1);
        QVERIFY(h.captured.isEmpty());
    }

    void claudeMissing()
    {
        Harness h;
        h.toolsInstalled = false;
        h.choose(DailyRecapProvider::claude);
        QCOMPARE(kindOf([&] { h.generator().generate(context()); }), DailyRecapGeneratorError::Kind::missingClaudeCLI);
    }

    void availabilityWithNothingConfigured()
    {
        Harness h;
        h.toolsInstalled = false;
        const DailyRecapAvailabilityMap map = h.generator().availabilitySnapshot();
        QCOMPARE(map.size(), 6);
        QVERIFY(map.value(DailyRecapProvider::ombrix).isAvailable);
        QVERIFY(map.value(DailyRecapProvider::none).isAvailable);
        for (DailyRecapProvider provider : {DailyRecapProvider::local, DailyRecapProvider::gemini,
                                            DailyRecapProvider::chatgpt, DailyRecapProvider::claude}) {
            QVERIFY(!map.value(provider).isAvailable);
            QVERIFY(map.value(provider).detail.endsWith(QLatin1String("before using this provider")));
        }
    }
};

QTEST_GUILESS_MAIN(DailyRecapGeneratorTest)
#include "tst_daily_recap_generator.moc"
