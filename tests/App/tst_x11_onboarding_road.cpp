// The first run of the built program, driven over AT-SPI from an empty
// settings folder: the intro, a role, the referral question, Gemini with a
// key checked against a loopback stand-in, the screen step, a relaunch on the
// goal step that resumes there, the finish (the roles and referral answers
// read as radio buttons, the chosen one checked); afterwards the program records
// and its captures reach the database. At launch, recording starts by itself
// only once the stored step is the goal step or later. A build without a
// hosted service does not offer the hosted provider. From the keyboard each
// step takes the keyboard on its primary control as it comes (the intro's
// speed toggle and the first role too, which fade in; the local set-up on
// Next, its test step on the engine switch, from which Tab reaches the
// custom server's fields), the test button keeps it while it tests and its
// verdict is told to a screen reader, passed or failed, "Launch
// Ombrix" leaves it on the timeline, and the raised "Next" under the pointer
// is drawn without a seam.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/LocalModelStandIn.h"

#include "helpers/TestPaths.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QScreen>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString kGeminiKey = QStringLiteral("AIzaE2EonboardingKey0123456789");

qint64 captureRows(const AppSandbox& sandbox)
{
    return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots"));
}

QString storedPrimary(const AppSandbox& sandbox)
{
    const QJsonObject wrapped = sandbox.settings().value(QStringLiteral("llmProviderRoutingV2")).toObject();
    const QByteArray bytes = QByteArray::fromBase64(wrapped.value(QStringLiteral("$data")).toString().toLatin1());
    return QJsonDocument::fromJson(bytes).object().value(QStringLiteral("primary")).toString();
}

qint64 storedStep(const AppSandbox& sandbox)
{
    return sandbox.settings().value(QStringLiteral("onboardingStep")).toInteger(-1);
}

// Where a raised pill on the screen has a line one pixel wide that stands out
// from its neighbours: along rows through its fill, inside its glow, from
// each round end's middle towards the label. Empty when none.
QStringList seamsAcross(const QImage& screen, const QRect& pill)
{
    QStringList seams;
    for (const int y : {pill.top() + 12, pill.bottom() - 12}) {
        for (const auto& [from, to] : {std::pair{pill.left() + 12, pill.left() + 34},
                                        std::pair{pill.right() - 34, pill.right() - 12}}) {
            for (int x = from; x <= to; ++x) {
                const int here = qGray(screen.pixel(x, y));
                const int around = qGray(screen.pixel(x - 1, y)) + qGray(screen.pixel(x + 1, y));
                if (std::abs(2 * here - around) > 12)
                    seams.append(QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(screen.pixelColor(x, y).name()));
            }
        }
    }
    return seams;
}

// The role and states of the showing node of that name, as a screen reader
// reads them ("radio button", {"checked", …}); empty when none shows.
std::pair<QString, QStringList> roleAndStates(const AppSandbox& sandbox, const QString& name)
{
    for (const AccessibleNode& node : AccessibleTree::nodes(sandbox.accessibleTree()))
        if (node.name == name && node.isShowing())
            return {node.role, node.states};
    return {};
}

// Whether the node of that name is read as a radio button that is chosen
// (`checked`) or not.
bool isRadioButton(const AppSandbox& sandbox, const QString& name, bool checked)
{
    const auto [role, states] = roleAndStates(sandbox, name);
    return role == u"radio button"_qs && states.contains(u"checked"_qs) == checked;
}

// Presses a control by name, once it shows; the accessibility tree and the
// program's output on failure.
#define PRESS(sandbox, name, role)                                                                                \
    QVERIFY2((sandbox).pressAccessible(QStringLiteral(name), QStringLiteral(role), 60000),                       \
             qPrintable(QStringLiteral("cannot press \"" name "\"\n") + (sandbox).accessibleTree()               \
                        + QString::fromUtf8((sandbox).output().right(4000))))

#define WAIT_FOR(sandbox, name, role, timeout)                                                                    \
    QVERIFY2((sandbox).waitForAccessible(QStringLiteral(name), QStringLiteral(role), timeout),                   \
             qPrintable(QStringLiteral("no \"" name "\"\n") + (sandbox).accessibleTree()                          \
                        + QString::fromUtf8((sandbox).output().right(4000))))

} // namespace

