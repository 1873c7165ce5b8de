// Every sheet, flow and overlay that opens over the built program's window,
// from the keyboard and over AT-SPI, from outside: as it opens the keyboard
// goes into it, on its first control or on the one that takes its keys; a
// modal one keeps Tab and Shift+Tab inside it, going round at its ends; once
// it closes the keyboard goes back to the control that opened it, or to
// where the next key acts when that control has gone or there was none.

#include "Core/Recording/FrameStore.h"
#include "Core/Recording/VideoProcessingService.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

#include <functional>

namespace {

const QString kButton = QStringLiteral("push button");
const QString kDialog = QStringLiteral("dialog");

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }
QString button(const char* name) { return node(kButton, QString::fromUtf8(name)); }

// The program runs on a clock started at 14:00 today (9:00 for the goals,
// before the day's first card).
QDateTime clockAt(int hour) { return QDateTime(QDate::currentDate(), QTime(hour, 0)); }

// What the program has before it starts.
enum class World {
    // A card of today, an hour before the clock, over real captures.
    Card,
    // Cards on the three days before: the day's goals are asked for at
    // launch, with yesterday's review first.
    GoalDays,
    // The same card, and the release note of this build not seen yet.
    ReleaseNote,
    // The same card, with its timelapse video.
    Video,
};

void prepare(AppSandbox& sandbox, World world)
{
    const QDateTime clock = clockAt(world == World::GoalDays ? 9 : 14);
    sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clock.toString(Qt::ISODate));
    QJsonObject settings{{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false},
                         {QStringLiteral("gitHubStarPromptDone"), true}};
    if (world == World::ReleaseNote)
        settings.insert(QStringLiteral("lastSeenWhatsNewVersion"), QStringLiteral("0.0.9"));
    if (world == World::Video)
        settings.insert(QStringLiteral("saveAllTimelapsesToDisk"), true);
    sandbox.writeSettings(settings);
    if (world == World::GoalDays) {
        TimelineSeed seed(sandbox.storage());
        for (int back = 1; back <= 3; ++back) {
            const QDate day = clock.date().addDays(-back);
            seed.card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 10)), QStringLiteral("Earlier work"),
                      QStringLiteral("Work"));
        }
        DayGoalPlan yesterday;
        yesterday.day = clock.date().addDays(-1).toString(Qt::ISODate);
        yesterday.focusTargetMinutes = 60;
        yesterday.distractionLimitMinutes = 30;
        sandbox.storage().saveDayGoalPlan(yesterday);
    } else {
        const QDateTime start = clock.addSecs(-3600);
        const QList<qint64> captures = sandbox.seedCaptures(start, 31, 10);
        const qint64 card = TimelineSeed(sandbox.storage())
            .cardOverCaptures(captures, start, start.addSecs(300), QStringLiteral("Drafting the plan"), QStringLiteral("Work"));
        if (world == World::Video) {
            FrameStore frames(sandbox.storage());
            VideoProcessingService video(&frames, sandbox.applicationFolder() + QStringLiteral("/timelapses"));
            const QString path = video.generatePersistentTimelapseURL(start, QString::number(card));
            const auto shots = sandbox.storage().fetchScreenshotsInTimeRange(start.toSecsSinceEpoch(), start.addSecs(300).toSecsSinceEpoch());
            if (!video.generateVideoFromScreenshots(shots, path, 2, true, {}))
                sandbox.storage().updateTimelineCardVideoURL(card, path);
        }
    }
    sandbox.closeStorage();
}

// Brings the keyboard to `opener` with Tab and presses it with `key`.
bool pressFromKeyboard(const AppSandbox& sandbox, const QString& opener, const char* key = "space")
{
    return sandbox.tabTo(opener, 60) && AppSandbox::pressKey(QLatin1String(key));
}

// One sheet: how it opens (from the keyboard, unless it comes by itself),
// the node it shows as, the control that has the keyboard once it shows, how
// it closes and where the keyboard is then. A modal sheet keeps Tab inside.
struct Sheet {
    const char* name;
    World world;
    std::function<bool(const AppSandbox&)> open;
    QString dialog;
    QString first;
    bool modal;
    std::function<bool(const AppSandbox&)> close;
    QString back;
    // The sheet has a single control: Tab and Shift+Tab leave it there.
    bool oneControl = false;
    // Where Tab goes round to, when the first control is not a stop of Tab
    // (an item that takes the sheet's keys): the sheet's first stop.
    QString roundTo = {};
};

const auto escape = [](const AppSandbox&) { return AppSandbox::pressKey(QStringLiteral("Escape")); };

// Opens a card's inspector from the keyboard and presses one of its
// controls with Space.
std::function<bool(const AppSandbox&)> fromInspector(const char* control)
{
    return [control](const AppSandbox& sandbox) {
        return sandbox.waitForAccessible(QStringLiteral("Drafting the plan"), kButton, 60000)
            && pressFromKeyboard(sandbox, button("Drafting the plan"), "Return")
            && sandbox.waitForAccessible(QString::fromUtf8(control), kButton) && pressFromKeyboard(sandbox, button(control));
    };
}

