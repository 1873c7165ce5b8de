// The first-run flow's step machine over a real settings file, a real
// category store and the real analytics service with a recording client;
// the routing store, the sample card and the recording start are fakes that
// can fail.

#include "Core/AI/LLMProviderRouting.h"
#include "Views/Onboarding/OnboardingFlowModel.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/TestEnvironment.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Fixture {
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/Ombrix/settings.json")};
    AnalyticsService analytics{settings};
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    CategoryStore categories{settings, [this](const QString& event, const QVariantMap& properties) { analytics.capture(event, properties); }};

    bool routingFails = false;
    bool cardFails = false;
    bool captureGranted = true;
    bool hostedServiceAvailable = true;
    bool shareableContent = true;
    int cardsCreated = 0;
    int recordingStarts = 0;

    Fixture() { analytics.setClient(client); }
    // The recording start checks shareable content on the global pool and
    // reads this fixture there; the model does not wait for it.
    ~Fixture() { drainGlobalPool(); }

    void store(const QJsonObject& values)
    {
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

    OnboardingFlowServices services()
    {
        OnboardingFlowServices s;
        s.settings = &settings;
        s.analytics = &analytics;
        s.setOnboardingRole = [this](const QString& role) { categories.setOnboardingRole(role); };
        s.saveRouting = [this](const LLMProviderRouting& routing) {
            if (routingFails)
                throw LLMProviderRoutingStoreError(LLMProviderRoutingStoreError::Kind::writeVerificationFailed);
            LLMProviderRoutingStore::save(routing, settings);
        };
        s.createOnboardingCard = [this] {
            ++cardsCreated;
            return !cardFails;
        };
        s.screenCaptureGranted = [this] { return captureGranted; };
        s.shareableContentAvailable = [this] { return shareableContent; };
        s.startRecording = [this] { ++recordingStarts; };
        s.hostedServiceAvailable = [this] { return hostedServiceAvailable; };
        return s;
    }

    std::unique_ptr<OnboardingFlowModel> makeModel()
    {
        return std::make_unique<OnboardingFlowModel>(services());
    }

    // A model on `step`, stored as the app would have stored it.
    std::unique_ptr<OnboardingFlowModel> modelAt(OnboardingStep step)
    {
        store({{QStringLiteral("onboardingStepSchemaVersion"), 6}, {QStringLiteral("onboardingStep"), int(step)}});
        auto model = makeModel();
        client->clear();
        return model;
    }

    qint64 storedStep() const { return settings.int64Value(QStringLiteral("onboardingStep")).value_or(-1); }
    QString storedPrimary()
    {
        if (!settings.contains(LLMProviderRoutingStore::storageKey()))
            return {};
        return llmProviderIDText(LLMProviderRoutingStore::load(settings).primary);
    }
    // The properties of the one event of that name (fails the test when there is not exactly one).
    QVariantMap only(const QString& name) const
    {
        const QList<QVariantMap> all = client->propertiesOf(name);
        if (all.size() != 1)
            qWarning("%s sent %d times", qPrintable(name), int(all.size()));
        return all.size() == 1 ? all.first() : QVariantMap{{QStringLiteral("<count>"), all.size()}};
    }
    // "$set" properties of every person update, merged in order.
    QVariantMap personProperties() const
    {
        QVariantMap merged;
        for (const QVariantMap& update : client->propertiesOf(QStringLiteral("person_props_updated")))
            merged.insert(update.value(AnalyticsClient::setPersonPropertiesKey()).toMap());
        return merged;
    }
};

QVariantMap props(std::initializer_list<std::pair<QString, QVariant>> list)
{
    QVariantMap map;
    for (const auto& [key, value] : list)
        map.insert(key, value);
    return map;
}

