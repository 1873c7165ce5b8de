// The day panel on a year of recording (the storage benchmark's year),
// without a window: a full load of a random day (cards, plans, ratings,
// yesterday's review, seven days of reference figures) from the request to
// its publication on the main thread, and the recomputation after a category
// change (median and p95).
//
//   ./build/benchmarks/bench_day_summary [--runs N] [--days N]

#include "BenchmarkSupport.h"
#include "StorageYear.h"

#include "Views/DaySummary/DaySummaryModel.h"
#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>

#include <cstdio>

namespace {

TimelineCategory category(const QString& name, qint64 order)
{
    TimelineCategory c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.colorHex = QStringLiteral("#4F8EF7");
    c.order = order;
    return c;
}

// Runs the event loop until `signal` of `model` fires.
template <typename Signal>
void waitFor(DaySummaryModel& model, Signal signal)
{
    QEventLoop loop;
    QObject::connect(&model, signal, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = bench::intOption(app.arguments(), QStringLiteral("--runs"), 101);
    const int days = bench::intOption(app.arguments(), QStringLiteral("--days"), 365);

    bench::RatedStorageYear rated(days);
    StorageManager& storage = *rated.storage;
    SettingsStore& settings = rated.settings;
    const bench::StorageYear& year = rated.year;
    const QList<TimelineCategory> categories{category(QStringLiteral("Work"), 0), category(QStringLiteral("Personal"), 1),
                                             category(QStringLiteral("Distraction"), 2)};
    // A stored plan every fifth day.
    for (QDate day = year.firstDay; day <= year.lastDay; day = day.addDays(5))
        storage.saveDayGoalPlan(DayGoalPlan::defaultPlan(day.toString(Qt::ISODate), categories));
    std::printf("One year: %lld cards, half of them rated, a plan every fifth day\n\n", year.cardCount);

    DaySummaryModel::Dependencies deps;
    deps.storage = &storage;
    deps.settings = &settings;
    deps.observeTimelineNotifications = false;
    DaySummaryModel model(deps);
    model.setCategories(categories);
    model.start();
    waitFor(model, &DaySummaryModel::dataLoaded);

    QRandomGenerator random(42);
    const int span = int(year.firstDay.daysTo(year.lastDay)) + 1;
    std::vector<double> loads, recomputes;
    for (int i = 0; i < runs; ++i) {
        // Another day than the one shown (the same day would load nothing).
        QDateTime day;
        do
            day = QDateTime(year.firstDay.addDays(1 + random.bounded(span - 1)), QTime(12, 0));
        while (day == model.selectedDate());
        QElapsedTimer timer;
        timer.start();
        model.setSelectedDate(day);
        waitFor(model, &DaySummaryModel::dataLoaded);
        loads.push_back(timer.nsecsElapsed() / 1e6);

        // A category renamed: the figures are computed again from the loaded cards.
        QList<TimelineCategory> renamed = categories;
        renamed[1].name = QStringLiteral("Personal %1").arg(i);
        timer.restart();
        model.setCategories(renamed);
        waitFor(model, &DaySummaryModel::statsRecomputed);
        recomputes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("(the last day: %lld cards, %.0f min captured, %lld focus blocks)\n", qint64(model.timelineCards().size()),
                model.totalCapturedTime() / 60, qint64(model.focusBlocks().size()));
    std::printf("%-50s median %8.2f ms   p95 %8.2f ms   (%zu runs)\n", "day panel full load", bench::median(loads),
                bench::percentile(loads, 0.95), loads.size());
    std::printf("%-50s median %8.2f ms   p95 %8.2f ms\n", "recomputation after a category change",
                bench::median(recomputes), bench::percentile(recomputes, 0.95));
    return 0;
}