const QList<Sheet>& sheets()
{
    static const QList<Sheet> all{
        // The day goal flow comes by itself, on yesterday's review; its only
        // button leads to the set-up, which takes the keyboard on the pool's
        // first chip. Skipped, it leaves the keyboard on the panel's goals.
        {"day goal flow", World::GoalDays, {}, node(kDialog, QStringLiteral("Yesterday’s review")),
         button("Set today’s goals"), true,
         [](const AppSandbox& sandbox) {
             if (!AppSandbox::pressKey(QStringLiteral("Return")))
                 return false;
             const QStringList setUp = sandbox.focusPath(button("Set today’s goals"), 20000);
             if (setUp.value(0) != button("Work") || !setUp.contains(node(kDialog, QStringLiteral("Today’s goals")))) {
                 qInfo().noquote() << "the set-up's focus:" << setUp.join(u'\n');
                 return false;
             }
             return sandbox.tabTo(button("Skip today")) && AppSandbox::pressKey(QStringLiteral("Return"));
         },
         button("Set goals"), true},
        {"Select Date", World::Card, [](const AppSandbox& sandbox) { return pressFromKeyboard(sandbox, button("Choose a date")); },
         node(kDialog, QStringLiteral("Select Date")), {}, true, escape, button("Choose a date")},
        {"category editor", World::Card,
         [](const AppSandbox& sandbox) { return pressFromKeyboard(sandbox, button("Edit categories")); },
         node(kDialog, QStringLiteral("Customize your categories")), {}, true, escape, button("Edit categories")},
        {"timeline review", World::Card,
         [](const AppSandbox& sandbox) { return pressFromKeyboard(sandbox, button("1 card to review")); },
         node(kDialog, QStringLiteral("Timeline review")), node(QStringLiteral("panel"), QStringLiteral("Rate cards")), true,
         escape, button("1 card to review"), false, button("Play or pause the recording")},
        {"what's new", World::ReleaseNote, {}, {}, button("Close"), true, escape, button("Previous"), true},
        {"category picker", World::Card, fromInspector("Change category"), {}, button("Move to Work"), false, escape,
         button("Change category")},
        {"slideshow", World::Card, fromInspector("Play slideshow"), node(kDialog, QStringLiteral("Drafting the plan")),
         button("Pause"), true, escape, button("Play slideshow")},
        // The player's stage (its only stop of Tab) says whether it plays.
        {"video player", World::Video, fromInspector("Play video summary"), node(kDialog, QStringLiteral("Drafting the plan")),
         {}, true, escape, button("Play video summary"), true},
        {"feedback form", World::Card, fromInspector("Thumbs down"), node(kDialog, QStringLiteral("Timeline feedback form")),
         node(QStringLiteral("text"), QStringLiteral("Feedback message")), false, escape, button("Thumbs down")},
    };
    return all;
}

} // namespace

class SheetFocusRoadTest : public QObject {
    Q_OBJECT

private slots:
    void eachSheetTakesTheKeyboardAndGivesItBack_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < sheets().size(); ++row)
            QTest::newRow(sheets().at(row).name) << row;
    }
    void eachSheetTakesTheKeyboardAndGivesItBack()
    {
        QFETCH(int, row);
        const Sheet& sheet = sheets().at(row);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox, sheet.world);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), {}, 60000), qPrintable(sandbox.accessibleTree()));

        // Opened: the keyboard is in the sheet, on the control expected.
        if (sheet.open)
            QVERIFY2(sheet.open(sandbox), qPrintable(sandbox.accessibleTree()));
        QStringList path;
        BOUNDED_TRY_VERIFY2(!(path = sandbox.focusPath({}, 2000)).isEmpty()
                                && (sheet.dialog.isEmpty() || path.contains(sheet.dialog))
                                && (sheet.first.isEmpty() || path.first() == sheet.first),
                            qPrintable(path.join(u'\n')), 20000);
        const QString first = path.first();
        const auto inSheet = [&](const QStringList& at) {
            return !at.isEmpty() && (sheet.dialog.isEmpty() ? !at.contains(button("Timeline")) && !at.contains(button("Choose a date"))
                                                           : at.contains(sheet.dialog));
        };

        // Modal: Shift+Tab from its first control goes round to its last,
        // Tab from there back to the first; both stay inside.
        if (sheet.modal && sheet.oneControl) {
            // Its only control keeps the keyboard.
            QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            QTest::qWait(1000);
            const QStringList still = sandbox.focusPath({}, 5000);
            QVERIFY2(inSheet(still) && (sheet.first.isEmpty() || still.first() == first), qPrintable(still.join(u'\n')));
        } else if (sheet.modal) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
            const QStringList last = sandbox.focusPath(first, 5000);
            QVERIFY2(inSheet(last), qPrintable(last.join(u'\n')));
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            QCOMPARE(sandbox.focusedAccessible(last.value(0), 5000), sheet.roundTo.isEmpty() ? first : sheet.roundTo);
        }

        // Closed: the keyboard is back.
        QVERIFY(sheet.close(sandbox));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), sheet.back, 20000);

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(SheetFocusRoadTest)
#include "tst_x11_sheet_focus_road.moc"
