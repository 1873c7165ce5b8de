#include "Core/AI/AITestSupport.h"

#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/IdleBatchClassifier.h"
#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Core/AI/LLMService.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/Logging.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Platform/SecretStore.h"
#include "helpers/TestEnvironment.h"

Q_DECLARE_METATYPE(LLMProviderID)

namespace {

// A provider that records its calls and fails while told to.
class FakeProvider : public TimelineProvider {
public:
    explicit FakeProvider(QString name, QStringList* calls) : name(std::move(name)), calls(calls) {}

    TranscriptionResult transcribeScreenshots(const QList<Screenshot>&, const QDateTime&, std::optional<qint64>) override
    {
        calls->append(name + QStringLiteral(".transcribe"));
        if (failure)
            throw *failure;
        Observation observation;
        observation.observation = name;
        return {{observation}, {}};
    }

    CardGenerationResult generateActivityCards(const QList<Observation>&, const ActivityGenerationContext&,
                                               std::optional<qint64>) override
    {
        calls->append(name + QStringLiteral(".cards"));
        if (failure)
            throw *failure;
        ActivityCardData card;
        card.title = name;
        return {{card}, {}};
    }

    QString name;
    QStringList* calls;
    std::optional<ProviderError> failure;
};

class FakeFactory : public TimelineProviderFactory {
public:
    std::shared_ptr<TimelineProvider> make(const QString& name)
    {
        made.append(name);
        auto provider = std::make_shared<FakeProvider>(name, &calls);
        if (const auto failure = failures.constFind(name); failure != failures.constEnd())
            provider->failure = *failure;
        return provider;
    }
    std::shared_ptr<TimelineProvider> makeGemini(const QString& key) override { lastKey = key; return make(QStringLiteral("gemini")); }
    std::shared_ptr<TimelineProvider> makeGemmaBackup(const QString& key, const QString& model) override
    {
        lastKey = key;
        gemmaModel = model;
        return make(QStringLiteral("gemma"));
    }
    std::optional<QString> resolveOmbrixEndpoint(const std::optional<QString>& saved) override { return saved; }
    std::shared_ptr<TimelineProvider> makeOmbrix(const QString& token, const QString&) override
    {
        lastKey = token;
        return make(QStringLiteral("ombrix"));
    }
    std::shared_ptr<TimelineProvider> makeCodex() override { return make(QStringLiteral("codex")); }
    std::shared_ptr<TimelineProvider> makeClaude() override { return make(QStringLiteral("claude")); }
    bool hasCompleteOpenAICompatibleConfiguration() override { return compatibleConfigured; }
    std::shared_ptr<TimelineProvider> makeOpenAICompatible(const std::optional<QString>& token) override
    {
        lastKey = token.value_or(QStringLiteral("<none>"));
        return make(QStringLiteral("compatible"));
    }
    std::shared_ptr<TimelineProvider> makeOllama(const QString& endpoint) override
    {
        ollamaEndpoint = endpoint;
        return make(QStringLiteral("ollama"));
    }

    QStringList made;
    QStringList calls;
    QHash<QString, ProviderError> failures;
    QString lastKey;
    QString gemmaModel;
    QString ollamaEndpoint;
    bool compatibleConfigured = false;
};

struct ServiceFixture {
    TempSettings settings;
    InMemorySecretStore secrets;
    KeychainManager keychain{secrets};
    std::optional<QString> sessionToken;
    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
    RecordedAnalytics analytics;
    LLMService service{
        LLMServiceEnvironment{&settings.store, &keychain, [this] { return sessionToken; }, factory, &analytics.service}};

    void storeGeminiKey(const QString& key)
    {
        secrets.write(KeychainManager::serviceName(QStringLiteral("gemini")), QStringLiteral("gemini"), key);
    }
};

const ProviderError geminiError(QStringLiteral("GeminiError"), 500, QStringLiteral("server error"));

TimelineProviderContext namedContext(LLMProviderID id, std::function<int()> run)
{
    TimelineProviderContext context;
    context.id = id;
    context.providerLabel = llmProviderLabel(id);
    context.actions.transcribeScreenshots = [run](const QList<Screenshot>&, const QDateTime&, std::optional<qint64>) {
        run();
        return TranscriptionResult{};
    };
    return context;
}

} // namespace

