#include "Views/Weekly/WeeklyPageModel.h"

#include "Core/Storage/StorageManaging.h"
#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "Core/Weekly/WeeklyEntryWeek.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Views/Weekly/WeeklyPalette.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <optional>

WeeklyPageModel::WeeklyPageModel(StorageManaging& storage, WeeklyDashboardLoader& loader, SettingsStore* settings,
                                 const Clock& clock, WeeklyUnlockNotifier* notifier, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_loader(loader)
    , m_settings(settings)
    , m_clock(clock)
    , m_notifier(notifier)
    , m_week(WeeklyDateRange::containing(clock.now()))
{
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &WeeklyPageModel::refreshAccess);
    connect(&m_loader, &WeeklyDashboardLoader::loadingChanged, this, &WeeklyPageModel::loadingChanged);
    connect(&m_loader, &WeeklyDashboardLoader::snapshotChanged, this, [this] {
        if (m_loader.week() == m_week)
            m_weekApplied = true;
        emit loadingChanged();
    });
}

WeeklyPageModel::~WeeklyPageModel() = default;

bool WeeklyPageModel::isManuallyLocked() const
{
    return m_settings && m_settings->boolValue(kManualLockKey, false);
}

bool WeeklyPageModel::isUnlocked() const { return m_progress.isComplete() && !isManuallyLocked(); }

QString WeeklyPageModel::notifyButtonTitle() const
{
    return isReady() ? QCoreApplication::translate("Weekly", "View Weekly")
                     : WeeklyAccessNotification::buttonTitle(m_notificationState);
}

bool WeeklyPageModel::notifyButtonEnabled() const
{
    return isReady() || !WeeklyAccessNotification::isButtonDisabled(m_notificationState);
}

bool WeeklyPageModel::canNavigateForward() const { return m_week.canNavigateForward(m_clock.now()); }

bool WeeklyPageModel::isLoading() const { return m_searching || !m_accessKnown || m_loader.isLoading(); }

bool WeeklyPageModel::hasRecordedMinutes() const
{
    return m_weekApplied && !m_searching && !m_loader.isLoading() && m_loader.week() == m_week;
}

qint64 WeeklyPageModel::recordedMinutes() const { return hasRecordedMinutes() ? m_loader.recordedMinutes() : 0; }

bool WeeklyPageModel::showsBanner() const
{
    return hasRecordedMinutes() && m_loader.recordedMinutes() < WeeklyDataRequirement::kTargetMinutes;
}

void WeeklyPageModel::setWidth(double width)
{
    if (qFuzzyCompare(m_layout.panelWidth, width))
        return;
    m_layout.panelWidth = width;
    emit layoutChanged();
}

void WeeklyPageModel::pageShown()
{
    m_shown = true;
    m_refreshTimer.start();
    // Each showing starts again from the current week.
    setWeek(WeeklyDateRange::containing(m_clock.now()));
    readAccess(true);
}

void WeeklyPageModel::pageHidden()
{
    m_shown = false;
    m_refreshTimer.stop();
    ++*m_accessGeneration;
    ++*m_entryGeneration;
    m_loader.cancel();
    if (m_searching) {
        m_searching = false;
        emit loadingChanged();
    }
}

void WeeklyPageModel::refreshAccess()
{
    readAccess(false);
}

void WeeklyPageModel::applicationActivated()
{
    if (!m_shown)
        return;
    readAccess(false);
    if (isUnlocked() && !m_searching)
        loadShownWeek();
}

void WeeklyPageModel::categoriesChanged()
{
    if (m_shown && isUnlocked() && !m_searching)
        loadShownWeek();
}

