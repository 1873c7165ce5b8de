// Loading one day's timeline review on a year of recording (the storage
// benchmark's year) with half its cards rated: the day's cards, its ratings,
// the "System" and coverage filters and the summary, without a window
// (median and p95 over random days).
//
//   ./build/benchmarks/bench_review_load [--runs N] [--days N]

#include "BenchmarkSupport.h"
#include "StorageYear.h"

#include "Models/Review/TimelineReviewDay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = bench::intOption(app.arguments(), QStringLiteral("--runs"), 101);
    const int days = bench::intOption(app.arguments(), QStringLiteral("--days"), 365);

    bench::RatedStorageYear rated(days);
    StorageManager& storage = *rated.storage;
    const bench::StorageYear& year = rated.year;
    std::printf("One year: %lld cards, half of them rated\n\n", year.cardCount);

    QRandomGenerator random(42);
    const int span = int(year.firstDay.daysTo(year.lastDay)) + 1;
    const QDateTime now(year.lastDay.addDays(1), QTime(17, 0));
    std::vector<double> samples, cpu;
    qsizetype offered = 0;
    for (int i = 0; i < runs; ++i) {
        const QDateTime selected(year.firstDay.addDays(random.bounded(span)), QTime(12, 0));
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = bench::processCpuMs();
        const TimelineReviewDayLoad day = TimelineReviewDay::load(storage, TimelineReviewDayBounds::of(selected, now));
        samples.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(bench::processCpuMs() - cpuStart);
        offered = day.activities.size();
    }
    std::printf("(the last day offered %lld cards)\n", qint64(offered));
    std::printf("%-50s median %8.2f ms   p95 %8.2f ms   (%zu runs)\n", "review day load", bench::median(samples),
                bench::percentile(samples, 0.95), samples.size());
    std::printf("%-50s median %8.2f ms   p95 %8.2f ms\n", "  (its CPU time)", bench::median(cpu),
                bench::percentile(cpu, 0.95));
    return 0;
}