class LLMServiceTests : public QObject {
    Q_OBJECT

private slots:
    // What the application itself runs on: no service reached through a
    // standard environment may be missing, even before main() installs the
    // provider factory.
    void standardEnvironmentsLeaveNothingNull()
    {
        TestEnvironment home;
        const LLMServiceEnvironment llm = LLMServiceEnvironment::standard(nullptr);
        QVERIFY(llm.settings && llm.keychain && llm.sessionToken && llm.providers && llm.analytics && llm.storage);
        const GeminiEnvironment gemini = GeminiEnvironment::standard();
        QVERIFY(gemini.settings && gemini.logger && gemini.analytics && gemini.http && gemini.sleep
                && gemini.monotonicSeconds && gemini.loadImage && gemini.cancellation);
        const AnalysisEnvironment analysis = AnalysisEnvironment::standard();
        QVERIFY(analysis.store && analysis.llmService && analysis.videoProcessingService && analysis.settings
                && analysis.analytics && analysis.clock);
    }

    void commandLineAndLocalProvidersAreAlwaysBuilt()
    {
        ServiceFixture f;
        f.settings.store.setString(QStringLiteral("llmLocalBaseURL"), QStringLiteral("   "));
        for (const LLMProviderID id : {LLMProviderID::chatGPT, LLMProviderID::claude, LLMProviderID::local}) {
            const TimelineProviderContext context = f.service.makeTimelineProviderContext(id);
            QCOMPARE(context.id, id);
            QCOMPARE(context.providerLabel, llmProviderLabel(id));
            QVERIFY(!context.fallbackState);
        }
        QCOMPARE(f.factory->made, (QStringList{"codex", "claude", "ollama"}));
        QCOMPARE(f.factory->ollamaEndpoint, LLMService::defaultLocalEndpoint());
        f.settings.store.setString(QStringLiteral("llmLocalBaseURL"), QStringLiteral(" http://box:11434\n"));
        QCOMPARE(f.service.localProviderEndpoint(), QStringLiteral("http://box:11434"));
    }

    void providersThatCannotBeBuiltGiveTheNoProviderError_data()
    {
        QTest::addColumn<LLMProviderID>("id");
        QTest::addColumn<QString>("geminiKey"); // "-": none stored
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("line");
        QTest::newRow("gemini without key") << LLMProviderID::gemini << "-" << "" << "[LLMService] No Gemini API key in the keyring";
        QTest::newRow("gemini with empty key") << LLMProviderID::gemini << "" << "" << "[LLMService] No Gemini API key in the keyring";
        QTest::newRow("hosted, blank token") << LLMProviderID::ombrix << "-" << " \n " << "[LLMService] Ombrix provider unavailable: missing session token";
        QTest::newRow("compatible, incomplete") << LLMProviderID::openAICompatible << "-" << ""
                                                << "[LLMService] OpenAI-compatible provider unavailable: incomplete configuration";
    }

    void providersThatCannotBeBuiltGiveTheNoProviderError()
    {
        QFETCH(LLMProviderID, id);
        QFETCH(QString, geminiKey);
        QFETCH(QString, token);
        QFETCH(QString, line);
        ServiceFixture f;
        f.settings.store.setString(QStringLiteral("ombrixProviderEndpointV2"), QStringLiteral("https://h.test"));
        if (geminiKey != QLatin1String("-"))
            f.storeGeminiKey(geminiKey);
        f.sessionToken = token;
        LogCapture console;
        try {
            f.service.makeTimelineProviderContext(id);
            QFAIL("must not be built");
        } catch (const ProviderError& error) {
            QCOMPARE(error, LLMService::noProviderError());
            QCOMPARE(error.code, 1);
        }
        QVERIFY2(console.contains(line), qPrintable(console.lines().join(QLatin1Char('\n'))));
        QVERIFY(f.factory->made.isEmpty());
    }