class OnboardingRoadTest : public QObject {
    Q_OBJECT

private slots:
    void firstRunWithGeminiEndsRecording()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        GeminiStandIn gemini;
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        QVERIFY(!QFileInfo::exists(sandbox.settingsFile()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The launch movie, then the intro movie, which goes on by itself.
        WAIT_FOR(sandbox, "Software Engineer", "", 120000);
        QCOMPARE(storedStep(sandbox), qint64(1));
        // The roles, and then the referral answers, are radio buttons: a
        // screen reader says which one is chosen.
        QVERIFY2(isRadioButton(sandbox, u"Designer"_qs, false), qPrintable(sandbox.accessibleTree()));
        PRESS(sandbox, "Designer", "");
        BOUNDED_TRY_VERIFY2(isRadioButton(sandbox, u"Designer"_qs, true), qPrintable(sandbox.accessibleTree()), 20000);
        QVERIFY(isRadioButton(sandbox, u"Software Engineer"_qs, false));
        PRESS(sandbox, "Continue", "push button");

        WAIT_FOR(sandbox, "Friend or colleague", "", 30000);
        QVERIFY2(isRadioButton(sandbox, u"Friend or colleague"_qs, false), qPrintable(sandbox.accessibleTree()));
        PRESS(sandbox, "Friend or colleague", "");
        BOUNDED_TRY_VERIFY2(isRadioButton(sandbox, u"Friend or colleague"_qs, true), qPrintable(sandbox.accessibleTree()), 20000);
        PRESS(sandbox, "Continue", "push button");

        // The choice of provider, then Gemini's set-up: the key is typed into
        // the masked field (left of its show button) and tested.
        PRESS(sandbox, "Select Gemini", "push button");
        WAIT_FOR(sandbox, "Get API key", "page tab", 30000);
        PRESS(sandbox, "Next", "push button");
        const QRect eye = sandbox.accessibleExtents(QStringLiteral("Show API key"), QStringLiteral("push button"));
        QVERIFY2(!eye.isEmpty(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(QPoint(eye.left() - 80, eye.center().y())));
        QVERIFY(AppSandbox::typeText(kGeminiKey));
        PRESS(sandbox, "Next", "push button");
        PRESS(sandbox, "Test connection", "push button");
        WAIT_FOR(sandbox, "Connection successful.", "", 60000);
        PRESS(sandbox, "Next", "push button");
        PRESS(sandbox, "Complete setup", "push button");
        BOUNDED_TRY_COMPARE(storedPrimary(sandbox), QStringLiteral("gemini"), 30000);
        BOUNDED_TRY_COMPARE(storedStep(sandbox), qint64(5), 30000);
        QCOMPARE(captureRows(sandbox), qint64(0)); // nothing recorded before the screen step

        // Capture works on this display: Next goes on to the goal.
        WAIT_FOR(sandbox, "Next", "push button", 30000);
        const auto onGoalStep = [&] {
            if (sandbox.waitForAccessible(QStringLiteral("Skip"), QStringLiteral("push button"), 3000))
                return true;
            sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button"), 2000);
            return false;
        };
        BOUNDED_TRY_VERIFY(onGoalStep(), 60000);
        BOUNDED_TRY_COMPARE(storedStep(sandbox), qint64(6), 30000);

        // Quit in the middle: the next launch resumes on the goal step and,
        // being past the screen step, records by itself.
        QCOMPARE(sandbox.terminate(), 0);
        QCOMPARE(sandbox.settings().value(QStringLiteral("didOnboard")).toBool(), false);
        QCOMPARE(storedStep(sandbox), qint64(6));
        QVERIFY(sandbox.launch());
        WAIT_FOR(sandbox, "Skip", "push button", 120000);
        PRESS(sandbox, "Skip", "push button");
        PRESS(sandbox, "Launch Ombrix", "push button");

        // Done: the main view, onboarding stored as finished, the sample
        // card, the starter categories of the role, and captures within a minute.
        WAIT_FOR(sandbox, "Timeline", "push button", 60000);
        BOUNDED_TRY_VERIFY(sandbox.settings().value(QStringLiteral("didOnboard")).toBool(), 20000);
        QCOMPARE(storedStep(sandbox), qint64(0));
        QCOMPARE(sandbox.settings().value(QStringLiteral("onboardingSelectedRole")).toString(), QStringLiteral("Designer"));
        QCOMPARE(sandbox.settings().value(QStringLiteral("onboardingAppliedCategoryPreset")).toString(),
                 QStringLiteral("designer"));
        QCOMPARE(sandbox.settings().value(QStringLiteral("onboardingSelectedProviderID")).toString(), QStringLiteral("gemini"));
        BOUNDED_TRY_COMPARE(
            sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM timeline_cards WHERE title = 'Installed Ombrix!'")),
            qint64(1), 20000);
        BOUNDED_TRY_VERIFY(captureRows(sandbox) > 0, 60000);
        QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")).toBool(), true);
        QCOMPARE(sandbox.readApiKey(QStringLiteral("gemini")), std::optional<QString>(kGeminiKey));
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QVERIFY2(!sandbox.output().contains(kGeminiKey.toUtf8()), "the key was printed");
    }

    // From the screen step on, by keyboard alone: each step takes the
    // keyboard on its primary control as it comes ("Next" once the screen
    // can be recorded, the goal's text box, "Launch Ombrix"), so Space and
    // Return go on without a Tab first. Under the pointer "Next" grows
    // without a seam through its fill.
    void theKeyboardGoesOnWithEachStep()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                               {QStringLiteral("onboardingStep"), 5},
                               {QStringLiteral("onboardingStarted"), true}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString next = QStringLiteral("push button\tNext");
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), next, 120000);

