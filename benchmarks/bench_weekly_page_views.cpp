// The Weekly page on the storage benchmark's year: the search for the week
// the page opens on (up to 52 minute sums, off the GUI thread in the
// application), and, under the offscreen platform, the time from a change of
// week to the first frame that shows the new week's cards. Median and p95.
//
//   ./build/benchmarks/bench_weekly_page_views [--runs N] [--days N]

#include "BenchmarkSupport.h"
#include "StorageYear.h"

#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "Core/Weekly/WeeklyEntryWeek.h"
#include "Platform/Clock.h"
#include "Views/Components/ComponentsInstall.h"
#include "Views/Weekly/WeeklyPageModel.h"
#include "Views/Weekly/WeeklySankeyViewModel.h"
#include "Views/Weekly/WeeklySectionsViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>


int main(int argc, char** argv)
{
    bench::offscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    const int runs = bench::intOption(app.arguments(), QStringLiteral("--runs"), 41);
    const int days = bench::intOption(app.arguments(), QStringLiteral("--days"), 365);

    bench::BenchmarkStorage benchmarkStorage;
    StorageManager& storage = *benchmarkStorage.storage;
    const bench::StorageYear year = bench::writeStorageYear(storage, days);
    std::printf("One year: %lld cards in %lld batches\n\n", year.cardCount, year.batchCount);

    // The entry week: from a day of the year (found at once or after a few
    // weeks), and from a year later, where all 52 weeks are read and empty.
    QRandomGenerator random(42);
    std::vector<double> inYear, emptyYear;
    for (int i = 0; i < runs; ++i) {
        const QDateTime now(year.firstDay.addDays(random.bounded(int(year.firstDay.daysTo(year.lastDay)) + 1)), QTime(17, 0));
        QElapsedTimer timer;
        timer.start();
        WeeklyEntryWeek::search(storage, now);
        inYear.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        WeeklyEntryWeek::search(storage, QDateTime(year.lastDay.addDays(400 + i * 7), QTime(17, 0)));
        emptyYear.push_back(timer.nsecsElapsed() / 1e6);
    }
    bench::report("entry week, opened within the year", inYear);
    bench::report("entry week, 52 empty weeks read", emptyYear);

    // A change of week to the first frame with the new week's cards.
    ManualClock clock(double(QDateTime(year.lastDay, QTime(17, 0)).toSecsSinceEpoch()));
    WeeklyDashboardLoader loader(storage, [] { return QList<TimelineCategory>(); }, clock.now());
    WeeklySankeyViewModel sankey(&clock);
    sankey.setLoader(&loader);
    WeeklySankeyViewModel preview(&clock);
    WeeklySectionsViewModel sections;
    sections.setLoader(&loader);
    WeeklyPageModel page(storage, loader, nullptr, clock);

    QQmlEngine engine;
    installOmbrixQml(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Weekly/WeeklyPage.qml")));
    QQuickWindow window;
    window.resize(1200, 1000);
    auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("page"), QVariant::fromValue<QObject*>(&page)},
         {QStringLiteral("sankey"), QVariant::fromValue<QObject*>(&sankey)},
         {QStringLiteral("sections"), QVariant::fromValue<QObject*>(&sections)},
         {QStringLiteral("previewSankey"), QVariant::fromValue<QObject*>(&preview)}}));
    if (!root) {
        std::printf("WeeklyPage.qml did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1200, 1000));
    window.show();
    bench::waitFor([&] { return page.hasRecordedMinutes(); });
    if (page.isLocked()) {
        std::printf("The page stayed locked (%d batches)\n", page.completedBatchCount());
        return 1;
    }

    std::vector<double> frames;
    for (int i = 0; i < runs; ++i) {
        bool applied = false;
        bool framed = false;
        const auto appliedConnection =
            QObject::connect(&loader, &WeeklyDashboardLoader::snapshotChanged, [&] { applied = true; });
        const auto frameConnection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { framed = applied; });
        QElapsedTimer timer;
        timer.start();
        // Back through the year, and forward now and then.
        if (i % 4 == 3)
            page.showNextWeek();
        else
            page.showPreviousWeek();
        bench::waitFor([&] { return framed; });
        frames.push_back(timer.nsecsElapsed() / 1e6);
        QObject::disconnect(appliedConnection);
        QObject::disconnect(frameConnection);
    }
    bench::report("week change to the first frame with the new cards (offscreen)", frames);
    delete root;
    return 0;
}
