// The release-notes sheet in the whole program: a person who last saw an
// older version gets this build's note at launch; Escape closes it and the
// note's version is stored as seen, so the next launch shows nothing.

#include "System/ReleaseNotes.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QScopeGuard>
#include <QTest>

class WhatsNewRoadTest : public QObject {
    Q_OBJECT

private slots:
    void olderSeenVersionBringsTheSheetAndEscapeStoresTheVersion()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"gitHubStarPromptDone"_qs, true},
                               {u"lastSeenWhatsNewVersion"_qs, u"0.0.9"_qs}});

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // This build ships one note, of its own version.
        const QString version = WhatsNewConfiguration::builtInReleaseNote()->version;
        const QString heading = u"What's New in "_qs + version + u" \U0001F389"_qs;
        QVERIFY2(sandbox.waitForAccessible(heading, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(u"Close"_qs, u"push button"_qs));
        QCOMPARE(sandbox.settings().value(u"lastSeenWhatsNewVersion"_qs).toString(), u"0.0.9"_qs);

        QVERIFY(AppSandbox::pressKey(u"Escape"_qs));
        BOUNDED_TRY_COMPARE(sandbox.settings().value(u"lastSeenWhatsNewVersion"_qs).toString(), version, 20000);
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(heading), 20000);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        QVERIFY(sandbox.launch());
        auto again = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(u"Timeline"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        // Past the launch check (half a second after the window comes up).
        QTest::qWait(3000);
        QVERIFY(!sandbox.isShowing(heading));
        QCOMPARE(sandbox.settings().value(u"lastSeenWhatsNewVersion"_qs).toString(), version);
        again.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(WhatsNewRoadTest)
#include "tst_x11_whats_new_road.moc"
