// "Check for Updates…" in the built program: the window's application menu
// runs the check, and a build without an update feed says so where the
// person asked, never "Latest version".
#include "helpers/AppSandbox.h"

#include <QTest>

class UpdateCheckAppTests : public QObject {
    Q_OBJECT

private slots:
    void checkingWithoutAFeedSaysTheBuildHasNone()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY(sandbox.waitForOutput("[Updater] Feed: none", 60000));

        // The application menu of the window ("Ombrix", served as a menu bar
        // node), then its command.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Ombrix"), QStringLiteral("menu bar"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Check for Updates…"), QStringLiteral("menu item"), 30000),
                 qPrintable(sandbox.accessibleTree()));

        QVERIFY2(sandbox.waitForOutput("[Updater] Check finished (asked for): This build has no update feed.", 30000),
                 sandbox.output().constData());
        // The answer is shown to the person, in a sheet over the window.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check for Updates"), QStringLiteral("dialog"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("This build has no update feed."), QStringLiteral("label"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(QLatin1String("Latest version")));
        QVERIFY(!sandbox.output().contains("Latest version"));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("OK"), QStringLiteral("push button")));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(120000), 0);
    }
};

QTEST_MAIN(UpdateCheckAppTests)
#include "tst_x11_update_check_app.moc"