// Runs one step action by name: "playbackCompleted:<reason>", "role:<role>",
// "referral:<option>:<detail>", "provider:<id>", "setupBack",
// "setupComplete:<id>", "screenBack", "screenNext", "goal:<text>".
void perform(OnboardingFlowModel& model, const QString& action)
{
    const QStringList parts = action.split(QLatin1Char(':'));
    const QString verb = parts.value(0);
    if (verb == QLatin1String("playbackStarted"))
        model.introPlaybackStarted();
    else if (verb == QLatin1String("playbackCompleted"))
        model.introPlaybackCompleted(parts.value(1));
    else if (verb == QLatin1String("role"))
        model.continueWithRole(parts.value(1));
    else if (verb == QLatin1String("referral"))
        model.continueWithReferral(parts.value(1), parts.value(2));
    else if (verb == QLatin1String("provider"))
        model.selectProvider(parts.value(1));
    else if (verb == QLatin1String("setupBack"))
        model.setupBack();
    else if (verb == QLatin1String("setupComplete"))
        model.completeSetup(parts.value(1));
    else if (verb == QLatin1String("screenBack"))
        model.screenBack();
    else if (verb == QLatin1String("screenNext"))
        model.screenNext();
    else if (verb == QLatin1String("goal"))
        model.continueWithGoal(parts.mid(1).join(QLatin1Char(':')));
    else
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
}

} // namespace

