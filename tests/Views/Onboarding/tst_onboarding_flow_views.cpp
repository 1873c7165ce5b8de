// The first-run flow's own views in the real QML engine: the role step, the
// goal step and the completion screen, each on its own and inside the flow
// over its real model (screenshots in build/tests/screenshots/onboarding_flow/).

#include "helpers/TestPaths.h"

#include "Views/Onboarding/OnboardingFlowModel.h"
#include "Platform/SettingsStore.h"
#include "helpers/QmlHarness.h"
#include "helpers/TestEnvironment.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Fixture {
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/Ombrix/settings.json")};
    QStringList roles;
    int cards = 0;
    std::unique_ptr<OnboardingFlowModel> model;

    explicit Fixture(OnboardingStep step = OnboardingStep::introVideo)
    {
        settings.setInt64(QStringLiteral("onboardingStepSchemaVersion"), 6);
        settings.setInt64(QStringLiteral("onboardingStep"), int(step));
        settings.setBool(QStringLiteral("onboardingStarted"), true);
        OnboardingFlowServices services;
        services.settings = &settings;
        services.setOnboardingRole = [this](const QString& role) { roles.append(role); };
        services.createOnboardingCard = [this] {
            ++cards;
            return true;
        };
        model = std::make_unique<OnboardingFlowModel>(services);
    }
};

QByteArray stepQml(const QByteArray& type, const QByteArray& extra = {})
{
    return "import QtQuick\nimport \""
        + QUrl::fromLocalFile(TestPaths::source("/../src/Views/Onboarding")).toString().toUtf8()
        + "\"\nItem { width: 1195; height: 675\n  property var delivered: []\n  property alias step: step\n  " + type
        + " { id: step; anchors.fill: parent; " + extra + " }\n}\n";
}

// Clicks through the view as a person would, and lets the button's press
// animation run its action.
void click(QmlHarness& qml, const QString& name)
{
    QQuickItem* item = qml.find(name);
    QVERIFY2(item, qPrintable(name));
    const bool runsLater = item->property("isPressedDip").isValid();
    const QPointer<QQuickItem> button = item;
    qml.click(item);
    // A surface button runs its action a moment after the click, when its
    // dip ends (the action may take the button away): wait for that, however
    // long a loaded machine takes.
    if (runsLater)
        QTRY_VERIFY_WITH_TIMEOUT(!button || !button->property("isPressedDip").toBool(), 10000);
}

