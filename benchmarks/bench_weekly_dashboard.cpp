// The weekly dashboard's load on the storage benchmark's year, without a
// window: reading a week's and the previous week's cards and building the
// whole snapshot, as the Weekly tab's loader does on its worker thread, for
// every full week of the year. Prints the median and the 95th percentile.
//
//   ./build/benchmarks/bench_weekly_dashboard [--passes N]
//
// With --passes the year's weeks are loaded N times over (the figures cover
// every load); "year written" on standard error marks the moment a profiler
// can attach to the loads alone.

#include "BenchmarkSupport.h"
#include "StorageYear.h"

#include "Core/Storage/StorageManager.h"
#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::BenchmarkStorage benchmarkStorage;
    StorageManager& storage = *benchmarkStorage.storage;
    const bench::StorageYear year = bench::writeStorageYear(storage, 365);
    int passes = 1;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--passes")); at >= 0 && at + 1 < arguments.size())
        passes = std::max(1, arguments.at(at + 1).toInt());
    std::fprintf(stderr, "year written\n");
    std::fflush(stderr);

    QList<TimelineCategory> categories;
    for (const auto& [name, colour] : {std::pair{"Work", "#93BCFF"}, {"Personal", "#DE9DFC"}, {"Idle", "#BFB6AE"}}) {
        TimelineCategory category;
        category.name = QString::fromLatin1(name);
        category.colorHex = QString::fromLatin1(colour);
        category.order = categories.size();
        category.isIdle = category.name == QLatin1String("Idle");
        categories.append(category);
    }

    std::vector<double> samples, reads, builds;
    qint64 cards = 0;
    const WeeklyDateRange firstWeek = WeeklyDateRange::containing(QDateTime(year.firstDay.addDays(7), QTime(12, 0)));
    for (int pass = 0; pass < passes; ++pass)
    for (WeeklyDateRange week = firstWeek; week.weekEnd.date() <= year.lastDay; week = week.shifted(1)) {
        const auto start = std::chrono::steady_clock::now();
        const WeeklyDateRange previous = week.shifted(-1);
        const QList<TimelineCard> shown = storage.fetchTimelineCardsByTimeRange(week.weekStart, week.weekEnd);
        const QList<TimelineCard> before = storage.fetchTimelineCardsByTimeRange(previous.weekStart, previous.weekEnd);
        const auto read = std::chrono::steady_clock::now();
        const WeeklyDashboardSnapshot snapshot = WeeklyDashboardBuilder::build(shown, before, categories, week);
        const auto built = std::chrono::steady_clock::now();
        reads.push_back(std::chrono::duration<double, std::milli>(read - start).count());
        builds.push_back(std::chrono::duration<double, std::milli>(built - read).count());
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cards += shown.size();
        if (samples.size() == 20) {
            QHash<QString, TimelineCategory> lookup;
            for (const TimelineCategory& c : categories)
                lookup.insert(WeeklyDashboardBuilder::normalizedKey(c.name), c);
            auto ms = [](const std::function<void()>& work) {
                const auto t0 = std::chrono::steady_clock::now();
                work();
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            };
            QList<WeeklyCardFact> f, p;
            std::printf("  one week's parts: facts %.1f ms", ms([&] { f = WeeklyDashboardBuilder::cardFacts(shown, lookup, week); p = WeeklyDashboardBuilder::cardFacts(before, lookup, previous); }));
            std::printf(", donut %.1f", ms([&] { WeeklyDonutBuilder::build(shown, categories, week); }));
            std::printf(", overview %.1f", ms([&] { WeeklyOverviewBuilder::build(shown, categories, week); }));
            std::printf(", treemap %.1f", ms([&] { WeeklyDashboardBuilder::buildTreemap(f, p); }));
            std::printf(", sankey %.1f", ms([&] { WeeklyDashboardBuilder::buildSankey(f, week); }));
            std::printf(", workflow %.1f", ms([&] { WeeklyDashboardBuilder::buildWorkflow(f, week); }));
            std::printf(", heatmap %.1f", ms([&] { WeeklyDashboardBuilder::buildHeatmap(f, week); }));
            std::printf(", context %.1f", ms([&] { WeeklyDashboardBuilder::buildContextCharts(f, week); }));
            std::printf(", interactions %.1f ms\n", ms([&] { WeeklyDashboardBuilder::buildApplicationInteractions(f); }));
        }
        if (snapshot.sankey.categories.isEmpty())
            std::fprintf(stderr, "empty week %s\n", qPrintable(week.weekStart.toString(Qt::ISODate)));
    }
    std::printf("Weekly dashboard load (two weeks read, snapshot built) over %zu weeks (%d passes), %.0f cards a week:\n",
                samples.size(), passes, double(cards) / double(samples.size()));
    std::printf("  median %.2f ms, p95 %.2f ms, max %.2f ms\n", bench::median(samples), bench::percentile(samples, 0.95),
                *std::max_element(samples.begin(), samples.end()));
    std::printf("  of which reading: median %.2f ms; building: median %.2f ms\n", bench::median(reads),
                bench::median(builds));
    return 0;
}
