#pragma once

#include "System/AppState.h"
#include "Core/Storage/CategoryStore.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "Views/Timeline/TimelineViewServices.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QVariantMap>

#include <memory>

// Everything the day canvas and the week grid reach, for tests: a real
// SQLite storage in a temp folder with a seeder, the recording flag and pause
// state, the default categories (Work, Personal, Distraction, Idle), opted-in
// analytics that records its events, a clock fixed at `now`, and click
// actions that count their calls. `install()` makes views created afterwards
// use them; the destructor puts the standard services back.
class TimelineViewFixture {
public:
    explicit TimelineViewFixture(const QDateTime& now);
    ~TimelineViewFixture();

    StorageFixture storage;
    std::unique_ptr<TimelineSeed> seed;
    std::unique_ptr<AppState> appState;
    PauseManager pauseManager;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<CategoryStore> categories;
    QDateTime now;
    int resumeCalls = 0;
    int startCalls = 0;

    std::shared_ptr<RecordingAnalyticsClient> analyticsClient = std::make_shared<RecordingAnalyticsClient>();

    TimelineViewServices services();
    void install();
};
