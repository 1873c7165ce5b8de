#include "Views/Timeline/TimelineViewServices.h"

#include "System/AppState.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"


namespace {
std::optional<TimelineViewServices>& installedSlot()
{
    static std::optional<TimelineViewServices> slot;
    return slot;
}
} // namespace

QList<TimelineCategory> TimelineViewServices::categories() const
{
    return categoryStore ? categoryStore->categories() : QList<TimelineCategory>();
}

bool TimelineViewServices::showTimelineAppIcons() const
{
    return settings ? settings->boolValue(showTimelineAppIconsKey(), true) : true;
}

TimelineViewServices TimelineViewServices::standard()
{
    TimelineViewServices services;
    services.storage = &StorageManager::shared();
    services.appState = &AppState::shared();
    services.pauseManager = &PauseManager::shared();
    services.categoryStore = &CategoryStore::shared();
    services.settings = &SettingsStore::standard();
    services.analytics = &AnalyticsService::shared();
    services.now = [] { return QDateTime::currentDateTime(); };
    // A resume goes the way every resume goes: capture access checked, the
    // pause ended, recording turned on for the user's click.
    services.resumeRecording = [] { PauseManager::shared().resume(ResumeSource::userMainApp); };
    services.startRecording = [] { RecordingControl::shared().start(QStringLiteral("user_main_app")); };
    return services;
}

const TimelineViewServices& TimelineViewServices::installed()
{
    std::optional<TimelineViewServices>& slot = installedSlot();
    if (!slot)
        slot = standard();
    return *slot;
}

void TimelineViewServices::install(const TimelineViewServices& services)
{
    installedSlot() = services;
}

void TimelineViewServices::reset()
{
    installedSlot().reset();
}
