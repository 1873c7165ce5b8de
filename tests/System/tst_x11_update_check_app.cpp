// "Check for Updates…" in the built program: a build without an update feed
// says so where the person asked, never "Latest version".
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
        QVERIFY(sandbox.waitForOutput("[Updater] Feed: none", 60000));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("&Ombrix"), QStringLiteral("menu bar"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Check for Updates…"), QStringLiteral("menu item")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("This build has no update feed.")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(QLatin1String("Latest version")));
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(UpdateCheckAppTests)
#include "tst_x11_update_check_app.moc"
