// The Daily page's reads on the storage benchmark's year with a stand-up
// stored for every day: one day's workflow from storage (the day's cards read
// and the workflow computed, as the page's worker does) and the stand-up's
// source-day search (the stored stand-ups read, up to three activity sums),
// for every day of the year. Prints the median and the 95th percentile.
//
//   ./build/benchmarks/bench_daily_recap

#include "BenchmarkSupport.h"
#include "StorageYear.h"

#include "Core/Daily/DailyRecapSourceDays.h"
#include "Core/Storage/StorageManager.h"
#include "Models/Daily/DailyWorkflow.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::BenchmarkStorage benchmarkStorage;
    StorageManager& storage = *benchmarkStorage.storage;
    const bench::StorageYear year = bench::writeStorageYear(storage, 365);

    // A generated stand-up per day, each naming the day before as its source.
    for (QDate day = year.firstDay; day <= year.lastDay; day = day.addDays(1)) {
        DailyStandupDraft draft = DailyStandupDraft::defaultDraft();
        draft.generation = DailyStandupGenerationMetadata{DailyRecapProvider::ombrix, QStringLiteral("ombrix_backend"),
                                                          std::nullopt, day.addDays(-1).toString(Qt::ISODate), std::nullopt};
        storage.saveDailyStandup(day.toString(Qt::ISODate), draft.toPayloadJSON());
    }
    QList<TimelineCategory> categories;
    for (const auto& [name, colour] : {std::pair{"Work", "#93BCFF"}, {"Personal", "#DE9DFC"}, {"Distraction", "#FF5950"}, {"Idle", "#BFB6AE"}}) {
        TimelineCategory category;
        category.name = QString::fromLatin1(name);
        category.colorHex = QString::fromLatin1(colour);
        category.order = categories.size();
        category.isIdle = category.name == QLatin1String("Idle");
        categories.append(category);
    }

    std::vector<double> workflow, search;
    qint64 cards = 0, found = 0;
    for (QDate day = year.firstDay.addDays(3); day <= year.lastDay; day = day.addDays(1)) {
        const QString dayString = day.toString(Qt::ISODate);
        auto start = std::chrono::steady_clock::now();
        const QList<TimelineCard> dayCards = storage.fetchTimelineCards(dayString);
        const DailyWorkflowComputationResult result = DailyWorkflow::compute(dayCards, categories);
        workflow.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cards += dayCards.size();
        Q_UNUSED(result);

        const DailyStandupDayInfo target = dailyDayInfo(QDateTime(day, QTime(12, 0)));
        start = std::chrono::steady_clock::now();
        found += findRecapSourceDay(storage, target, 120).has_value() ? 1 : 0;
        search.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("days: %zu, cards read: %lld, source days found: %lld\n", workflow.size(), static_cast<long long>(cards),
                static_cast<long long>(found));
    std::printf("one day's workflow from storage: median %.2f ms, p95 %.2f ms (target < 20 ms)\n",
                bench::median(workflow), bench::percentile(workflow, 0.95));
    std::printf("source-day search: median %.2f ms, p95 %.2f ms (target < 10 ms)\n", bench::median(search),
                bench::percentile(search, 0.95));
    return 0;
}
