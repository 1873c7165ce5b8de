// The Flow items of the menu bar's menu in the built program (a release
// build): "Flow: Simulate Distraction" is there, and "Flow: Nudge Style"
// steps side → top → peek, stored under "flowNudgeVariant", its title
// following each choice.

#include "helpers/TestPaths.h"

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

class FlowMenuRoadTest : public QObject {
    Q_OBJECT

private slots:
    void nudgeStyleStepsThroughTopAndPeek()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Ombrix"), QStringLiteral("menu bar"), 60000),
                 qPrintable(sandbox.accessibleTree()));

        const struct {
            const char* before;
            const char* stored;
        } steps[] = {{"Side", "top"}, {"Drop from top", "peek"}};
        for (const auto& step : steps) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
            QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Flow: Simulate Distraction"), QStringLiteral("menu item")),
                     qPrintable(sandbox.accessibleTree()));
            const QString title = QStringLiteral("Flow: Nudge Style — ") + QLatin1String(step.before);
            QVERIFY2(sandbox.pressAccessible(title, QStringLiteral("menu item")), qPrintable(sandbox.accessibleTree()));
            BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("flowNudgeVariant")).toString(),
                                QLatin1String(step.stored), 20000);
        }
        QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Flow: Nudge Style — Peek from top"), QStringLiteral("menu item")),
                 qPrintable(sandbox.accessibleTree()));
        const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
        QGuiApplication::primaryScreen()
            ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
            .save(TestPaths::screenshots("/flow_menu_road.png"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(FlowMenuRoadTest)
#include "tst_x11_flow_menu_road.moc"
