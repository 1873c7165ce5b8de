#include "helpers/GeminiSetupRoad.h"

#include "helpers/AccessibleTree.h"
#include "helpers/AnnouncementListener.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FocusListener.h"
#include "helpers/GeminiStandIn.h"

#include <QJsonArray>
#include <QTest>

namespace GeminiSetupRoad {

QString node(const char* role, const char* name) { return QLatin1String(role) + u'\t' + QLatin1String(name); }

bool tabAndPress(const AppSandbox& sandbox, const QString& control)
{
    return sandbox.tabTo(control) && AppSandbox::pressKey(QStringLiteral("space"));
}

namespace {

void launchIntoOnboardingSetUp(AppSandbox& sandbox)
{
    sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                           {QStringLiteral("onboardingStep"), 3},
                           {QStringLiteral("onboardingStarted"), true}});
    QVERIFY(sandbox.launch());
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Select Gemini"), QStringLiteral("push button"), 120000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(tabAndPress(sandbox, node("push button", "Select Gemini")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Get API key"), QStringLiteral("page tab"), 30000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(tabAndPress(sandbox, node("push button", "Next")));
    BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), node("password text", "API key"), 30000);
}

void launchIntoSettingsSetUp(AppSandbox& sandbox)
{
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), false},
                           {QStringLiteral("gitHubStarPromptDone"), true},
                           {QStringLiteral("showDailyGoalPopups"), false},
                           {QStringLiteral("llmProviderRoutingV2"),
                            AppSandbox::dataValue(R"({"schemaVersion":2,"primary":"gemini"})")}});
    QVERIFY(sandbox.launch());
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000),
             qPrintable(sandbox.accessibleTree()));
    BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Ombrix is starting")), 60000);

    // Settings → Providers → Edit configuration: the set-up of Gemini.
    QVERIFY(tabAndPress(sandbox, node("push button", "Settings")));
    QVERIFY(sandbox.waitForAccessible(QStringLiteral("Settings"), QStringLiteral("heading")));
    QVERIFY(tabAndPress(sandbox, node("push button", "Providers")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Edit configuration"), QStringLiteral("push button"), 30000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(tabAndPress(sandbox, node("push button", "Edit configuration")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Get API key"), QStringLiteral("page tab"), 30000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(tabAndPress(sandbox, node("push button", "Next")));
}

void typeAndTestTheKey(const AppSandbox& sandbox, GeminiStandIn& gemini, const QString& key)
{
    const QString next = node("push button", "Next");
    const QString keyField = node("password text", "API key");
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("API key"), QStringLiteral("password text"), 30000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(sandbox.tabTo(keyField));
    QVERIFY(AppSandbox::typeText(key));
    QVERIFY(tabAndPress(sandbox, next));
    const QString test = node("push button", "Test connection");
    QVERIFY(sandbox.tabTo(test));
    AnnouncementListener announcements(sandbox, 240000);
    QVERIFY(announcements.isListening());
    gemini.setMode(GeminiStandIn::Mode::failEveryCall);
    QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
    QVERIFY2(announcements.waitForCount(1, 60000), qPrintable(sandbox.accessibleTree()));
    const QString failure = announcements.heard().constFirst().section(u'\t', 1);
    QCOMPARE(announcements.heard().constFirst().section(u'\t', 0, 0), QStringLiteral("notification"));
    QVERIFY2(sandbox.waitForAccessible(failure, QStringLiteral("label"), 5000), qPrintable(failure));
    BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), test, 20000);

    gemini.setMode(GeminiStandIn::Mode::answer);
    QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Connection successful."), {}, 60000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY2(announcements.waitForCount(2, 20000), qPrintable(announcements.heard().join(u'\n')));
    QCOMPARE(announcements.heard(),
             (QStringList{QStringLiteral("notification\t") + failure, QStringLiteral("notification\tConnection successful.")}));
    QCOMPARE(sandbox.focusedAccessible({}, 2000), test);
}

} // namespace

void openTheSetUpAndTestTheKey(AppSandbox& sandbox, GeminiStandIn& gemini, Host host, const QString& key)
{
    QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
    sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
    if (host == Host::onboarding)
        launchIntoOnboardingSetUp(sandbox);
    else
        launchIntoSettingsSetUp(sandbox);
    if (!QTest::currentTestFailed())
        typeAndTestTheKey(sandbox, gemini, key);
}

void endWithTheKeyUnprinted(AppSandbox& sandbox, const QString& key)
{
    QVERIFY(sandbox.isRunning());
    QCOMPARE(sandbox.terminate(), 0);
    QVERIFY2(!sandbox.output().contains(key.toUtf8()), "the key was printed");
}

void reachTheLastStep(const AppSandbox& sandbox, AnnouncementListener& announcements)
{
    QVERIFY(tabAndPress(sandbox, node("push button", "Next")));
    QVERIFY2(announcements.waitForCount(1, 30000), qPrintable(sandbox.accessibleTree()));
    BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), node("push button", "Complete setup"), 30000);
    QCOMPARE(announcements.heard(), QStringList{QStringLiteral("notification\t") + lastStepReached()});
}

QString lastStepReached() { return QStringLiteral("Last step, Complete. Press Complete setup to save."); }

QString geminiSetUpSaved() { return QStringLiteral("All set! Gemini is now configured and ready to use with Ombrix."); }

QStringList claimsOfSuccess(const QList<QJsonObject>& heard, const QStringList& announced, const QString& tree)
{
    // The last step's heading and the end of its text, as every provider's
    // last step draws them ("Gemini is now configured and ready to use
    // with Ombrix.", "Your OpenAI-compatible provider is ready to use …").
    const auto claims = [](const QString& text) {
        return text.contains(QLatin1String("All set"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("ready to use"), Qt::CaseInsensitive);
    };
    QStringList said;
    for (const QJsonObject& event : heard) {
        QList<QJsonObject> read{event};
        for (const QJsonValue& above : event.value(QLatin1String("ancestors")).toArray())
            read.append(above.toObject());
        for (const QJsonObject& node : read) {
            if (claims(node.value(QLatin1String("name")).toString())
                || claims(node.value(QLatin1String("description")).toString()))
                said.append(QStringLiteral("focus: ") + FocusListener::node(node));
        }
    }
    for (const QString& announcement : announced) {
        if (claims(announcement))
            said.append(QStringLiteral("announced: ") + announcement);
    }
    for (const AccessibleNode& node : AccessibleTree::nodes(tree)) {
        if (node.isShowing() && claims(node.name))
            said.append(QStringLiteral("shown: ") + node.role + u'\t' + node.name);
    }
    said.removeDuplicates();
    return said;
}

} // namespace GeminiSetupRoad