void WeeklyPageModel::readAccess(bool searchEntryWeek)
{
    const int countGeneration = ++*m_accessGeneration;
    const int entryGeneration = searchEntryWeek ? ++*m_entryGeneration : 0;
    const std::weak_ptr<int> counts = m_accessGeneration;
    const std::weak_ptr<int> entries = m_entryGeneration;
    const QPointer<WeeklyPageModel> self(this);
    const bool manuallyLocked = isManuallyLocked();
    const QDateTime now = m_clock.now();
    StorageManaging* storage = &m_storage;
    if (searchEntryWeek && !m_searching) {
        m_searching = true;
        emit loadingChanged();
    }
    QThreadPool::globalInstance()->start([=] {
        const int count = storage->countCompletedAnalysisBatchesForWeeklyAccess();
        std::optional<WeeklyDateRange> entry;
        if (searchEntryWeek && count >= WeeklyAccessProgress::kRequiredBatches && !manuallyLocked)
            entry = WeeklyEntryWeek::search(*storage, now);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (!self)
                    return;
                const auto countsNow = counts.lock();
                const auto entriesNow = entries.lock();
                const bool entryCurrent = searchEntryWeek && entriesNow && *entriesNow == entryGeneration;
                if (countsNow && *countsNow == countGeneration)
                    self->applyAccess(count);
                if (!entryCurrent)
                    return;
                self->m_searching = false;
                if (entry && self->isUnlocked())
                    self->setWeek(*entry);
                emit self->loadingChanged();
                emit self->entryWeekSettled();
                self->loadIfShown();
            },
            Qt::QueuedConnection);
    });
}

void WeeklyPageModel::applyAccess(int count)
{
    const bool wasUnlocked = isUnlocked();
    const bool wasKnown = m_accessKnown;
    const WeeklyAccessProgress progress{count};
    m_accessKnown = true;
    if (!(progress == m_progress) || !wasKnown) {
        m_progress = progress;
        emit accessChanged();
        emit notifyChanged();
    }
    if (!wasKnown)
        emit loadingChanged();
    if (isUnlocked() && m_notifier)
        m_notifier->cancel();
    if (isUnlocked() && !wasUnlocked)
        loadIfShown();
}

void WeeklyPageModel::loadIfShown()
{
    if (m_shown && !m_searching && m_accessKnown && isUnlocked())
        loadShownWeek();
}

void WeeklyPageModel::loadShownWeek()
{
    m_weekApplied = false;
    m_loader.load(m_week);
    emit loadingChanged();
}

void WeeklyPageModel::setWeek(const WeeklyDateRange& week)
{
    if (week == m_week)
        return;
    m_week = week;
    m_weekApplied = false;
    emit weekChanged();
    emit loadingChanged();
}

void WeeklyPageModel::showPreviousWeek()
{
    setWeek(m_week.shifted(-1));
    loadIfShown();
}

void WeeklyPageModel::showNextWeek()
{
    if (!canNavigateForward())
        return;
    setWeek(m_week.shifted(1));
    loadIfShown();
}

void WeeklyPageModel::notify()
{
    if (m_progress.isComplete()) {
        // Only reachable while the manual lock holds the page: lift it.
        if (m_notifier)
            m_notifier->cancel();
        setNotificationState(WeeklyAccessNotificationState::idle);
        if (m_settings)
            m_settings->remove(kManualLockKey);
        emit accessChanged();
        emit notifyChanged();
        loadIfShown();
        return;
    }
    if (m_notificationState == WeeklyAccessNotificationState::requesting)
        return;
    // idle, scheduled, failed, and denied (which checks again: there is no
    // notification settings pane to send the person to).
    setNotificationState(WeeklyAccessNotificationState::requesting);
    if (!m_notifier) {
        setNotificationState(WeeklyAccessNotificationState::failed);
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    const QPointer<WeeklyPageModel> self(this);
    m_notifier->schedule(m_progress.estimatedUnlockDate(m_clock.now()),
                         [alive, self](WeeklyUnlockNotifier::Result result) {
                             if (alive.expired() || !self)
                                 return;
                             switch (result) {
                             case WeeklyUnlockNotifier::Result::scheduled:
                                 self->setNotificationState(WeeklyAccessNotificationState::scheduled);
                                 break;
                             case WeeklyUnlockNotifier::Result::denied:
                                 self->setNotificationState(WeeklyAccessNotificationState::denied);
                                 break;
                             case WeeklyUnlockNotifier::Result::failed:
                                 self->setNotificationState(WeeklyAccessNotificationState::failed);
                                 break;
                             }
                         });
}

void WeeklyPageModel::setNotificationState(WeeklyAccessNotificationState state)
{
    if (m_notificationState == state)
        return;
    m_notificationState = state;
    emit notifyChanged();
}

QString WeeklyPageModel::exportFileName(const QString& weekTitle, const QString& suffix) const
{
    return weeklyExportFileName(weekTitle, suffix);
}

QVariantMap WeeklyPageModel::palette(bool dark) const { return WeeklyPalette::colours(dark); }