class OnboardingFlowModelTest : public QObject {
    Q_OBJECT

private slots:
    void ringAndViewFollowTheStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("filled");
        QTest::addColumn<bool>("ringShown");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("view");
        QTest::newRow("intro") << 0 << 0 << false << "onboarding_intro_video" << "OnboardingPrototypeVideoIntroStep.qml";
        QTest::newRow("role") << 1 << 0 << true << "onboarding_role_selection" << "OnboardingPrototypeRoleSelectionStep.qml";
        QTest::newRow("referral") << 2 << 1 << true << "onboarding_referral" << "OnboardingPrototypeReferralStep.qml";
        QTest::newRow("provider") << 3 << 2 << false << "onboarding_llm_selection" << "OnboardingPrototypeChooseProviderStep.qml";
        QTest::newRow("set-up") << 4 << 3 << true << "onboarding_llm_setup" << "OnboardingProviderSetupStep.qml";
        QTest::newRow("screen") << 5 << 4 << true << "onboarding_screen_recording" << "ScreenRecordingPermissionView.qml";
        QTest::newRow("goal") << 6 << 5 << true << "onboarding_personal_goal" << "OnboardingPersonalGoalStep.qml";
        QTest::newRow("completion") << 7 << 6 << true << "onboarding_completion" << "CompletionView.qml";
    }

    void ringAndViewFollowTheStep()
    {
        QFETCH(int, step);
        QFETCH(int, filled);
        QFETCH(bool, ringShown);
        QFETCH(QString, screen);
        QFETCH(QString, view);
        Fixture f;
        f.store({{QStringLiteral("onboardingStarted"), true}});
        auto model = f.modelAt(OnboardingStep(step));
        QCOMPARE(model->step(), OnboardingStep(step));
        QCOMPARE(model->filledSegments(), filled);
        QCOMPARE(model->totalSegments(), 6);
        QCOMPARE(model->showsProgressRing(), ringShown);
        QCOMPARE(model->stepView(), view);
        model->stepShown();
        QCOMPARE(f.client->eventNames(), QStringList{QStringLiteral("screen_viewed")});
        QCOMPARE(f.only(QStringLiteral("screen_viewed")), props({{"screen", screen}}));
    }

    // Each step action: the step it leads to, what it sends and what the
    // completed step reports.
    void stepActions_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QVariantMap>("eventProps");
        QTest::addColumn<QVariantMap>("completedProps"); // empty: no step completed

        const QJsonObject none;
        const QJsonObject ombrixChosen{{QStringLiteral("onboardingSelectedProviderID"), QStringLiteral("ombrix")}};
        QTest::newRow("playback started") << 0 << none << "playbackStarted" << 0 << "onboarding_video_started"
                                          << props({{"asset", "OmbrixOnboarding.mp4"}}) << QVariantMap();
        QTest::newRow("playback over") << 0 << none << "playbackCompleted:missing" << 1 << "onboarding_video_completed"
                                       << props({{"reason", "missing"}}) << props({{"step", "intro_video"}});
        QTest::newRow("listed role") << 1 << none << "role:Designer" << 2 << "onboarding_role_selected"
                                     << props({{"role", "Designer"}})
                                     << props({{"step", "role_selection"}, {"role", "Designer"}});
        QTest::newRow("typed role goes out as its length")
            << 1 << none << "role:Night nurse" << 2 << "onboarding_role_selected"
            << props({{"role", "Other"}, {"role_typed", true}, {"role_character_count", 11}})
            << props({{"step", "role_selection"}, {"role", "Other"}, {"role_typed", true}, {"role_character_count", 11}});
        QTest::newRow("referral with detail")
            << 2 << none << "referral:friend:my sister" << 3 << "onboarding_referral"
            << props({{"source", "friend"}, {"surface", "onboarding_referral"}, {"detail", "my sister"}})
            << props({{"step", "referral"}, {"source", "friend"}, {"surface", "onboarding_referral"}, {"detail", "my sister"}});
        QTest::newRow("referral without detail")
            << 2 << none << "referral:twitter:" << 3 << "onboarding_referral"
            << props({{"source", "twitter"}, {"surface", "onboarding_referral"}})
            << props({{"step", "referral"}, {"source", "twitter"}, {"surface", "onboarding_referral"}});
        QTest::newRow("gemini goes to its set-up")
            << 3 << none << "provider:gemini" << 4 << "llm_provider_selected"
            << props({{"provider", "gemini"}, {"provider_id", "gemini"}})
            << props({{"step", "llm_selection"}, {"provider", "gemini"}, {"provider_id", "gemini"}});
        QTest::newRow("claude is a chat tool")
            << 3 << none << "provider:claude" << 4 << "llm_provider_selected"
            << props({{"provider", "chat_cli"}, {"provider_id", "claude"}})
            << props({{"step", "llm_selection"}, {"provider", "chat_cli"}, {"provider_id", "claude"}});
        QTest::newRow("chatgpt is a chat tool")
            << 3 << none << "provider:chatgpt" << 4 << "llm_provider_selected"
            << props({{"provider", "chat_cli"}, {"provider_id", "chatgpt"}})
            << props({{"step", "llm_selection"}, {"provider", "chat_cli"}, {"provider_id", "chatgpt"}});
        QTest::newRow("local without an engine is ollama")
            << 3 << none << "provider:local" << 4 << "llm_provider_selected"
            << props({{"provider", "ollama"}, {"provider_id", "local"}, {"local_engine", "ollama"}})
            << props({{"step", "llm_selection"}, {"provider", "ollama"}, {"provider_id", "local"}, {"local_engine", "ollama"}});
        QTest::newRow("local names its stored engine")
            << 3 << QJsonObject{{QStringLiteral("llmLocalEngine"), QStringLiteral("lmstudio")}} << "provider:local" << 4
            << "llm_provider_selected" << props({{"provider", "ollama"}, {"provider_id", "local"}, {"local_engine", "lmstudio"}})
            << props({{"step", "llm_selection"}, {"provider", "ollama"}, {"provider_id", "local"}, {"local_engine", "lmstudio"}});
        QTest::newRow("hosted goes straight to the screen step")
            << 3 << none << "provider:ombrix" << 5 << "llm_provider_selected"
            << props({{"provider", "ombrix"}, {"provider_id", "ombrix"}})
            << props({{"step", "llm_selection"}, {"provider", "ombrix"}, {"provider_id", "ombrix"}});
        QTest::newRow("back from the wizard") << 4 << none << "setupBack" << 3 << "" << QVariantMap() << QVariantMap();
        QTest::newRow("set-up completed") << 4 << none << "setupComplete:gemini" << 5 << "" << QVariantMap()
                                          << props({{"step", "llm_setup"}});
        QTest::newRow("back from the screen step to the set-up")
            << 5 << none << "screenBack" << 4 << "" << QVariantMap() << QVariantMap();
        QTest::newRow("back from the screen step to the choice after the hosted provider")
            << 5 << ombrixChosen << "screenBack" << 3 << "" << QVariantMap() << QVariantMap();
        QTest::newRow("screen next") << 5 << none << "screenNext" << 6 << "" << QVariantMap()
                                     << props({{"step", "screen_recording"}});
        QTest::newRow("goal goes out as its length")
            << 6 << none << "goal:See where my time goes" << 7 << "onboarding_personal_goal"
            << props({{"character_count", 22}, {"skipped", false}, {"surface", "onboarding_personal_goal"}})
            << props({{"step", "personal_goal"}, {"skipped", false}});
        QTest::newRow("goal skipped") << 6 << none << "goal:" << 7 << "onboarding_personal_goal"
                                      << props({{"character_count", 0}, {"skipped", true}, {"surface", "onboarding_personal_goal"}})
                                      << props({{"step", "personal_goal"}, {"skipped", true}});
        QTest::newRow("a long goal counts its first 2000 characters")
            << 6 << none << QStringLiteral("goal:") + QString(2500, QLatin1Char('g')) << 7 << "onboarding_personal_goal"
            << props({{"character_count", 2000}, {"skipped", false}, {"surface", "onboarding_personal_goal"}})
            << props({{"step", "personal_goal"}, {"skipped", false}});
    }

    void stepActions()
    {
        QFETCH(int, from);
        QFETCH(QJsonObject, stored);
        QFETCH(QString, action);
        QFETCH(int, to);
        QFETCH(QString, event);
        QFETCH(QVariantMap, eventProps);
        QFETCH(QVariantMap, completedProps);
        Fixture f;
        f.store(stored);
        auto model = f.modelAt(OnboardingStep(from));
        QSignalSpy stepChanges(model.get(), &OnboardingFlowModel::stepChanged);

        perform(*model, action);

        QCOMPARE(int(model->step()), to);
        QCOMPARE(f.storedStep(), qint64(to));
        QCOMPARE(stepChanges.size(), from == to ? 0 : 1);
        if (!event.isEmpty())
            QCOMPARE(f.only(event), eventProps);
        const QList<QVariantMap> completed = f.client->propertiesOf(QStringLiteral("onboarding_step_completed"));
        QCOMPARE(completed, completedProps.isEmpty() ? QList<QVariantMap>() : QList<QVariantMap>{completedProps});
        // The flow's own event goes before the step's completion.
        if (!event.isEmpty() && !completedProps.isEmpty())
            QVERIFY(f.client->eventNames().indexOf(event)
                    < f.client->eventNames().indexOf(QStringLiteral("onboarding_step_completed")));
    }

    void typedTextsNeverReachAnalytics()
    {
        Fixture f;
        auto model = f.modelAt(OnboardingStep::roleSelection);
        model->continueWithRole(QStringLiteral("Beekeeper"));
        model->continueWithReferral(QStringLiteral("other"), QString());
        model->selectProvider(QStringLiteral("gemini"));
        QVERIFY(model->completeSetup(QStringLiteral("gemini")));
        model->screenNext();
        model->continueWithGoal(QStringLiteral("Stop doomscrolling"));
        QCOMPARE(model->step(), OnboardingStep::completion);
        for (const RecordingAnalyticsClient::Event& e : f.client->events()) {
            for (const QVariant& value : e.properties) {
                const QString text = value.toString();
                QVERIFY2(!text.contains(QLatin1String("Beekeeper")) && !text.contains(QLatin1String("doomscrolling")),
                         qPrintable(e.name));
            }
        }
        // The role itself is kept for the starter categories.
        QCOMPARE(f.settings.stringValue(QStringLiteral("onboardingSelectedRole")), QStringLiteral("Beekeeper"));
        QCOMPARE(f.settings.stringValue(QStringLiteral("onboardingAppliedCategoryPreset")), QStringLiteral("other"));
        QCOMPARE(f.only(QStringLiteral("onboarding_personal_goal")).value(QStringLiteral("character_count")).toInt(), 18);
    }

    void introStartedIsSentOncePerInstallation()
    {
        Fixture f;
        auto model = f.makeModel();
        QCOMPARE(model->step(), OnboardingStep::introVideo);
        model->stepShown();
        QCOMPARE(f.client->eventNames(),
                 (QStringList{QStringLiteral("screen_viewed"), QStringLiteral("onboarding_started"),
                              QStringLiteral("person_props_updated")}));
        QCOMPARE(f.personProperties().value(QStringLiteral("onboarding_status")), QVariant(QStringLiteral("in_progress")));
        QCOMPARE(f.settings.boolValue(QStringLiteral("onboardingStarted")), std::optional<bool>(true));

        f.client->clear();
        auto later = f.makeModel(); // a later launch
        later->stepShown();
        QCOMPARE(f.client->eventNames(), QStringList{QStringLiteral("screen_viewed")});
    }

    void hostedChoiceRecordsTheProviderAndStoresItsRouting()
    {
        Fixture f;
        auto model = f.modelAt(OnboardingStep::llmSelection);
        model->selectProvider(QStringLiteral("ombrix"));
        QCOMPARE(f.storedPrimary(), QStringLiteral("ombrix"));
        QCOMPARE(f.settings.stringValue(QStringLiteral("onboardingSelectedProviderID")), QStringLiteral("ombrix"));
        QCOMPARE(f.personProperties(), props({{"current_llm_provider", "ombrix"}, {"current_llm_provider_id", "ombrix"}}));
        QCOMPARE(model->filledSegments(), 4);
        model->screenBack();
        QCOMPARE(model->step(), OnboardingStep::llmSelection);
        QVERIFY(!model->showsProgressRing());
    }

    void hostedChoiceWithoutAHostedServiceStoresNothing()
    {
        Fixture f;
        f.hostedServiceAvailable = false;
        auto model = f.modelAt(OnboardingStep::llmSelection);
        QCOMPARE(model->stepProperties().value("hostedServiceAvailable"), QVariant(false));
        const QJsonObject before = f.settings.snapshot();
        model->selectProvider(QStringLiteral("ombrix"));
        QCOMPARE(model->step(), OnboardingStep::llmSelection);
        QCOMPARE(f.settings.snapshot(), before);
        QVERIFY(!model->showsRoutingSaveError());
        QVERIFY(f.client->eventNames().isEmpty());
        // Any other provider goes on as before.
        model->selectProvider(QStringLiteral("gemini"));
        QCOMPARE(model->step(), OnboardingStep::llmSetup);
        QVERIFY(!model->completeSetup(QStringLiteral("ombrix")));
        QVERIFY(!f.settings.contains(LLMProviderRoutingStore::storageKey()));
    }

    void failedRoutingOnTheHostedChoiceShowsTheAlertAndStays()
    {
        Fixture f;
        f.store({{QStringLiteral("onboardingSelectedProviderID"), QStringLiteral("claude")}});
        auto model = f.modelAt(OnboardingStep::llmSelection);
        f.routingFails = true;
        QSignalSpy alert(model.get(), &OnboardingFlowModel::routingSaveErrorChanged);
        model->selectProvider(QStringLiteral("ombrix"));

        QCOMPARE(model->step(), OnboardingStep::llmSelection);
        QCOMPARE(f.storedStep(), qint64(3));
        QCOMPARE(f.settings.stringValue(QStringLiteral("onboardingSelectedProviderID")), QStringLiteral("claude"));
        QVERIFY(model->showsRoutingSaveError());
        QCOMPARE(model->routingSaveErrorMessage(), QStringLiteral("Ombrix couldn't save this provider. Please try again."));
        QCOMPARE(f.client->eventNames(), QStringList{QStringLiteral("llm_provider_routing_save_failed")});
        QCOMPARE(f.only(QStringLiteral("llm_provider_routing_save_failed")),
                 props({{"provider_id", "ombrix"}, {"surface", "onboarding"}}));

        model->dismissRoutingSaveError();
        QVERIFY(!model->showsRoutingSaveError());
        QCOMPARE(alert.size(), 2);
        // A second try once the store works again goes on.
        f.routingFails = false;
        model->selectProvider(QStringLiteral("ombrix"));
        QCOMPARE(model->step(), OnboardingStep::screen);
    }

    void failedRoutingOnSetupCompletionKeepsTheWizardWithoutAnAlert()
    {
        Fixture f;
        f.store({{QStringLiteral("onboardingSelectedProviderID"), QStringLiteral("gemini")}});
        auto model = f.modelAt(OnboardingStep::llmSetup);
        f.routingFails = true;
        QSignalSpy saved(model.get(), &OnboardingFlowModel::setupSaved);
        QVERIFY(!model->completeSetup(QStringLiteral("claude"), QStringLiteral("All set!")));
        QVERIFY(saved.isEmpty());
        QCOMPARE(model->step(), OnboardingStep::llmSetup);
        QCOMPARE(f.storedStep(), qint64(4));
        QCOMPARE(f.settings.stringValue(QStringLiteral("onboardingSelectedProviderID")), QStringLiteral("gemini"));
        QVERIFY(!model->showsRoutingSaveError());
        QCOMPARE(f.client->eventNames(), QStringList{QStringLiteral("llm_provider_routing_save_failed")});
        QCOMPARE(f.only(QStringLiteral("llm_provider_routing_save_failed")),
                 props({{"provider_id", "claude"}, {"surface", "onboarding"}}));
        QVERIFY(f.storedPrimary().isEmpty());
    }

    void setupCompletionStoresTheProviderItFinishedWith()
    {
        Fixture f;
        f.store({{QStringLiteral("onboardingSelectedProviderID"), QStringLiteral("chatgpt")}});
        auto model = f.modelAt(OnboardingStep::llmSetup);
        // What the set-up says once saved is told after the flow has moved on.
        QStringList told;
        connect(model.get(), &OnboardingFlowModel::stepChanged, this, [&] { told << QStringLiteral("step"); });
        connect(model.get(), &OnboardingFlowModel::setupSaved, this, [&](const QString& notice) { told << notice; });
        QVERIFY(model->completeSetup(QStringLiteral("claude"), QStringLiteral("All set! Claude is configured.")));
        QCOMPARE(told, (QStringList{QStringLiteral("step"), QStringLiteral("All set! Claude is configured.")}));
        QCOMPARE(f.storedPrimary(), QStringLiteral("claude"));
        QCOMPARE(model->selectedProviderId(), QStringLiteral("claude"));
        QCOMPARE(f.personProperties(), props({{"current_llm_provider", "chat_cli"}, {"current_llm_provider_id", "claude"}}));
    }

    void recordingStartsAfterTheScreenStepOnlyWhenCaptureWorks_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("works");
        QTest::addColumn<int>("starts");
        QTest::newRow("granted and working") << true << true << 1;
        QTest::newRow("not granted") << false << true << 0;
        QTest::newRow("granted but capture fails") << true << false << 0;
    }

    void recordingStartsAfterTheScreenStepOnlyWhenCaptureWorks()
    {
        QFETCH(bool, granted);
        QFETCH(bool, works);
        QFETCH(int, starts);
        Fixture f;
        f.captureGranted = granted;
        f.shareableContent = works;
        auto model = f.modelAt(OnboardingStep::screen);
        model->screenNext();
        // The flow moves on at once; the start follows without anybody waiting.
        QCOMPARE(model->step(), OnboardingStep::personalGoal);
        QCOMPARE(f.recordingStarts, 0);
        if (starts > 0)
            QTRY_COMPARE_WITH_TIMEOUT(f.recordingStarts, starts, 5000);
        QTest::qWait(200);
        QCOMPARE(f.recordingStarts, starts);
    }

    void finishingMarksOnboardingDone_data()
    {
        QTest::addColumn<bool>("cardFails");
        QTest::newRow("card written") << false;
        QTest::newRow("card not written") << true;
    }

    void finishingMarksOnboardingDone()
    {
        QFETCH(bool, cardFails);
        Fixture f;
        f.cardFails = cardFails;
        auto model = f.modelAt(OnboardingStep::completion);
        QSignalSpy finished(model.get(), &OnboardingFlowModel::finished);
        if (cardFails)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sample card could not be created")));
        model->finish();

        QCOMPARE(finished.size(), 1);
        QCOMPARE(f.cardsCreated, 1);
        QCOMPARE(f.settings.boolValue(QStringLiteral("didOnboard")), std::optional<bool>(true));
        QCOMPARE(f.storedStep(), qint64(0));
        const QStringList names = f.client->eventNames();
        QCOMPARE(f.only(QStringLiteral("onboarding_step_completed")), props({{"step", "completion"}}));
        QVERIFY(names.indexOf(QStringLiteral("onboarding_step_completed")) < names.indexOf(QStringLiteral("onboarding_completed")));
        QCOMPARE(f.personProperties().value(QStringLiteral("onboarding_status")), QVariant(QStringLiteral("completed")));
        QVERIFY(f.client->calls().endsWith(QStringLiteral("flush")));
    }

    // From nothing stored to the end, as a person walks it.
    void fullRunEndsOnboardedWithItsSettings()
    {
        Fixture f;
        auto model = f.makeModel();
        QCOMPARE(f.storedStep(), qint64(0));
        QCOMPARE(f.settings.int64Value(QStringLiteral("onboardingStepSchemaVersion")), std::optional<qint64>(6));
        QList<int> filled{model->filledSegments()};
        auto shown = [&] {
            model->stepShown();
            filled.append(model->filledSegments());
        };
        shown();
        model->introPlaybackStarted();
        model->introPlaybackCompleted(QStringLiteral("finished"));
        shown();
        model->continueWithRole(QStringLiteral("Software Engineer"));
        shown();
        model->continueWithReferral(QStringLiteral("friend"), QString());
        shown();
        model->selectProvider(QStringLiteral("gemini"));
        shown();
        QVERIFY(model->completeSetup(QStringLiteral("gemini")));
        shown();
        model->screenNext();
        shown();
        model->continueWithGoal(QString());
        shown();
        model->finish();

        QCOMPARE(filled, (QList<int>{0, 0, 0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(f.settings.boolValue(QStringLiteral("didOnboard")), std::optional<bool>(true));
        QCOMPARE(f.storedStep(), qint64(0));
        QCOMPARE(f.storedPrimary(), QStringLiteral("gemini"));
        QCOMPARE(f.settings.stringValue(QStringLiteral("onboardingAppliedCategoryPreset")), QStringLiteral("softwareEngineer"));
        QVERIFY(f.categories.editableCategories().size() >= 2);
        QCOMPARE(f.cardsCreated, 1);
        QTRY_COMPARE(f.recordingStarts, 1);
        QCOMPARE(f.client->propertiesOf(QStringLiteral("onboarding_step_completed")).size(), 8);
    }

    void relaunchResumesAtTheStoredStep()
    {
        Fixture f;
        {
            auto model = f.makeModel();
            model->introPlaybackCompleted(QStringLiteral("finished"));
            model->continueWithRole(QStringLiteral("Student"));
            model->continueWithReferral(QStringLiteral("friend"), QString());
            model->selectProvider(QStringLiteral("ombrix"));
            QCOMPARE(model->step(), OnboardingStep::screen);
        }
        auto relaunched = f.makeModel();
        QCOMPARE(relaunched->step(), OnboardingStep::screen);
        QCOMPARE(relaunched->filledSegments(), 4);
        relaunched->screenBack();
        QCOMPARE(relaunched->step(), OnboardingStep::llmSelection);
    }

    void storedStepThatIsNoStepStartsAtTheIntroAndIsKept()
    {
        Fixture f;
        f.store({{QStringLiteral("onboardingStepSchemaVersion"), 6}, {QStringLiteral("onboardingStep"), 9}});
        auto model = f.makeModel();
        model->restoreSavedStep();
        QCOMPARE(model->step(), OnboardingStep::introVideo);
        QCOMPARE(f.storedStep(), qint64(9));
        model->introPlaybackCompleted(QStringLiteral("finished"));
        QCOMPARE(f.storedStep(), qint64(1));
    }

    void restoringPicksUpAStepStoredMeanwhile()
    {
        Fixture f;
        auto model = f.modelAt(OnboardingStep::referral);
        f.store({{QStringLiteral("onboardingStepSchemaVersion"), 3}, {QStringLiteral("onboardingStep"), 8}});
        model->restoreSavedStep();
        QCOMPARE(model->step(), OnboardingStep::personalGoal);
        QCOMPARE(f.storedStep(), qint64(6));
    }

    void roleAndGoalTexts_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("nothing chosen") << "" << "" << "";
        QTest::newRow("a listed role") << "Designer" << "typed before" << "Designer";
        QTest::newRow("other, empty") << "Other" << "" << "";
        QTest::newRow("other, spaces only") << "Other" << "  \t " << "";
        QTest::newRow("other, trimmed") << "Other" << "  Nurse  " << "Nurse";
    }

    void roleAndGoalTexts()
    {
        QFETCH(QString, selected);
        QFETCH(QString, other);
        QFETCH(QString, resolved);
        QCOMPARE(OnboardingFlowModel::resolvedRole(selected, other), resolved);
    }

    void goalEditorKeepsTwoThousandCharacters()
    {
        QCOMPARE(OnboardingFlowModel::trimmedGoal(QStringLiteral(" \n first\nsecond \n\n")), QStringLiteral("first\nsecond"));
        const QString exact(2000, QLatin1Char('a'));
        QVERIFY(!OnboardingFlowModel::exceedsGoalLimit(exact));
        QCOMPARE(OnboardingFlowModel::limitedGoalText(exact + QStringLiteral("b")), exact);
        // Characters a person sees, not UTF-16 units: 2000 emoji stay whole.
        QString emoji;
        for (int i = 0; i < 2001; ++i)
            emoji += QStringLiteral("\U0001F600");
        QVERIFY(OnboardingFlowModel::exceedsGoalLimit(emoji));
        QCOMPARE(OnboardingFlowModel::limitedGoalText(emoji), emoji.left(4000));
        QVERIFY(!OnboardingFlowModel::exceedsGoalLimit(emoji.left(4000)));
    }
};

QTEST_GUILESS_MAIN(OnboardingFlowModelTest)
#include "tst_onboarding_flow_model.moc"
