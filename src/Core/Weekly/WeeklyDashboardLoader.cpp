#include "Core/Weekly/WeeklyDashboardLoader.h"

#include "Core/Storage/StorageManaging.h"
#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

WeeklyDashboardLoader::WeeklyDashboardLoader(StorageManaging& storage, CategoriesProvider categories,
                                             const QDateTime& now, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_categories(std::move(categories))
    , m_week(WeeklyDateRange::containing(now))
    , m_snapshot(WeeklyDashboardBuilder::build({}, {}, {}, m_week))
{
}

void WeeklyDashboardLoader::load(const WeeklyDateRange& week)
{
    const int generation = ++*m_generation;
    if (!(week == m_week)) {
        m_week = week;
        emit weekChanged();
    }
    m_recordedMinutes = 0;
    setLoading(true);

    const std::weak_ptr<int> current = m_generation;
    const QPointer<WeeklyDashboardLoader> self(this);
    StorageManaging* storage = &m_storage;
    const QList<TimelineCategory> categories = m_categories ? m_categories() : QList<TimelineCategory>();
    QThreadPool::globalInstance()->start([storage, categories, week, generation, current, self] {
        const WeeklyDateRange previous = week.shifted(-1);
        const QList<TimelineCard> cards = storage->fetchTimelineCardsByTimeRange(week.weekStart, week.weekEnd);
        const QList<TimelineCard> previousCards =
            storage->fetchTimelineCardsByTimeRange(previous.weekStart, previous.weekEnd);
        WeeklyDashboardSnapshot snapshot = WeeklyDashboardBuilder::build(cards, previousCards, categories, week);
        const qint64 minutes = qint64(std::floor(storage->fetchTotalMinutesTracked(week.weekStart, week.weekEnd)));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [snapshot = std::move(snapshot), minutes, week, generation, current, self]() mutable {
                const auto alive = current.lock();
                if (!self || !alive || *alive != generation || !(self->m_week == week))
                    return;
                self->m_snapshot = std::move(snapshot);
                self->m_recordedMinutes = minutes;
                self->setLoading(false);
                emit self->snapshotChanged();
            },
            Qt::QueuedConnection);
    });
}

void WeeklyDashboardLoader::cancel()
{
    ++*m_generation;
    setLoading(false);
}

void WeeklyDashboardLoader::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}
