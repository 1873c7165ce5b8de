// The Daily tab in the whole program, with a notification server on the bus
// and twenty analysed quarter hours yesterday:
// - locked: the lock screen's "5h / 5h", the request button leading straight
//   to the provider step (six providers by name), the local model chosen and
//   "Continue to Daily" storing the unlock; today's stand-up then comes from
//   the local model stand-in;
// - at 04:04:30, unlocked, hosted: the scheduler stores today's recap from the
//   hosted stand-in and announces it once; with the window closed and Ombrix
//   in the tray, a click on the notice brings the window back on Daily on
//   that day;
// - the stand-up editor: typing, Return adding a bullet, the debounced save,
//   Regenerate replacing the draft and Copy filling the clipboard;
// - a stand-up whose tasks came back empty: "Add item" gives the list its
//   first row, which takes the typing, and Backspace in it once empty
//   removes it again;
// - the recap provider picker from the keyboard: it opens on the provider
//   chosen, reads its title and explanation, keeps Tab among its rows and
//   rings the row that has the keyboard; Escape gives the keyboard back to
//   the gear, and the picker goes with its page.

#include "Core/Daily/DailyRecapModels.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include "helpers/OmbrixStandIn.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {
QDateTime at(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}
const QString kToken = QStringLiteral("sess-e2e-daily-5c21d9f0");

// Twenty analysed quarter hours on March 9 from 09:00.
void seedYesterday(AppSandbox& sandbox)
{
    TimelineSeed seed(sandbox.storage());
    for (int i = 0; i < 20; ++i)
        seed.card(at(9, 9).addSecs(i * 900), at(9, 9).addSecs((i + 1) * 900), u"Wrote the quarterly plan"_qs, u"Work"_qs);
    sandbox.closeStorage();
}

// The settings of an onboarded program, not recording, whose local model is the stand-in.
QJsonObject withLocalModel(const LocalModelStandIn& local, QJsonObject settings)
{
    settings.insert(u"didOnboard"_qs, true);
    settings.insert(u"isRecording"_qs, false);
    settings.insert(u"llmLocalBaseURL"_qs, local.baseUrl());
    settings.insert(u"llmLocalModelId"_qs, u"qwen3-vl:4b"_qs);
    return settings;
}

// Daily unlocked on the local model, at 11:11 on March 10, over yesterday's work.
bool launchUnlockedOnLocal(AppSandbox& sandbox, const LocalModelStandIn& local)
{
    sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, at(10, 11).toString(Qt::ISODate));
    sandbox.writeSettings(withLocalModel(local, {{u"isDailyUnlocked"_qs, true}, {u"dailyRecapProvider_v1"_qs, u"local"_qs}}));
    seedYesterday(sandbox);
    return sandbox.launch();
}

QString storedPayload(AppSandbox& sandbox, const QString& day)
{
    return sandbox.queryText(u"SELECT payload_json FROM daily_standup_entries WHERE standup_day = '%1'"_qs.arg(day));
}

// The screen around `area`, 8 points beyond it on every side.
QImage grabAround(const QRect& area)
{
    const QRect around = area.adjusted(-8, -8, 8, 8);
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The pixels of the light appearance's focus ring just outside the left and
// right edges of the area of a grabAround() picture (above and below it lie
// its neighbours' rings).
int ringPixels(const QImage& picture)
{
    const QColor ring(0x1D, 0x5F, 0xD6);
    int count = 0;
    for (int y = 8; y < picture.height() - 8; ++y)
        for (int x : {0, 1, 2, 3, 4, 5, 6, 7, picture.width() - 8, picture.width() - 7, picture.width() - 6,
                      picture.width() - 5, picture.width() - 4, picture.width() - 3, picture.width() - 2, picture.width() - 1}) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue()) < 60)
                ++count;
        }
    return count;
}
} // namespace