QQuickItem* findByText(QQuickItem* root, const QString& text)
{
    if (!root)
        return nullptr;
    if (root->property("text").toString() == text && root->inherits("QQuickAbstractButton"))
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findByText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

class OnboardingFlowViewsTest : public QObject {
    Q_OBJECT

private slots:
    void roleStepHandsOverTheChosenOrTypedRole()
    {
        Fixture f;
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("onboardingFlow"), f.model.get());
        QVERIFY(qml.loadText(stepQml("OnboardingPrototypeRoleSelectionStep",
                                     "roles: onboardingFlow.roles; onContinueRequested: (role) => delivered.push(role)")));
        QQuickItem* root = qml.window()->contentItem();
        QQuickItem* button = qml.find(QStringLiteral("continueButton"));
        QVERIFY(button);
        qml.saveScreenshot(QStringLiteral("onboarding_flow/role_empty"));
        // Nothing chosen: dimmed and deaf.
        QTRY_COMPARE(button->opacity(), 0.4);
        QVERIFY(!button->isEnabled());
        // Four chips on the first row, three on the second.
        QQuickItem* engineer = findByText(root, QStringLiteral("Software Engineer"));
        QQuickItem* student = findByText(root, QStringLiteral("Student"));
        QQuickItem* manager = findByText(root, QStringLiteral("Product Manager"));
        QVERIFY(engineer && student && manager);
        QCOMPARE(engineer->mapToScene({}).y(), student->mapToScene({}).y());
        QVERIFY(manager->mapToScene({}).y() > student->mapToScene({}).y());

        qml.click(findByText(root, QStringLiteral("Other")));
        QQuickItem* field = qml.find(QStringLiteral("otherRoleField"));
        QVERIFY(field);
        QTRY_VERIFY(field->isVisible());
        field->setProperty("text", QStringLiteral("  Nurse  "));
        QMetaObject::invokeMethod(field, "textEdited");
        QTRY_COMPARE(button->opacity(), 1.0);
        qml.saveScreenshot(QStringLiteral("onboarding_flow/role_other"));
        click(qml, QStringLiteral("continueButton"));
        QCOMPARE(qml.rootObject()->property("delivered").toStringList(), QStringList{QStringLiteral("Nurse")});

        // Another chip afterwards hands over that chip, whatever was typed.
        qml.click(findByText(root, QStringLiteral("Designer")));
        click(qml, QStringLiteral("continueButton"));
        QCOMPARE(qml.rootObject()->property("delivered").toStringList(),
                 (QStringList{QStringLiteral("Nurse"), QStringLiteral("Designer")}));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void goalStepTrimsLimitsAndSkips()
    {
        Fixture f;
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("onboardingFlow"), f.model.get());
        QVERIFY(qml.loadText(stepQml("OnboardingPersonalGoalStep", "onContinueRequested: (goal) => delivered.push(goal)")));
        QQuickItem* button = qml.find(QStringLiteral("continueButton"));
        QObject* editor = qml.find<QObject>(QStringLiteral("goalEditor"));
        QVERIFY(button && editor);
        qml.saveScreenshot(QStringLiteral("onboarding_flow/goal_empty"));
        QTRY_COMPARE(button->opacity(), 0.4);

        editor->setProperty("text", QStringLiteral(" \n "));
        QTest::qWait(250);
        QCOMPARE(button->opacity(), 0.4);
        editor->setProperty("text", QStringLiteral("\n  Fewer distractions\nmore focus \n\n"));
        QTRY_COMPARE(button->opacity(), 1.0);
        qml.saveScreenshot(QStringLiteral("onboarding_flow/goal_typed"));
        click(qml, QStringLiteral("continueButton"));

        editor->setProperty("text", QString(2500, QLatin1Char('x')));
        QCOMPARE(editor->property("text").toString(), QString(2000, QLatin1Char('x')));
        click(qml, QStringLiteral("skipButton"));
        QCOMPARE(qml.rootObject()->property("delivered").toStringList(),
                 (QStringList{QStringLiteral("Fewer distractions\nmore focus"), QString()}));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void completionScreenFinishes()
    {
        Fixture f;
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("onboardingFlow"), f.model.get());
        QVERIFY(qml.loadText(stepQml("CompletionView", "onFinishRequested: delivered.push('finish')")));
        // The logo shows above the heading.
        QQuickItem* logo = qml.findItem(QStringLiteral("completionLogo"));
        QVERIFY(logo);
        QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(logo->width(), 64.0);
        QVERIFY(logo->isVisible());
        qml.saveScreenshot(QStringLiteral("onboarding_flow/completion"));
        click(qml, QStringLiteral("launchButton"));
        QCOMPARE(qml.rootObject()->property("delivered").toStringList(), QStringList{QStringLiteral("finish")});
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The flow over its model: the steps it hosts report back to the model,
    // which moves the flow on; the last one marks onboarding done.
    void flowHostsItsStepsAndFinishes()
    {
        Fixture f(OnboardingStep::roleSelection);
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("onboardingFlow"), f.model.get());
        QVERIFY(qml.load(QmlHarness::viewUrl(QStringLiteral("Onboarding/OnboardingFlow.qml")), {}, QSize(1195, 675)));
        QQuickItem* root = qml.window()->contentItem();
        QTRY_VERIFY(findByText(root, QStringLiteral("Designer")));
        QTest::qWait(700); // the step's fade-in
        qml.saveScreenshot(QStringLiteral("onboarding_flow/flow_role"));
        qml.click(findByText(root, QStringLiteral("Designer")));
        click(qml, QStringLiteral("continueButton"));
        QTRY_COMPARE(f.model->step(), OnboardingStep::referral);
        QCOMPARE(f.roles, QStringList{QStringLiteral("Designer")});

        // Resumed later on the goal step: skip, then launch.
        f.settings.setInt64(QStringLiteral("onboardingStep"), int(OnboardingStep::personalGoal));
        f.model->restoreSavedStep();
        QTRY_VERIFY(qml.find(QStringLiteral("skipButton")));
        qml.saveScreenshot(QStringLiteral("onboarding_flow/flow_goal"));
        // The ring in the corner shows the step's segments.
        QObject* ring = qml.find<QObject>(QStringLiteral("progressRing"))->property("item").value<QObject*>();
        QVERIFY(ring);
        QCOMPARE(ring->property("totalSegments").toInt(), 6);
        QCOMPARE(ring->property("filledSegments").toInt(), 5);
        click(qml, QStringLiteral("skipButton"));
        QTRY_VERIFY(qml.find(QStringLiteral("launchButton")));
        QTest::qWait(600); // the ring's advance
        qml.saveScreenshot(QStringLiteral("onboarding_flow/flow_completion"));
        click(qml, QStringLiteral("launchButton"));
        QTRY_COMPARE(f.settings.boolValue(QStringLiteral("didOnboard")), std::optional<bool>(true));
        QCOMPARE(f.cards, 1);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void routingFailureShowsTheAlert()
    {
        Fixture f(OnboardingStep::llmSelection);
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("onboardingFlow"), f.model.get());
        QVERIFY(qml.load(QmlHarness::viewUrl(QStringLiteral("Onboarding/OnboardingFlow.qml")), {}, QSize(1195, 675)));
        f.model->selectProvider(QStringLiteral("ombrix")); // no routing store: it cannot be saved
        QObject* alert = qml.find<QObject>(QStringLiteral("routingAlert"));
        QVERIFY(alert);
        QTRY_VERIFY(alert->property("opened").toBool());
        qml.saveScreenshot(QStringLiteral("onboarding_flow/routing_alert"));
        // It says what the model says went wrong.
        QQuickItem* message = qml.find(QStringLiteral("alertMessage"));
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->property("text").toString(), f.model->routingSaveErrorMessage());
        QCOMPARE(f.model->routingSaveErrorMessage(), QStringLiteral("Ombrix couldn't save this provider. Please try again."));
        // It takes the keyboard on its OK; Escape closes it.
        QQuickItem* okButton = qml.find(QStringLiteral("alertOKButton"));
        QVERIFY(okButton);
        QTRY_COMPARE(qml.window()->activeFocusItem(), okButton);
        QTest::keyClick(qml.window(), Qt::Key_Escape);
        QTRY_VERIFY(!f.model->showsRoutingSaveError());
        QVERIFY(!alert->property("visible").toBool());
        // Its OK takes a screen reader's press as it takes a click.
        f.model->selectProvider(QStringLiteral("ombrix"));
        QTRY_VERIFY(alert->property("opened").toBool());
        QAccessibleInterface* ok = QAccessible::queryAccessibleInterface(okButton);
        QVERIFY(ok && ok->actionInterface());
        ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!f.model->showsRoutingSaveError());
        QCOMPARE(f.model->step(), OnboardingStep::llmSelection);
    }
};

QTEST_MAIN(OnboardingFlowViewsTest)
#include "tst_onboarding_flow_views.moc"
