// "Reset Onboarding" in the built program (a release build), pressed through
// the menu bar's menu: the onboarding keys are rewritten, the program quits
// although an ordinary quit only hides it, what was recorded stays as it
// was, and the next launch starts onboarding at its first step.

#include "helpers/AppSandbox.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

namespace {

// Every file under the recordings folder with its size.
QStringList recordingsFolder(const AppSandbox& sandbox)
{
    const QString root = sandbox.applicationFolder() + QStringLiteral("/recordings");
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        files << file.filePath().mid(root.size()) + u' ' + QString::number(file.size());
    }
    files.sort();
    return files;
}

QString captureRows(const AppSandbox& sandbox)
{
    return sandbox.queryText(QStringLiteral("SELECT COUNT(*) || ' ' || MIN(id) || ' ' || MAX(id) FROM screenshots"));
}

} // namespace

class ResetOnboardingRoadTest : public QObject {
    Q_OBJECT

private slots:
    void resetFromTheMenuQuitsAndTheNextLaunchOnboards()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QCOMPARE(sandbox.seedCaptures(QDateTime::currentDateTime().addSecs(-3600), 6, 10).size(), 6);
        sandbox.closeStorage();
        const QStringList files = recordingsFolder(sandbox);
        QVERIFY(!files.isEmpty());
        const QString rows = captureRows(sandbox);
        QCOMPARE(rows.section(u' ', 0, 0), QStringLiteral("6"));

        const QStringList removed{QStringLiteral("onboardingHasPaidAI"), QStringLiteral("onboardingSelectedRole"),
                                  QStringLiteral("onboardingAppliedCategoryPreset"),
                                  QStringLiteral("onboardingCategoriesCustomized"),
                                  QStringLiteral("onboardingSelectedProviderID")};
        QJsonObject settings{{QStringLiteral("didOnboard"), true},
                             {QStringLiteral("onboardingStep"), 9},
                             {QStringLiteral("isRecording"), false},
                             {QStringLiteral("ombrixAppearance"), QStringLiteral("dark")}};
        for (const QString& key : removed)
            settings.insert(key, QStringLiteral("kept until the reset"));
        sandbox.writeSettings(settings);

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Ombrix"), QStringLiteral("menu bar"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Reset Onboarding"), QStringLiteral("menu item")),
                 qPrintable(sandbox.accessibleTree()));
        // It quits by itself.
        QCOMPARE(sandbox.waitForExit(30000), 0);
        guard.dismiss();

        const QJsonObject after = sandbox.settings();
        QCOMPARE(after.value(QStringLiteral("didOnboard")), QJsonValue(false));
        QCOMPARE(after.value(QStringLiteral("onboardingStep")), QJsonValue(0));
        for (const QString& key : removed)
            QVERIFY2(!after.contains(key), qPrintable(key));
        QCOMPARE(after.value(QStringLiteral("ombrixAppearance")), QJsonValue(QStringLiteral("dark")));
        // Nothing recorded is touched.
        QCOMPARE(recordingsFolder(sandbox), files);
        QCOMPARE(captureRows(sandbox), rows);

        // The next launch starts onboarding at its first step: the intro
        // movie, which goes on by itself to the choice of role (step 1).
        QVERIFY(sandbox.launch());
        auto second = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Software Engineer"), QString(), 120000),
                 qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.settings().value(QStringLiteral("onboardingStep")), QJsonValue(1));
        QVERIFY(!sandbox.isShowing(QStringLiteral("Previous")));
        second.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ResetOnboardingRoadTest)
#include "tst_x11_reset_onboarding_road.moc"
