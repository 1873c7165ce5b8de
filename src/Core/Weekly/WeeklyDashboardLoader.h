#pragma once

#include "Core/Storage/TimelineCategory.h"
#include "Core/Weekly/WeeklyDashboardModels.h"
#include "Core/Weekly/WeeklyDateRange.h"

#include <QObject>

#include <functional>
#include <memory>

class StorageManaging;

// Loads the dashboard of one week: the week's and the previous week's cards
// are read and built on the thread pool, and the result is applied on the GUI
// thread only while the shown week and the load generation are unchanged, so
// a late answer for a week left behind never replaces a newer one.
class WeeklyDashboardLoader : public QObject {
    Q_OBJECT

public:
    using CategoriesProvider = std::function<QList<TimelineCategory>()>;

    // Starts on the week that holds `now` with the snapshot of no cards.
    WeeklyDashboardLoader(StorageManaging& storage, CategoriesProvider categories, const QDateTime& now,
                          QObject* parent = nullptr);

    const WeeklyDateRange& week() const { return m_week; }
    const WeeklyDashboardSnapshot& snapshot() const { return m_snapshot; }
    // Whole minutes recorded in the shown week, once its load has applied.
    qint64 recordedMinutes() const { return m_recordedMinutes; }
    bool isLoading() const { return m_loading; }

    // Shows `week` and starts reading it.
    void load(const WeeklyDateRange& week);
    // Drops the answer of the load under way.
    void cancel();

signals:
    void weekChanged();
    void loadingChanged();
    // A snapshot was applied (recorded minutes with it).
    void snapshotChanged();

private:
    void setLoading(bool loading);

    StorageManaging& m_storage;
    CategoriesProvider m_categories;
    WeeklyDateRange m_week;
    WeeklyDashboardSnapshot m_snapshot;
    qint64 m_recordedMinutes = 0;
    bool m_loading = false;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};