class DailyRoadTest : public QObject {
    Q_OBJECT

private slots:
    void unlockingDailyWritesTodaysStandupFromTheLocalModel()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeNotificationServer notifications(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(notifications.isRegistered());
        LocalModelStandIn local;
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, at(10, 11).toString(Qt::ISODate));
        sandbox.writeSettings(withLocalModel(local, {{u"dailyRecapProvider_v1"_qs, u"ombrix"_qs}}));
        seedYesterday(sandbox);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Daily"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Daily unlocks after 5 hours of analyzed timeline data. 5h / 5h"_qs, {}, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(u"Unlock Daily"_qs), qPrintable(sandbox.accessibleTree()));
        // A server answers: the notification step is skipped.
        BOUNDED_TRY_VERIFY(sandbox.accessibleTree().contains(u"\tNo provider\t"_qs), 30000);
        QVERIFY(!sandbox.isShowing(u"Turn on notifications to unlock Daily"_qs));
        for (const QString& name : {u"Claude"_qs, u"ChatGPT"_qs, u"Gemini"_qs, u"Local"_qs, u"No provider"_qs})
            QVERIFY2(sandbox.waitForAccessible(name, {}, 30000), qPrintable(name + u"\n"_qs + sandbox.accessibleTree()));
        // This build has no hosted service: it is not offered.
        QVERIFY(!sandbox.accessibleTree().contains(u"\tOmbrix backend\t"_qs));
        QVERIFY2(sandbox.pressAccessible(u"Local"_qs), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(sandbox.settings().value(u"dailyRecapProvider_v1"_qs).toString(), u"local"_qs, 10000);
        QVERIFY2(sandbox.pressAccessible(u"Continue to Daily"_qs), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(sandbox.settings().value(u"isDailyUnlocked"_qs).toBool(), 10000);

        QTRY_VERIFY_WITH_TIMEOUT(!local.chatRequests().isEmpty(), 30000);
        std::optional<DailyStandupEntry> entry;
        BOUNDED_TRY_VERIFY((entry = sandbox.storage().fetchDailyStandup(u"2026-03-10"_qs)).has_value(), 30000);
        const auto draft = DailyStandupDraft::fromPayloadJSON(entry->payloadJSON);
        QVERIFY(draft);
        QCOMPARE(draft->highlights.first().text, u"Finished the local recap notes"_qs);
        QCOMPARE(draft->generation->provider, DailyRecapProvider::local);
        QVERIFY2(sandbox.waitForAccessible(u"Highlights from Yesterday 1"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void theRecapReadyNoticeOpensDailyOnItsDay()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true, .trayHost = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeNotificationServer notifications(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(notifications.isRegistered());
        OmbrixStandIn service;
        service.acceptToken(kToken);
        QVERIFY(sandbox.storeSecret(u"com.kelvane.ombrix.auth"_qs, u"session_token"_qs, kToken));
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, at(10, 4, 4, 30).toString(Qt::ISODate));
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"isDailyUnlocked"_qs, true},
                               {u"dailyRecapProvider_v1"_qs, u"ombrix"_qs},
                               {u"ombrixProviderEndpointV2"_qs, service.baseUrl() + u"/"_qs}});
        seedYesterday(sandbox);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The scheduler's first check stores today's recap from the hosted service.
        BOUNDED_TRY_VERIFY(storedPayload(sandbox, u"2026-03-10"_qs).contains(u"Shipped the notes"_qs), 60000);
        const QList<LoopbackRequest> daily = service.requestsTo(u"/v1/daily"_qs);
        QCOMPARE(daily.size(), 1);
        QCOMPARE(daily.first().header("authorization"), "Bearer " + kToken.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(notifications.notices().size(), 1, 30000);
        const FakeNotificationServer::Notice notice = notifications.notices().first();
        QCOMPARE(notice.summary, u"Your daily recap for yesterday is ready"_qs);
        QVERIFY(notice.actions.contains(u"default"_qs));

        // The window looks at the day before and is closed into the tray; the
        // click brings it back on Daily on the recap's day.
        QVERIFY2(sandbox.pressAccessible(u"Previous"_qs, u"push button"_qs, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::requestWindowClose(u"Ombrix"_qs));
        BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(u"Ombrix"_qs), 10000);
        QVERIFY(sandbox.isRunning());
        notifications.invokeAction(notice.id);
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(u"Ombrix"_qs), 20000);
        QVERIFY2(sandbox.waitForAccessible(u"Today, March 10"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Highlights from Yesterday 1"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        // Announced once: the next checks find the stored day.
        QTest::qWait(1000);
        QCOMPARE(notifications.notices().size(), 1);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void theStandupEditorSavesRegeneratesAndCopies()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeNotificationServer notifications(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(notifications.isRegistered());
        LocalModelStandIn local;
        QVERIFY(launchUnlockedOnLocal(sandbox, local));
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The scheduler's first check writes today's recap; the page shows it.
        BOUNDED_TRY_VERIFY(storedPayload(sandbox, u"2026-03-10"_qs).contains(u"Finished the local recap notes"_qs), 60000);
        QVERIFY2(sandbox.pressAccessible(u"Daily"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        const QString firstRow = u"Highlights from Yesterday 1"_qs;
        QVERIFY2(sandbox.waitForAccessible(firstRow, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(u"Highlights from Yesterday 2"_qs));

        // Typing, Return for a second bullet, typing again: stored once the typing rests.
        const QRect box = sandbox.accessibleExtents(firstRow);
        QVERIFY(box.isValid());
        QVERIFY(AppSandbox::clickAt(box.center()));
        QVERIFY(AppSandbox::pressKey(u"ctrl+a"_qs));
        QVERIFY(AppSandbox::typeText(u"Reviewed the pull requests"_qs));
        QVERIFY(AppSandbox::pressKey(u"Return"_qs));
        QVERIFY2(sandbox.waitForAccessible(u"Highlights from Yesterday 2"_qs, {}, 10000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::typeText(u"Planned the sprint"_qs));
        BOUNDED_TRY_VERIFY(storedPayload(sandbox, u"2026-03-10"_qs).contains(u"Planned the sprint"_qs), 10000);
        const auto typed = DailyStandupDraft::fromPayloadJSON(storedPayload(sandbox, u"2026-03-10"_qs));
        QVERIFY(typed);
        QCOMPARE(typed->highlights.size(), 2);
        QCOMPARE(typed->highlights.at(0).text, u"Reviewed the pull requests"_qs);
        QCOMPARE(typed->highlights.at(1).text, u"Planned the sprint"_qs);

        // Regenerate replaces the draft with the local model's again.
        QVERIFY2(sandbox.pressAccessible(u"Regenerate standup highlights"_qs), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(storedPayload(sandbox, u"2026-03-10"_qs).contains(u"Finished the local recap notes"_qs), 30000);
        QVERIFY(!storedPayload(sandbox, u"2026-03-10"_qs).contains(u"Planned the sprint"_qs));
        // The page takes the stored draft (one highlight) before Copy reads it.
        BOUNDED_TRY_VERIFY2(!sandbox.accessibleTree().contains(u"Highlights from Yesterday 2"_qs),
                            qPrintable(sandbox.accessibleTree()), 30000);

        // Copy puts the stand-up on the clipboard. Pressed once: a retrying
        // macro would press again after its first success, and meet the
        // "Copied" label that the press put there.
        QVERIFY2(sandbox.pressAccessible(u"Copy standup update"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(u"- Finished the local recap notes"_qs), 10000);
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(u"Highlights from Yesterday\n"_qs));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void aStandupWithoutTasksTakesItsFirstRow()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, at(10, 11).toString(Qt::ISODate));
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"isDailyUnlocked"_qs, true},
                               {u"dailyRecapProvider_v1"_qs, u"none"_qs}});
        // Today's stand-up as a Gemini answer without tasks left it.
        DailyStandupDraft draft;
        draft.highlightsTitle = u"Highlights from Yesterday"_qs;
        draft.tasksTitle = u"Tasks for Today"_qs;
        draft.blockersTitle = u"Blockers"_qs;
        draft.highlights = {{QUuid::createUuid(), u"Shipped the release notes"_qs}};
        QVERIFY(sandbox.storage().saveDailyStandup(u"2026-03-10"_qs, draft.toPayloadJSON()));
        seedYesterday(sandbox);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const auto storedTasks = [&] {
            const auto stored = DailyStandupDraft::fromPayloadJSON(storedPayload(sandbox, u"2026-03-10"_qs));
            QStringList texts;
            for (const DailyBulletItem& item : stored ? stored->tasks : QList<DailyBulletItem>())
                texts << item.text;
            return texts;
        };

        QVERIFY2(sandbox.pressAccessible(u"Daily"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Highlights from Yesterday 1"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(u"Tasks for Today 1"_qs));

        // The tasks card's "Add item" (the highlights card has one too, above it in the tree).
        QVERIFY2(sandbox.pressTopmostAccessible(u"Add item"_qs), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Tasks for Today 1"_qs, {}, 10000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.focusedAccessible().contains(u"Tasks for Today 1"_qs), qPrintable(sandbox.focusedAccessible()));
        QVERIFY(AppSandbox::typeText(u"Plan the sprint"_qs));
        BOUNDED_TRY_COMPARE(storedTasks(), QStringList{u"Plan the sprint"_qs}, 10000);

        // Emptied, the row stays; Backspace in it then removes it.
        QVERIFY(AppSandbox::pressKey(u"ctrl+a"_qs));
        QVERIFY(AppSandbox::pressKey(u"BackSpace"_qs));
        BOUNDED_TRY_COMPARE(storedTasks(), QStringList{QString()}, 10000);
        QVERIFY(sandbox.isShowing(u"Tasks for Today 1"_qs));
        QVERIFY(AppSandbox::pressKey(u"BackSpace"_qs));
        BOUNDED_TRY_VERIFY(storedTasks().isEmpty(), 10000);
        BOUNDED_TRY_VERIFY(!sandbox.accessibleTree().contains(u"Tasks for Today 1"_qs), 10000);
        QCOMPARE(DailyStandupDraft::fromPayloadJSON(storedPayload(sandbox, u"2026-03-10"_qs))->highlights.first().text,
                 u"Shipped the release notes"_qs);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void theProviderPickerFromTheKeyboard()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        LocalModelStandIn local;
        QVERIFY(launchUnlockedOnLocal(sandbox, local));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString button = u"push button"_qs, radio = u"radio button"_qs, dialog = u"dialog"_qs;
        const QString title = u"Daily recap provider"_qs;
        const QString gear = button + u"\tChoose daily recap provider"_qs;
        const QString localRow = radio + u"\tLocal"_qs, noneRow = radio + u"\tNo provider"_qs;
        QVERIFY2(sandbox.pressAccessible(u"Daily"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Choose daily recap provider"_qs, button, 30000), qPrintable(sandbox.accessibleTree()));

        // Space on the gear: the keyboard is on the provider chosen, in the
        // picker, which a screen reader reads by its title and explanation.
        QVERIFY(sandbox.tabTo(gear));
        QVERIFY(AppSandbox::pressKey(u"space"_qs));
        QStringList path;
        BOUNDED_TRY_VERIFY2((path = sandbox.focusPath({}, 2000)).value(0) == localRow && path.contains(dialog + u'\t' + title),
                            qPrintable(path.join(u'\n')), 20000);
        QCOMPARE(sandbox.accessibleDetails(title, dialog).value(u"description"_qs).toString(),
                 u"Choose how Daily generates this recap, or turn generation off."_qs);
        QVERIFY2(sandbox.waitForAccessible(title, u"heading"_qs), qPrintable(sandbox.accessibleTree()));
        // The rows stand still once the availability is known (no Gemini key here).
        BOUNDED_TRY_COMPARE(sandbox.accessibleDetails(u"Gemini"_qs, radio).value(u"description"_qs).toString(),
                            u"Add a Gemini API key before using this provider"_qs, 30000);

        // The row that has the keyboard is ringed: "No provider", reached with
        // Tab, against itself a moment before.
        const QRect none = sandbox.settledExtents(u"No provider"_qs, radio);
        QVERIFY(none.isValid());
        const QImage unfocused = grabAround(none);
        QVERIFY(sandbox.tabTo(noneRow, 8));
        QTest::qWait(300);
        const QImage focused = grabAround(none);
        QDir().mkpath(TestPaths::screenshots());
        focused.save(TestPaths::screenshots("/daily_provider_row_focused.png"));
        QCOMPARE(ringPixels(unfocused), 0);
        QVERIFY2(ringPixels(focused) > 2 * none.height(), qPrintable(QString::number(ringPixels(focused))));

        // Tab and Shift+Tab go round the rows that can be chosen, inside the picker.
        QString at = noneRow;
        for (const char* key : {"Tab", "Tab", "Tab", "shift+Tab", "shift+Tab", "shift+Tab"}) {
            QVERIFY(AppSandbox::pressKey(QLatin1String(key)));
            path = sandbox.focusPath(at, 5000);
            QVERIFY2(path.value(0).startsWith(radio + u'\t') && path.contains(dialog + u'\t' + title), qPrintable(path.join(u'\n')));
            at = path.value(0);
        }

        // Escape closes it; the gear has the keyboard again.
        QVERIFY(AppSandbox::pressKey(u"Escape"_qs));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), gear, 20000);
        QVERIFY(!sandbox.isShowing(title));

        // Open again, it goes with its page (Settings chosen over it).
        QVERIFY(AppSandbox::pressKey(u"space"_qs));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), localRow, 20000);
        QVERIFY(sandbox.pressScrolledAccessible(u"Settings"_qs, button));
        QVERIFY2(sandbox.waitForAccessible(u"Providers"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY2(!sandbox.isShowing(title) && !sandbox.isShowing(u"No provider"_qs), qPrintable(sandbox.accessibleTree()),
                            20000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(DailyRoadTest)
#include "tst_x11_daily_road.moc"