        // Grown under the pointer (a picture taken once the growth has
        // settled), "Next" shows no hairline across its fill.
        const QRect resting = sandbox.settledExtents(QStringLiteral("Next"), QStringLiteral("push button"));
        QVERIFY(resting.isValid());
        const QRect area = resting.adjusted(-40, -30, 40, 30);
        const auto picture = [&] {
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage atRest = picture();
        QVERIFY(AppSandbox::moveTo(resting.center()));
        QImage shown = atRest, before;
        BOUNDED_TRY_VERIFY((before = shown, shown = picture(), shown != atRest && shown == before), 20000);
        shown.save(TestPaths::screenshots("/onboarding_next_hovered.png"));
        // The pill grows by 2 % about its centre and rises a point.
        const QPointF centre = QRectF(resting).center() - QPointF(area.x(), area.y() + 1);
        const QSizeF size = QSizeF(resting.size()) * 1.02;
        const QStringList seams = seamsAcross(shown, QRectF(centre - QPointF(size.width(), size.height()) / 2, size).toRect());
        QVERIFY2(seams.isEmpty(), qPrintable(seams.join(u"; "_qs)));

        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        const QString goal = QStringLiteral("text\tYour goal");
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(next, 2000), goal, 30000);
        QVERIFY(AppSandbox::typeText(QStringLiteral("See where my time goes")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        QCOMPARE(sandbox.focusedAccessible(goal), QStringLiteral("push button\tContinue"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), QStringLiteral("push button\tLaunch Ombrix"), 30000);
        QCOMPARE(sandbox.settings().value(QStringLiteral("onboardingStep")).toInteger(), qint64(7));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The first step takes the keyboard on its one control, the speed
    // toggle, while the movie plays; the role step on its first role. Each
    // step fades in from nothing.
    void theFirstStepsTakeTheKeyboard()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // The toggle shows for the movie's five seconds only: each look at the
        // keyboard is short, and the role step ends the looking.
        const QString toggle = QStringLiteral("push button\tPlay at double speed");
        QString focused;
        BOUNDED_TRY_VERIFY2((focused = sandbox.focusedAccessible({}, 500)) == toggle
                                || sandbox.isShowing(QStringLiteral("Software Engineer"), 0),
                            qPrintable(focused), 120000);
        QVERIFY2(focused == toggle, qPrintable(QStringLiteral("on the intro: ") + focused));
        WAIT_FOR(sandbox, "Software Engineer", "", 60000);
        const QString engineer = QStringLiteral("radio button\tSoftware Engineer");
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(toggle, 2000), engineer, 30000);
        // Space chooses it, and a screen reader reads it as chosen.
        QVERIFY(isRadioButton(sandbox, u"Software Engineer"_qs, false));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_VERIFY2(isRadioButton(sandbox, u"Software Engineer"_qs, true), qPrintable(sandbox.accessibleTree()), 20000);
        QCOMPARE(sandbox.focusedAccessible(), engineer);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The local AI set-up from the keyboard alone: it opens on Next; the
    // test step, whose Next cannot be pressed yet, on its engine switch,
    // from which the custom model's fields are reached with Tab, the key
    // field named; the test button keeps the keyboard while it tests.
    void localSetUpFromTheKeyboard()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        LocalModelStandIn local;
        sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                               {QStringLiteral("onboardingStep"), 3},
                               {QStringLiteral("onboardingStarted"), true}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        WAIT_FOR(sandbox, "Select Local AI", "push button", 120000);
        QVERIFY(sandbox.tabTo(QStringLiteral("push button\tSelect Local AI")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        const QString next = QStringLiteral("push button\tNext");
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), next, 30000);
        WAIT_FOR(sandbox, "Use local AI", "heading", 20000);

        // Next to the engine choice, the model, then the test.
        for (const char* step : {"Choose your local AI engine", "Install Qwen3-VL 4B"}) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
            QVERIFY2(sandbox.waitForAccessible(QLatin1String(step), QStringLiteral("heading")), qPrintable(sandbox.accessibleTree()));
            QCOMPARE(sandbox.focusedAccessible({}, 2000), next);
        }
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        WAIT_FOR(sandbox, "Test Connection", "heading", 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), QStringLiteral("page tab\tLM Studio"), 20000);

        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        QCOMPARE(sandbox.focusedAccessible(QStringLiteral("page tab\tLM Studio")), QStringLiteral("page tab\tCustom model"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        WAIT_FOR(sandbox, "Base URL", "text", 20000);
        QCOMPARE(sandbox.focusedAccessible({}, 2000), QStringLiteral("page tab\tCustom model"));
        QString focused = QStringLiteral("page tab\tCustom model");
        for (const char* field : {"text\tBase URL", "text\tModel ID", "password text\tAPI key (optional)"}) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
            QCOMPARE(focused, QLatin1String(field));
        }
        // The server's address typed over the one shown.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
        QCOMPARE(sandbox.focusedAccessible(focused), QStringLiteral("text\tBase URL"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("ctrl+a")));
        QVERIFY(AppSandbox::typeText(local.baseUrl()));
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(QStringLiteral("Base URL")), local.baseUrl(), 20000);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        QCOMPARE(sandbox.focusedAccessible(QStringLiteral("text\tBase URL")), QStringLiteral("text\tModel ID"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("ctrl+a")));
        QVERIFY(AppSandbox::typeText(QStringLiteral("qwen3-vl:4b")));
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(QStringLiteral("Model ID")), QStringLiteral("qwen3-vl:4b"), 20000);
        QVERIFY(sandbox.tabTo(focused));

        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        const QString test = QStringLiteral("push button\tTest Local API");
        QCOMPARE(sandbox.focusedAccessible(focused), test);
        // The verdict is told to a screen reader as it comes, once, while
        // the keyboard stays on the test button.
        std::unique_ptr<QProcess> reader = sandbox.listenToAnnouncements(120000);
        QVERIFY(reader);
        auto stopReader = qScopeGuard([&] {
            reader->kill();
            reader->waitForFinished();
        });
        // The model answers once the button has been read while it tests.
        local.holdAnswers();
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), QStringLiteral("push button\tTesting…"), 20000);
        local.releaseHeldAnswers();
        WAIT_FOR(sandbox, "Test successful.", "", 60000);
        QCOMPARE(sandbox.focusedAccessible({}, 2000), test);
        QByteArray heard;
        BOUNDED_TRY_VERIFY2((heard += reader->readAll()).contains("notification\tTest successful.\n"), heard.constData(), 20000);
        QCOMPARE(heard.count("\n"), 1);

        // A test that fails is told too, in the words it shows.
        local.setMode(LocalModelStandIn::Mode::failEveryCall);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_VERIFY2(!sandbox.isShowing(QStringLiteral("Test successful."), 0) && !sandbox.isShowing(QStringLiteral("Testing…"), 0),
                            qPrintable(sandbox.accessibleTree()), 60000);
        BOUNDED_TRY_VERIFY2((heard += reader->readAll()).contains("notification\tHTTP 500: {\"error\":\"model crashed\"}\n"),
                            heard.constData(), 20000);
        QCOMPARE(heard.count("\n"), 2);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // "Launch Ombrix" goes with the flow: the keyboard goes on to the
    // timeline's first control.
    void launchLeavesTheKeyboardOnTheTimeline()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                               {QStringLiteral("onboardingStep"), 7},
                               {QStringLiteral("onboardingStarted"), true}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString launch = QStringLiteral("push button\tLaunch Ombrix");
        WAIT_FOR(sandbox, "Launch Ombrix", "push button", 120000);
        QVERIFY(sandbox.tabTo(launch));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        const QStringList path = sandbox.focusPath(launch, 30000);
        QVERIFY2(path.size() >= 2 && path.first() == QStringLiteral("push button\tPrevious")
                     && path.last() == QStringLiteral("frame\tOmbrix"),
                 qPrintable(path.join(u" | ")));
        QVERIFY(sandbox.settings().value(QStringLiteral("didOnboard")).toBool());
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void hostedProviderIsNotOfferedWithoutAHostedService()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // The provider step of a build without a hosted address (the test build has none).
        sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                               {QStringLiteral("onboardingStep"), 3},
                               {QStringLiteral("onboardingStarted"), true}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        WAIT_FOR(sandbox, "Select Gemini", "push button", 120000);
        WAIT_FOR(sandbox, "Not available in this build", "label", 20000);

        // Pressing it anyway changes nothing: the next choice is still taken on this step.
        sandbox.pressAccessible(QStringLiteral("Select Ombrix"), QStringLiteral("push button"), 5000);
        PRESS(sandbox, "Select Gemini", "push button");
        WAIT_FOR(sandbox, "Get API key", "page tab", 30000);
        QCOMPARE(sandbox.settings().value(QStringLiteral("onboardingSelectedProviderID")).toString(), QStringLiteral("gemini"));
        QVERIFY2(storedPrimary(sandbox) != QLatin1String("ombrix"),
                 qPrintable(QString::fromUtf8(QJsonDocument(sandbox.settings()).toJson())));
        QCOMPARE(storedStep(sandbox), qint64(4));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // At launch, with onboarding unfinished, recording starts by itself only
    // from the goal step on.
    void launchRecordsOnlyFromTheGoalStepOn_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("records");
        QTest::newRow("role") << 1 << "Software Engineer" << false;
        QTest::newRow("screen") << 5 << "" << false;
        QTest::newRow("goal") << 6 << "Skip" << true;
        QTest::newRow("completion") << 7 << "Launch Ombrix" << true;
    }

    void launchRecordsOnlyFromTheGoalStepOn()
    {
        QFETCH(int, step);
        QFETCH(QString, shown);
        QFETCH(bool, records);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                               {QStringLiteral("onboardingStep"), step},
                               {QStringLiteral("onboardingStarted"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        if (!shown.isEmpty())
            QVERIFY2(sandbox.waitForAccessible(shown, {}, 120000), qPrintable(sandbox.accessibleTree()));
        if (records) {
            BOUNDED_TRY_VERIFY(captureRows(sandbox) > 0, 60000);
        } else {
            // Many capture intervals pass without a capture.
            QTest::qWait(15000);
            QVERIFY2(captureRows(sandbox) <= 0, qPrintable(QString::number(captureRows(sandbox))));
        }
        QCOMPARE(storedStep(sandbox), qint64(step));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(OnboardingRoadTest)
#include "tst_x11_onboarding_road.moc"
