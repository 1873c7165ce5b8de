#pragma once

#include "Core/Weekly/WeeklyDateRange.h"
#include "Core/Weekly/WeeklyUnlockNotifier.h"
#include "Models/Weekly/WeeklyPageRules.h"

#include <QObject>
#include <QTimer>

#include <memory>

class Clock;
class SettingsStore;
class StorageManaging;
class WeeklyDashboardLoader;

// The Weekly tab's page: the readiness gate (120 completed batches and the
// manual lock), the week shown and its navigation, the loads of the shown
// week through the loader, the week's data banner, the notify button's state
// and the arrangement by width. Storage reads run on the thread pool; their
// answers apply only when no newer read has started.
class WeeklyPageModel : public QObject {
    Q_OBJECT
    // Gate
    Q_PROPERTY(bool accessKnown READ accessKnown NOTIFY accessChanged)
    Q_PROPERTY(bool locked READ isLocked NOTIFY accessChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY accessChanged)
    Q_PROPERTY(int completedBatchCount READ completedBatchCount NOTIFY accessChanged)
    Q_PROPERTY(double accessProgress READ accessProgress NOTIFY accessChanged)
    Q_PROPERTY(QString accessRecordedText READ accessRecordedText NOTIFY accessChanged)
    Q_PROPERTY(QString notificationState READ notificationStateName NOTIFY notifyChanged)
    Q_PROPERTY(QString notifyButtonTitle READ notifyButtonTitle NOTIFY notifyChanged)
    Q_PROPERTY(bool notifyButtonEnabled READ notifyButtonEnabled NOTIFY notifyChanged)
    // Week
    Q_PROPERTY(QString title READ title NOTIFY weekChanged)
    Q_PROPERTY(bool canNavigateForward READ canNavigateForward NOTIFY weekChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasRecordedMinutes READ hasRecordedMinutes NOTIFY loadingChanged)
    Q_PROPERTY(qint64 recordedMinutes READ recordedMinutes NOTIFY loadingChanged)
    Q_PROPERTY(bool showsBanner READ showsBanner NOTIFY loadingChanged)
    Q_PROPERTY(QString bannerRecordedText READ bannerRecordedText NOTIFY loadingChanged)
    Q_PROPERTY(QString bannerRemainingText READ bannerRemainingText NOTIFY loadingChanged)
    Q_PROPERTY(double bannerProgress READ bannerProgress NOTIFY loadingChanged)
    // Layout
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding NOTIFY layoutChanged)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool usesTopRowColumns READ usesTopRowColumns NOTIFY layoutChanged)
    Q_PROPERTY(double donutCardWidth READ donutCardWidth NOTIFY layoutChanged)
    Q_PROPERTY(double contextCardWidth READ contextCardWidth NOTIFY layoutChanged)
    Q_PROPERTY(double sankeyHeight READ sankeyHeight NOTIFY layoutChanged)