    void hostedProviderGetsTheTrimmedTokenWhichIsNeverPrinted()
    {
        ServiceFixture f;
        f.settings.store.setString(QStringLiteral("ombrixProviderEndpointV2"), QStringLiteral(" https://h.test "));
        f.sessionToken = QStringLiteral("  session-token-value\n");
        LogCapture console;
        f.service.makeTimelineProviderContext(LLMProviderID::ombrix);
        QCOMPARE(f.factory->lastKey, QStringLiteral("session-token-value"));
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("[LLMService] Ombrix provider ready endpoint=https://h.test token_length=19")});
    }

    void compatibleProviderReadsItsOptionalToken()
    {
        ServiceFixture f;
        f.factory->compatibleConfigured = true;
        f.service.makeTimelineProviderContext(LLMProviderID::openAICompatible);
        QCOMPARE(f.factory->lastKey, QStringLiteral("<none>"));
        f.secrets.write(QStringLiteral("com.kelvane.ombrix.apikeys.openai_compatible"), QStringLiteral("openai_compatible"),
                        QStringLiteral("sk-local"));
        f.service.makeTimelineProviderContext(LLMProviderID::openAICompatible);
        QCOMPARE(f.factory->lastKey, QStringLiteral("sk-local"));
    }

    void geminiFailureMovesTheRestOfTheBatchToGemma()
    {
        ServiceFixture f;
        f.storeGeminiKey(QStringLiteral("gemini-key"));
        f.factory->failures.insert(QStringLiteral("gemini"), geminiError);
        const TimelineProviderContext context = f.service.makeTimelineProviderContext(LLMProviderID::gemini);
        QCOMPARE(f.factory->gemmaModel, QStringLiteral("gemma-4-31b-it"));
        QVERIFY(context.fallbackState);

        const TranscriptionResult transcription = context.actions.transcribeScreenshots({}, QDateTime(), 5);
        QCOMPARE(transcription.observations.first().observation, QStringLiteral("gemma"));
        QVERIFY(context.fallbackState->preferGemma);
        QVERIFY(!context.fallbackState->usedGemmaForCardGeneration);
        const CardGenerationResult cards = context.actions.generateActivityCards({}, {}, 5);
        QCOMPARE(cards.cards.first().title, QStringLiteral("gemma"));
        QVERIFY(context.fallbackState->usedGemmaForCardGeneration);
        QCOMPARE(f.factory->calls, (QStringList{"gemini.transcribe", "gemma.transcribe", "gemma.cards"}));

        const auto events = f.analytics.sink->events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().name, QStringLiteral("llm_fallback_used"));
        QCOMPARE(events.first().properties.value(QStringLiteral("operation")).toString(), QStringLiteral("transcribe"));
        QCOMPARE(events.first().properties.value(QStringLiteral("fallback_provider")).toString(), QStringLiteral("gemma"));
        QCOMPARE(events.first().properties.value(QStringLiteral("error_code")).toLongLong(), 500);
        QCOMPARE(events.first().properties.value(QStringLiteral("batch_id")).toLongLong(), 5);

        // The next batch starts on Gemini again.
        f.factory->failures.clear();
        const TimelineProviderContext next = f.service.makeTimelineProviderContext(LLMProviderID::gemini);
        QCOMPARE(next.actions.generateActivityCards({}, {}, 6).cards.first().title, QStringLiteral("gemini"));
    }

    void gemmaErrorsReplaceGeminiErrors()
    {
        ServiceFixture f;
        f.storeGeminiKey(QStringLiteral("gemini-key"));
        f.factory->failures.insert(QStringLiteral("gemini"), geminiError);
        f.factory->failures.insert(QStringLiteral("gemma"), ProviderError(QStringLiteral("GeminiError"), 429));
        const TimelineProviderContext context = f.service.makeTimelineProviderContext(LLMProviderID::gemini);
        try {
            context.actions.generateActivityCards({}, {}, std::nullopt);
            QFAIL("both failed");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, 429);
        }
        QVERIFY(context.fallbackState->usedGemmaForCardGeneration);
    }

    void geminiErrorWithoutGemmaIsThrownUnchanged()
    {
        ServiceFixture f;
        f.storeGeminiKey(QStringLiteral("gemini-key"));
        f.factory->failures.insert(QStringLiteral("gemini"), geminiError);
        // The factory refuses the Gemma model: no backup inside the context.
        struct NoGemma : FakeFactory {
            std::shared_ptr<TimelineProvider> makeGemmaBackup(const QString&, const QString&) override { return nullptr; }
        };
        auto factory = std::make_shared<NoGemma>();
        factory->failures = f.factory->failures;
        LLMService service(LLMServiceEnvironment{&f.settings.store, &f.keychain, {}, factory, &f.analytics.service});
        const TimelineProviderContext context = service.makeTimelineProviderContext(LLMProviderID::gemini);
        try {
            context.actions.transcribeScreenshots({}, QDateTime(), std::nullopt);
            QFAIL("Gemini failed");
        } catch (const ProviderError& error) {
            QCOMPARE(error, geminiError);
        }
        QVERIFY(!context.fallbackState->preferGemma);
    }

    // Once the quit has cancelled the runs, Gemini's error (its request cut
    // short) goes up unchanged: Gemma is not tried and no fallback is told.
    void afterTheQuitAGeminiErrorGoesToNoGemma()
    {
        ServiceFixture f;
        f.storeGeminiKey(QStringLiteral("gemini-key"));
        f.factory->failures.insert(QStringLiteral("gemini"), geminiError);
        const TimelineProviderContext context = f.service.makeTimelineProviderContext(LLMProviderID::gemini);
        f.service.cancelRuns();
        for (const bool transcribing : {true, false}) {
            try {
                if (transcribing)
                    context.actions.transcribeScreenshots({}, QDateTime(), 5);
                else
                    context.actions.generateActivityCards({}, {}, 5);
                QFAIL("Gemini failed");
            } catch (const ProviderError& error) {
                QCOMPARE(error, geminiError);
            }
        }
        QCOMPARE(f.factory->calls, (QStringList{"gemini.transcribe", "gemini.cards"}));
        QVERIFY(!context.fallbackState->preferGemma);
        QVERIFY(f.analytics.sink->events().isEmpty());
    }

    void backupSelectionAndStartup()
    {
        QCOMPARE(LLMService::configuredBackupProvider(LLMProviderID::gemini, LLMProviderRouting(2, LLMProviderID::gemini)),
                 std::nullopt);
        QCOMPARE(LLMService::configuredBackupProvider(LLMProviderID::gemini,
                                                      LLMProviderRouting(2, LLMProviderID::gemini, LLMProviderID::claude)),
                 std::optional(LLMProviderID::claude));

        const TimelineProviderContext primary = namedContext(LLMProviderID::gemini, [] { return 0; });
        const TimelineProviderContext backup = namedContext(LLMProviderID::claude, [] { return 0; });
        using Built = std::variant<TimelineProviderContext, ProviderError>;

        const auto normal = selectTimelineProviderStartup(Built(primary), std::optional(backup));
        QCOMPARE(normal.activeContext.id, LLMProviderID::gemini);
        QCOMPARE(normal.fallbackContext->id, LLMProviderID::claude);
        QVERIFY(!normal.usedProviderBackup);

        const auto onBackup = selectTimelineProviderStartup(Built(LLMService::noProviderError()), std::optional(backup));
        QCOMPARE(onBackup.baselineContext.id, LLMProviderID::claude);
        QCOMPARE(onBackup.activeContext.id, LLMProviderID::claude);
        QVERIFY(!onBackup.fallbackContext && onBackup.usedProviderBackup);
        QCOMPARE(*onBackup.primaryInitializationError, LLMService::noProviderError());

        QVERIFY_THROWS_EXCEPTION(ProviderError, selectTimelineProviderStartup(Built(LLMService::noProviderError()),
                                                                              std::optional<TimelineProviderContext>()));
    }

    void backupExecution()
    {
        ServiceFixture f;
        const auto fail = [](const ProviderError& error) { return [error]() -> int { throw error; }; };
        const TimelineProviderContext gemini = namedContext(LLMProviderID::gemini, fail(geminiError));
        const TimelineProviderContext claudeOK = namedContext(LLMProviderID::claude, [] { return 0; });
        const TimelineProviderContext claudeFails =
            namedContext(LLMProviderID::claude, fail(ProviderError(QStringLiteral("ClaudeProvider"), 7)));
        const std::function<int(const TimelineProviderContext&)> work = [](const TimelineProviderContext& context) {
            context.actions.transcribeScreenshots({}, QDateTime(), std::nullopt);
            return int(context.id);
        };

        // Primary fails, backup succeeds.
        const auto result = f.service.executeWithProviderBackup<int>(QStringLiteral("transcribe"), 9, gemini, gemini,
                                                                     claudeOK, work);
        QCOMPARE(result.activeContext.id, LLMProviderID::claude);
        QVERIFY(result.usedProviderBackup);
        QCOMPARE(f.analytics.sink->names(),
                 (QStringList{"llm_timeline_fallback_attempted", "llm_timeline_fallback_succeeded"}));
        const QVariantMap props = f.analytics.sink->events().first().properties;
        QCOMPARE(props.value(QStringLiteral("primary_provider")).toString(), QStringLiteral("gemini"));
        QCOMPARE(props.value(QStringLiteral("backup_provider")).toString(), QStringLiteral("chat_cli"));
        QCOMPARE(props.value(QStringLiteral("backup_provider_id")).toString(), QStringLiteral("claude"));
        QCOMPARE(props.value(QStringLiteral("error_domain")).toString(), QStringLiteral("GeminiError"));
        QCOMPARE(props.value(QStringLiteral("batch_id")).toLongLong(), 9);

        // Both fail: the backup's error, with both errors in the event.
        try {
            f.service.executeWithProviderBackup<int>(QStringLiteral("generate_cards"), 9, gemini, gemini, claudeFails, work);
            QFAIL("both failed");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("ClaudeProvider"));
        }
        const auto failed = f.analytics.sink->events().last();
        QCOMPARE(failed.name, QStringLiteral("llm_timeline_fallback_failed"));
        QCOMPARE(failed.properties.value(QStringLiteral("error_code")).toLongLong(), 500);
        QCOMPARE(failed.properties.value(QStringLiteral("backup_error_code")).toLongLong(), 7);

        // Already on the backup, or started there: errors pass straight through.
        const qsizetype before = f.analytics.sink->events().size();
        QVERIFY_THROWS_EXCEPTION(ProviderError, f.service.executeWithProviderBackup<int>(
                                                    QStringLiteral("generate_cards"), 9, gemini, claudeFails, claudeOK, work));
        QVERIFY_THROWS_EXCEPTION(ProviderError, f.service.executeWithProviderBackup<int>(
                                                    QStringLiteral("transcribe"), 9, claudeFails, claudeFails, std::nullopt, work));
        const auto onBackup = f.service.executeWithProviderBackup<int>(QStringLiteral("transcribe"), 9, claudeOK, claudeOK,
                                                                       std::nullopt, work);
        QVERIFY(!onBackup.usedProviderBackup);
        QCOMPARE(f.analytics.sink->events().size(), before);
    }

    void rateLimitErrors_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("rateLimit");
        QTest::newRow("gemini 403") << "GeminiError" << qint64(403) << "" << true;
        QTest::newRow("gemini provider 429") << "GeminiProvider" << qint64(429) << "" << true;
        QTest::newRow("403 elsewhere") << "OllamaProvider" << qint64(403) << "forbidden" << false;
        QTest::newRow("quota in any case") << "ClaudeProvider" << qint64(1) << "Daily QUOTA reached" << true;
        QTest::newRow("hit your limit") << "ClaudeProvider" << qint64(1) << "You've hit your limit" << true;
        QTest::newRow("too many requests") << "X" << qint64(0) << "Too Many Requests" << true;
        QTest::newRow("other") << "GeminiError" << qint64(500) << "internal" << false;
    }

    void rateLimitErrors()
    {
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        QFETCH(QString, description);
        QFETCH(bool, rateLimit);
        QCOMPARE(LLMService::isRateLimitError(ProviderError(domain, code, description)), rateLimit);
    }

    // Texts users and models read, produced by the code that owns them.
    void textsMatchTheGoldenFile()
    {
        TempSettings settings;
        settings.store.setString(QStringLiteral("llmOutputLanguageOverride"), QStringLiteral("Spanish"));
        const TimelineCardShell idle = IdleBatchClassifier::makeIdleCard(QDateTime::currentDateTime(),
                                                                         QDateTime::currentDateTime(), {});
        const QStringList texts = {
            LLMService::noProviderError().localizedDescription,
            idle.title,
            idle.summary,
            idle.detailedSummary,
            *LLMOutputLanguagePreferences::languageInstruction(true, settings.store, QStringLiteral("en")),
            *LLMOutputLanguagePreferences::languageInstruction(false, settings.store, QStringLiteral("en")),
        };
        QCOMPARE(texts.join(QStringLiteral("\n====\n")).append(QLatin1Char('\n')).toUtf8(),
                 readFixture(QStringLiteral("service_texts.txt")));
    }
};

QTEST_GUILESS_MAIN(LLMServiceTests)
#include "tst_llm_service.moc"
