// The Daily tab in the whole program, with a notification server on the bus:
// twenty analysed quarter hours yesterday, the lock screen's "5h / 5h", the
// request button leading straight to the provider step (six providers by
// name), the local model chosen and "Continue to Daily" storing the unlock;
// today's stand-up then comes from the local model stand-in.

#include "Core/Daily/DailyRecapModels.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/AppSandbox.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

namespace {
QDateTime at(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }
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
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"llmLocalBaseURL"_qs, local.baseUrl()},
                               {u"llmLocalModelId"_qs, u"qwen3-vl:4b"_qs},
                               {u"dailyRecapProvider_v1"_qs, u"ombrix"_qs}});
        TimelineSeed seed(sandbox.storage());
        for (int i = 0; i < 20; ++i)
            seed.card(at(9, 9).addSecs(i * 900), at(9, 9).addSecs((i + 1) * 900), u"Wrote the quarterly plan"_qs, u"Work"_qs);
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Daily"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Daily unlocks after 5 hours of analyzed timeline data. 5h / 5h"_qs, {}, 30000),
                 qPrintable(sandbox.accessibleTree()));
        // The fake server answers from this test's event loop.
        QTest::qWait(2000);
        QVERIFY2(sandbox.pressAccessible(u"Unlock Daily"_qs), qPrintable(sandbox.accessibleTree()));
        // A server answers: the notification step is skipped.
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.accessibleTree().contains(u"\tOmbrix backend\t"_qs), 30000);
        QVERIFY(!sandbox.accessibleTree().contains(u"Turn on notifications to unlock Daily"_qs));
        for (const QString& name : {u"Ombrix backend"_qs, u"Claude"_qs, u"ChatGPT"_qs, u"Gemini"_qs, u"Local"_qs, u"No provider"_qs})
            QVERIFY2(sandbox.waitForAccessible(name, {}, 30000), qPrintable(name + u"\n"_qs + sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(u"Local"_qs), qPrintable(sandbox.accessibleTree()));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.settings().value(u"dailyRecapProvider_v1"_qs).toString(), u"local"_qs, 10000);
        QVERIFY2(sandbox.pressAccessible(u"Continue to Daily"_qs), qPrintable(sandbox.accessibleTree()));
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.settings().value(u"isDailyUnlocked"_qs).toBool(), 10000);

        QTRY_VERIFY_WITH_TIMEOUT(!local.chatRequests().isEmpty(), 30000);
        std::optional<DailyStandupEntry> entry;
        QTRY_VERIFY_WITH_TIMEOUT((entry = sandbox.storage().fetchDailyStandup(u"2026-03-10"_qs)).has_value(), 30000);
        const auto draft = DailyStandupDraft::fromPayloadJSON(entry->payloadJSON);
        QVERIFY(draft);
        QCOMPARE(draft->highlights.first().text, u"Finished the local recap notes"_qs);
        QCOMPARE(draft->generation->provider, DailyRecapProvider::local);
        QVERIFY2(sandbox.waitForAccessible(u"Highlights from Yesterday 1"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(DailyRoadTest)
#include "tst_x11_daily_road.moc"