public:
    static constexpr int kRefreshIntervalMs = 30000;
    static inline const QString kManualLockKey = QStringLiteral("weeklyAccessManuallyLocked");

    // `notifier` may be null: the notify button then ends in "failed".
    WeeklyPageModel(StorageManaging& storage, WeeklyDashboardLoader& loader, SettingsStore* settings,
                    const Clock& clock, WeeklyUnlockNotifier* notifier = nullptr, QObject* parent = nullptr);
    ~WeeklyPageModel() override;

    bool accessKnown() const { return m_accessKnown; }
    bool isLocked() const { return !isUnlocked(); }
    bool isUnlocked() const;
    bool isReady() const { return m_progress.isComplete(); }
    bool isManuallyLocked() const;
    int completedBatchCount() const { return m_progress.completedBatchCount; }
    double accessProgress() const { return m_progress.progress(); }
    QString accessRecordedText() const { return m_progress.recordedTimeText(); }
    WeeklyAccessNotificationState notificationState() const { return m_notificationState; }
    QString notificationStateName() const { return WeeklyAccessNotification::name(m_notificationState); }
    QString notifyButtonTitle() const;
    bool notifyButtonEnabled() const;

    const WeeklyDateRange& week() const { return m_week; }
    QString title() const { return m_week.title(); }
    bool canNavigateForward() const;
    bool isLoading() const;
    bool isSearchingEntryWeek() const { return m_searching; }
    bool hasRecordedMinutes() const;
    qint64 recordedMinutes() const;
    bool showsBanner() const;
    QString bannerRecordedText() const { return WeeklyDataRequirement::recordedTimeText(recordedMinutes()); }
    QString bannerRemainingText() const { return WeeklyDataRequirement::remainingText(recordedMinutes()); }
    double bannerProgress() const { return WeeklyDataRequirement::progress(recordedMinutes()); }

    double width() const { return m_layout.panelWidth; }
    void setWidth(double width);
    const WeeklyAdaptiveLayout& layout() const { return m_layout; }
    double horizontalPadding() const { return m_layout.horizontalPadding(); }
    double contentWidth() const { return m_layout.contentWidth(); }
    bool usesTopRowColumns() const { return m_layout.usesTopRowColumns(); }
    double donutCardWidth() const { return m_layout.donutCardWidth(); }
    double contextCardWidth() const { return m_layout.contextCardWidth(); }
    double sankeyHeight() const { return m_layout.sankeyHeight(); }

    // The page came on screen: reads the batch count and, when unlocked,
    // looks for the entry week off the GUI thread, then loads it.
    Q_INVOKABLE void pageShown();
    // The page left the screen: timers stop and answers under way are dropped.
    Q_INVOKABLE void pageHidden();
    // Reads the batch count again (the 30-second timer does this too).
    Q_INVOKABLE void refreshAccess();
    // The application became active: the count is read again and the shown week reloaded.
    Q_INVOKABLE void applicationActivated();
    // The category list changed: the shown week is reloaded.
    Q_INVOKABLE void categoriesChanged();
    Q_INVOKABLE void showPreviousWeek();
    Q_INVOKABLE void showNextWeek();
    // The lock screen's button.
    Q_INVOKABLE void notify();
    // The proposed name of a card's picture for the week shown: QML passes
    // `title` so that the name follows the week.
    Q_INVOKABLE QString exportFileName(const QString& weekTitle, const QString& suffix) const;
    // The page's colours for an appearance (every member by name).
    Q_INVOKABLE QVariantMap palette(bool dark) const;
    Q_INVOKABLE double lockCardScale(double width, double height) const { return weeklyLockCardScale(width, height); }
    Q_INVOKABLE double previewScale(double width) const { return weeklyPreviewScale(width); }
    Q_INVOKABLE double previewTravel(double scale, double height) const { return weeklyPreviewTravel(scale, height); }

signals:
    void accessChanged();
    void notifyChanged();
    void weekChanged();
    void loadingChanged();
    void layoutChanged();
    // The entry week was chosen (or kept) after the page came on screen.
    void entryWeekSettled();

private:
    void readAccess(bool searchEntryWeek);
    void applyAccess(int count);
    void setWeek(const WeeklyDateRange& week);
    void loadIfShown();
    void loadShownWeek();
    void setNotificationState(WeeklyAccessNotificationState state);

    StorageManaging& m_storage;
    WeeklyDashboardLoader& m_loader;
    SettingsStore* m_settings;
    const Clock& m_clock;
    WeeklyUnlockNotifier* m_notifier;
    QTimer m_refreshTimer;
    WeeklyDateRange m_week;
    WeeklyAccessProgress m_progress;
    WeeklyAdaptiveLayout m_layout;
    WeeklyAccessNotificationState m_notificationState = WeeklyAccessNotificationState::idle;
    bool m_shown = false;
    bool m_accessKnown = false;
    bool m_searching = false;
    bool m_weekApplied = false; // the loader's snapshot is the shown week's
    // Count the batch-count reads and the entry searches; only the newest of each applies.
    std::shared_ptr<int> m_accessGeneration = std::make_shared<int>(0);
    std::shared_ptr<int> m_entryGeneration = std::make_shared<int>(0);
    // Guards the notifier's callbacks against a page already gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
