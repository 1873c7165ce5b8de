#include "helpers/TimelineViewFixture.h"

TimelineViewFixture::TimelineViewFixture(const QDateTime& now) : now(now)
{
    StorageManager& opened = storage.open();
    seed = std::make_unique<TimelineSeed>(opened);
    appState = std::make_unique<AppState>(storage.settings);
    analytics = std::make_unique<AnalyticsService>(storage.settings);
    analytics->setClient(analyticsClient);
    analytics->setIsOptedIn(true);
    categories = std::make_unique<CategoryStore>(
        storage.settings, [this](const QString& event, const QVariantMap& properties) { analytics->capture(event, properties); });
}

TimelineViewFixture::~TimelineViewFixture()
{
    TimelineViewServices::reset();
}

TimelineViewServices TimelineViewFixture::services()
{
    TimelineViewServices services;
    services.storage = &storage.storage();
    services.appState = appState.get();
    services.pauseManager = &pauseManager;
    services.categoryStore = categories.get();
    services.settings = &storage.settings;
    services.analytics = analytics.get();
    const QDateTime fixed = now;
    services.now = [fixed] { return fixed; };
    services.resumeRecording = [this] {
        ++resumeCalls;
        pauseManager.clearPauseState();
        appState->setIsRecording(true);
    };
    services.startRecording = [this] {
        ++startCalls;
        appState->setIsRecording(true);
    };
    return services;
}

void TimelineViewFixture::install()
{
    TimelineViewServices::install(services());
}
