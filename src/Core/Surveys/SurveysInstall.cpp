#include "Core/Surveys/SurveysInstall.h"

#include "Core/AI/ProvidersInstall.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "System/AnalyticsService.h"

#include <QCoreApplication>

SurveyServices installSurveys(const SurveysInstallServices& services)
{
    SurveyServices surveys;
    SettingsStore& settings = services.settings;
    StorageManager& storage = services.storage;
    AnalyticsService& analytics = services.analytics;
    const auto capture = [&analytics](const QString& event, const QVariantMap& properties) {
        analytics.capture(event, properties);
    };
    surveys.reporter = std::make_unique<SurveyEventReporter>(SurveyEventReporter::Dependencies{
        &settings, &Clock::system(), SurveyTransport::standard(services.context), capture});
    surveys.center = std::make_unique<SurveyCenter>(SurveyCenter::Dependencies{
        &settings, &Clock::system(), surveys.reporter.get(), SurveyTransport::standard(services.context),
        [&storage] { return storage.hasAnyTimelineCards(); },
        [&storage](const QDateTime& now) { return storage.surveyActivitySummary(now); },
        [&settings]() -> std::optional<QString> {
            if (const std::optional<LLMProviderID> primary = savedPrimaryProvider(settings))
                return llmProviderIDText(*primary);
            return std::nullopt;
        },
        [&analytics] { return analytics.isOptedIn(); }, capture, QCoreApplication::applicationVersion(), {}});
    SurveyCenter::setShared(surveys.center.get());
    return surveys;
}
