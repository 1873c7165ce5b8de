#pragma once

#include "Core/Storage/TimelineCategory.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AnalyticsService;
class AppState;
class CategoryStore;
class PauseManager;
class SettingsStore;
class StorageManaging;

// What the day canvas and the week grid use of the rest of the application.
// The views take the installed set when they are created: the process's
// shared services unless a test installed its own.
struct TimelineViewServices {
    StorageManaging* storage = nullptr;
    AppState* appState = nullptr;
    PauseManager* pauseManager = nullptr;
    // The user's categories and the object that announces their changes
    // (a CategoryStore's categoriesChanged); no store means the defaults.
    CategoryStore* categoryStore = nullptr;
    SettingsStore* settings = nullptr;
    AnalyticsService* analytics = nullptr;
    std::function<QDateTime()> now;
    // Click actions of the paused and stopped status card.
    std::function<void()> resumeRecording;
    std::function<void()> startRecording;
    // The retry queue's text for a card's batches, and whether one of them is retried now.
    std::function<std::optional<QString>(const QList<qint64>&)> retryStatusLine;
    std::function<bool(const QList<qint64>&)> isRetryActive;

    QList<TimelineCategory> categories() const;
    bool showTimelineAppIcons() const;

    // The services of a running application.
    static TimelineViewServices standard();
    static const TimelineViewServices& installed();
    // Replaces the set that views created from now on take (tests).
    static void install(const TimelineViewServices& services);
    static void reset();
};

// The settings key that switches the application and site icons on the cards.
inline QString showTimelineAppIconsKey() { return QStringLiteral("showTimelineAppIcons"); }
