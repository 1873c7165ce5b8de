// The timeline views on a year of recording (the storage benchmark's year,
// about 40,000 cards): loading and positioning one day and one week from
// storage, without a window (median and p95 of random days and weeks), and,
// in a window (offscreen, or an X display with QT_QPA_PLATFORM=xcb) that
// drives the QML engine's asynchronous building as the application's does,
// the time from a change of the shown date (a day on the day canvas, another
// week on the week grid) to the first frame where one of the new cards in
// the view begins to show, and to the first where one is at least half
// opaque (the views scrolled to the afternoon).
//
//   ./build/benchmarks/bench_timeline_views [--runs N] [--days N]
//
// (--days shortens the year, for a quick look.)

#include "BenchmarkSupport.h"
#include "StorageYear.h"

#include "Core/Storage/StoragePreferences.h"
#include "Models/Timeline/TimelineActivityLoader.h"
#include "Models/Timeline/TimelineDays.h"
#include "Models/Timeline/TimelinePositioning.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Views/Components/ComponentsInstall.h"
#include "Views/Timeline/DayCanvasModel.h"
#include "Views/Timeline/TimelineViewServices.h"

#include <QElapsedTimer>

#include <malloc.h>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

void report(const char* name, const std::vector<double>& samples, const std::vector<double>& cpu = {})
{
    std::printf("%-62s median %8.2f ms   p95 %8.2f ms   (%zu runs)\n", name, bench::median(samples),
                bench::percentile(samples, 0.95), samples.size());
    // CPU time of the process over the same runs: what a busy machine does not inflate.
    if (!cpu.empty())
        std::printf("%-62s median %8.2f ms   p95 %8.2f ms\n", "  (its CPU time)", bench::median(cpu), bench::percentile(cpu, 0.95));
    std::fflush(stdout);
}

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    const int runs = bench::intOption(app.arguments(), QStringLiteral("--runs"), 41);
    const int days = bench::intOption(app.arguments(), QStringLiteral("--days"), 365);

    bench::BenchmarkStorage benchmarkStorage;
    StorageManager& storage = *benchmarkStorage.storage;

    QElapsedTimer build;
    build.start();
    const bench::StorageYear year = bench::writeStorageYear(storage, days);
    std::printf("One year: %lld cards in %lld batches, built in %.1f s\n\n", year.cardCount, year.batchCount,
                build.elapsed() / 1000.0);

    QRandomGenerator random(42);
    auto randomDay = [&] { return year.firstDay.addDays(random.bounded(int(year.firstDay.daysTo(year.lastDay)) + 1)); };
    const QDateTime now(year.lastDay, QTime(17, 0));

    // A day: read, activities, blocks, recording window, positions.
    std::vector<double> daySamples, dayCpu;
    qsizetype dayBlocks = 0;
    for (int i = 0; i < runs; ++i) {
        const QDateTime selected(i == 0 ? year.lastDay : randomDay(), QTime(12, 0));
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = bench::processCpuMs();
        const auto payload = TimelineActivityLoader::dayPayload(selected, storage, now);
        const auto segments = TimelineActivityLoader::resolveDisplaySegments(payload.activities);
        const auto window = TimelineActivityLoader::recordingProjectionWindow(payload.timelineDate, segments, now);
        const auto blocks = DayCanvasGeometry::positionedActivities(segments, DayCanvasGeometry::kDefaultHourHeight);
        daySamples.push_back(elapsedMs(timer));
        dayCpu.push_back(bench::processCpuMs() - cpuStart);
        dayBlocks = blocks.size();
        Q_UNUSED(window);
    }
    std::printf("(a day holds %lld blocks)\n", qint64(dayBlocks));
    report("day: storage to positioned blocks", daySamples, dayCpu);

    // A week: read, activities, split by logical day, blocks, positions, window.
    std::vector<double> weekSamples, weekCpu;
    qsizetype weekCards = 0;
    for (int i = 0; i < runs; ++i) {
        const TimelineWeekRange week = TimelineDays::weekContaining(QDateTime(i == 0 ? year.lastDay : randomDay(), QTime(12, 0)));
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = bench::processCpuMs();
        const QList<TimelineActivity> activities = TimelineActivityLoader::activities(week, storage);
        const QList<PositionedActivity> cards = WeekGridGeometry::positionedActivities(activities, week);
        const auto window = WeekGridGeometry::projection(activities, week, now);
        weekSamples.push_back(elapsedMs(timer));
        weekCpu.push_back(bench::processCpuMs() - cpuStart);
        weekCards = std::max(weekCards, cards.size());
        Q_UNUSED(window);
    }
    std::printf("(a full week holds %lld cards)\n", qint64(weekCards));
    report("week: storage to positioned cards", weekSamples, weekCpu);

    // What the week grid holds for each week it reads ahead (the week before
    // and the week after the one shown): a full week's positioned cards.
    {
        const TimelineWeekRange week = TimelineDays::weekContaining(QDateTime(year.lastDay.addDays(-7), QTime(12, 0)));
        const size_t heapBefore = mallinfo2().uordblks;
        const QList<PositionedActivity> held
            = WeekGridGeometry::positionedActivities(TimelineActivityLoader::activities(week, storage), week);
        const size_t heapAfter = mallinfo2().uordblks;
        std::printf("week read ahead: %lld cards hold %.2f MiB of heap\n", qint64(held.size()),
                    double(heapAfter - heapBefore) / (1024.0 * 1024.0));
    }

    // A date change on the day canvas, in a window, to the first frame that
    // shows one of the new cards in the view at least half opaque (a frame
    // whose cards still wait for their entrance does not count), the
    // afternoon in view.
    TimelineViewServices services;
    services.storage = &storage;
    services.now = [now] { return now; };
    TimelineViewServices::install(services);
    QQmlEngine engine;
    installOmbrixQml(engine);
    auto waitFor = [&](const std::function<bool()>& done, int limitMs = 10000) {
        QElapsedTimer limit;
        limit.start();
        while (!done() && limit.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    struct View {
        const char* name;
        QUrl url;
        std::function<QDateTime()> nextDate;
        // Where the view is scrolled to (the afternoon in view).
        std::function<double(QQuickItem* scroller)> scrollTo;
        // Date changes that alternate between two kinds, reported apart too.
        std::array<const char*, 2> alternating{};
    };
    const std::vector<View> views{
        {"day: date change",
         QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Timeline/DayCanvas.qml")),
         [&] { return QDateTime(randomDay(), QTime(12, 0)); },
         [](QQuickItem*) { return 11 * DayCanvasGeometry::kDefaultHourHeight; }},
        // Back and forth between this week (a few days so far) and a full
        // earlier one: the cards the longer week has more are built anew.
        {"week: this week and an earlier one",
         QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Timeline/WeekGrid.qml")),
         [&, thisWeek = true]() mutable {
             thisWeek = !thisWeek;
             const QDate monday = year.lastDay.addDays(1 - year.lastDay.dayOfWeek());
             QDate day = randomDay();
             while (!thisWeek && day >= monday.addDays(-7))
                 day = randomDay();
             return QDateTime(thisWeek ? year.lastDay : day, QTime(12, 0));
         },
         [](QQuickItem* scroller) {
             return 0.45 * std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height());
         },
         {"to the full week", "back to this week"}},
    };
    for (const View& view : views) {
        QQuickWindow window;
        window.resize(900, 1000);
        // As in the application, the window drives the engine's
        // asynchronous building (a few items per frame).
        engine.setIncubationController(window.incubationController());
        QQmlComponent component(&engine, view.url);
        auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("selectedDate"), QDateTime(year.lastDay.addDays(-1), QTime(12, 0))}}));
        if (!root) {
            std::printf("%s did not load: %s\n", qPrintable(view.url.toString()), qPrintable(component.errorString()));
            std::fflush(stdout);
            return 1;
        }
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(900, 1000));
        window.show();
        auto* model = qobject_cast<TimelineViewModel*>(root->property("model").value<QObject*>());
        auto* scroller = root->property("scrollView").value<QQuickItem*>();
        waitFor([&] { return model->blocks()->count() > 0 && !model->loading(); });
        waitFor([] { return false; }, 1500);
        scroller->setProperty("contentY", view.scrollTo(scroller));

        // A card shows when it, with every item above it, is at least that
        // opaque and lies in the scrolled view.
        const std::function<bool(QQuickItem*, qreal, const QRectF&, qreal)> showsCard
            = [&](QQuickItem* item, qreal opacity, const QRectF& shown, qreal least) {
            if (!item->isVisible())
                return false;
            opacity *= item->opacity();
            if (opacity < least)
                return false;
            if ((item->objectName() == QLatin1String("card") || item->objectName().startsWith(QLatin1String("card-")))
                && shown.intersects(item->mapRectToScene(item->boundingRect())))
                return true;
            const auto children = item->childItems();
            return std::any_of(children.cbegin(), children.cend(),
                               [&](QQuickItem* child) { return showsCard(child, opacity, shown, least); });
        };

        // The week grid builds its card items a few per frame: the whole
        // week is there once every card of the new week has its item.
        auto* cardsLayer = view.url.path().endsWith(QLatin1String("WeekGrid.qml"))
            ? root->property("cardsLayer").value<QQuickItem*>()
            : nullptr;
        const auto builtCards = [&] {
            const auto children = cardsLayer->childItems();
            return std::count_if(children.cbegin(), children.cend(), [](QQuickItem* item) {
                return item->isVisible() && item->objectName().startsWith(QLatin1String("card-"));
            });
        };

        // The first frame where a new card begins to show (its entrance has
        // begun: not transparent), the first where one is half opaque, and
        // (the week) the first where all the week's cards are built.
        std::vector<double> beginSamples, halfSamples, wholeSamples;
        std::array<std::vector<double>, 2> beginByKind;
        for (int i = 0; i < runs; ++i) {
            const QDateTime target = view.nextDate();
            bool applied = false;
            std::optional<double> begun, half, whole;
            QElapsedTimer timer;
            const auto apply = [&] { applied = true; };
            QList<QMetaObject::Connection> connections{
                QObject::connect(model->blocks(), &QAbstractItemModel::dataChanged, apply),
                QObject::connect(model->blocks(), &QAbstractItemModel::modelReset, apply),
                QObject::connect(model->blocks(), &QAbstractItemModel::rowsInserted, apply),
                QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
                    if (!applied)
                        return;
                    if (cardsLayer && !whole && !model->loading() && builtCards() == model->blocks()->count())
                        whole = elapsedMs(timer);
                    if (half)
                        return;
                    const QRectF shown = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
                    if (!begun && showsCard(window.contentItem(), 1, shown, 0.02))
                        begun = elapsedMs(timer);
                    if (showsCard(window.contentItem(), 1, shown, 0.5))
                        half = elapsedMs(timer);
                })};
            timer.start();
            root->setProperty("selectedDate", target);
            waitFor([&] { return half.has_value() && (!cardsLayer || whole.has_value()); });
            if (whole)
                wholeSamples.push_back(*whole);
            if (begun) {
                beginSamples.push_back(*begun);
                beginByKind[i % 2].push_back(*begun);
            }
            if (half)
                halfSamples.push_back(*half);
            for (const auto& connection : connections)
                QObject::disconnect(connection);
            // The entrances settle before the next change.
            waitFor([] { return false; }, 700);
            scroller->setProperty("contentY", view.scrollTo(scroller));
        }
        report(qPrintable(QStringLiteral("%1 to the first frame a card in view shows").arg(QLatin1String(view.name))),
               beginSamples);
        report(qPrintable(QStringLiteral("%1 to a card in view half opaque").arg(QLatin1String(view.name))), halfSamples);
        if (cardsLayer)
            report(qPrintable(QStringLiteral("%1 to all its cards built").arg(QLatin1String(view.name))), wholeSamples);
        for (int kind = 0; kind < 2; ++kind) {
            if (view.alternating[kind])
                report(qPrintable(QStringLiteral("  %1: first frame a card in view shows").arg(QLatin1String(view.alternating[kind]))),
                       beginByKind[kind]);
        }
        delete root;
    }
    TimelineViewServices::reset();
    return 0;
}
