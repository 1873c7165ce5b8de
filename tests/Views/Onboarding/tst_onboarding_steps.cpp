// The onboarding steps of this folder in the real engine over fake services:
// the intro movie, the comparison of providers with the command-line tool
// check, the screen-recording step and the launch animation (screenshots in
// build/tests/screenshots/onboarding/).

#include "helpers/TestPaths.h"

#include "Platform/Logging.h"
#include "Views/Onboarding/ChooseProviderModel.h"
#include "Views/Onboarding/MoviePlayback.h"
#include "Views/Onboarding/ScreenRecordingPermission.h"
#include "helpers/FakeAgents.h"
#include "helpers/QmlHarness.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>
#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The shell's quit path as the views reach it.
class FakeShell : public QObject {
    Q_OBJECT
public:
    int quitRequests = 0;
    bool guardWhenAsked = false;
    Q_INVOKABLE void requestQuit();
};

// What the screen-recording step did to the platform and the shell.
struct PermissionWorld {
    ScreenCaptureAccess::Status status = ScreenCaptureAccess::Status::Granted;
    int checks = 0;
    QStringList events;
    QList<bool> guardWrites;
    bool guardOpen = false;
    QList<QUrl> opened;
    // The desktop's answer to a request (a Wayland screen cast), and how
    // often it was asked.
    ScreenCaptureAccess::Status answer = ScreenCaptureAccess::Status::Granted;
    int requests = 0;

    // The services reach the world through `live`, so a step of an earlier
    // test that is deleted late (its engine's deferred deletes) and still
    // hears of the application becoming active touches no world that is gone.
    static inline PermissionWorld* live = nullptr;

    PermissionWorld()
    {
        live = this;
        ScreenRecordingPermission::installServices({
            [] {
                if (!live)
                    return ScreenCaptureAccess::Status::Granted;
                ++live->checks;
                return live->status;
            },
            [](const QString& event, const QVariantMap&) {
                if (live)
                    live->events.append(event);
            },
            [](bool allow) {
                if (!live)
                    return;
                live->guardWrites.append(allow);
                live->guardOpen = allow;
            },
            [](const QUrl& url) {
                if (live)
                    live->opened.append(url);
            },
            [](QObject* context, std::function<void(ScreenCaptureAccess::Status)> done) {
                if (!live)
                    return;
                ++live->requests;
                live->status = live->answer;
                QMetaObject::invokeMethod(context, [done, answer = live->answer] { done(answer); }, Qt::QueuedConnection);
            },
        });
    }
    ~PermissionWorld()
    {
        // Guard writes a step queued are this world's, not the next test's.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance());
        live = nullptr;
        ScreenRecordingPermission::installServices({});
    }
};

PermissionWorld* g_world = nullptr;

void FakeShell::requestQuit()
{
    ++quitRequests;
    guardWhenAsked = g_world && g_world->guardOpen;
}

QByteArray step(const QByteArray& type, const QByteArray& properties = {})
{
    return "import QtQuick\nimport \"" + QUrl::fromLocalFile(TestPaths::source("/../src/Views/Onboarding")).toString().toUtf8()
        + "\"\n" + type + " { " + properties + " }\n";
}

// Counts what a step reported, from the moment it was made.
const QByteArray kIntroCounters = "property int starts: 0; property var reasons: []; onPlaybackStarted: starts++; "
                                  "onPlaybackCompleted: reason => reasons = reasons.concat([reason]); ";

QByteArray launchView(const QByteArray& properties)
{
    return "import QtQuick\nimport \"" + QUrl::fromLocalFile(TestPaths::source("/../src/Views/Main")).toString().toUtf8()
        + "\"\nLaunchView { color: '#FFF4EC'; property int completions: 0; onCompleted: completions++; " + properties + " }\n";
}

QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

} // namespace

class OnboardingStepsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ChooseProviderModel::setInstallProbe({}); }

    // MARK: Choose provider

    void chooseProviderShowsSixColumnsAndHandsBackEachChoice()
    {
        ChooseProviderModel::setInstallProbe([](CLITool) { return false; });
        QmlHarness qml;
        QQuickItem* root = qml.loadText(step("OnboardingPrototypeChooseProviderStep"), {}, QSize(1195, 675));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QSignalSpy selected(root, SIGNAL(providerSelected(QString)));
        const QStringList ids{u"ombrix"_qs, u"chatgpt"_qs, u"claude"_qs, u"gemini"_qs, u"openai_compatible"_qs, u"local"_qs};
        for (const QString& id : ids) {
            QQuickItem* button = qml.find(u"select_"_qs + id);
            QVERIFY2(button, qPrintable(id));
            QVERIFY(button->isVisible());
            qml.click(button);
        }
        QTRY_COMPARE_WITH_TIMEOUT(selected.count(), 6, 5000);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(selected.at(i).at(0).toString(), ids.at(i));
        // The whole table fits the default window, select buttons included.
        QQuickItem* table = qml.find(u"comparisonTable"_qs);
        QVERIFY(table);
        const QRectF tableRect = table->mapRectToScene(QRectF(0, 0, table->width(), table->height()));
        QVERIFY2(tableRect.bottom() <= 675 && tableRect.left() >= 0 && tableRect.right() <= 1195,
                 qPrintable(QString::number(tableRect.bottom())));
        qml.saveScreenshot(u"onboarding/choose_provider"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // At the window's smallest size every column fits inside the table and
    // the window, the last one's Select button and texts whole.
    void chooseProviderFitsTheSmallestWindow()
    {
        ChooseProviderModel::setInstallProbe([](CLITool) { return false; });
        QmlHarness qml;
        const QSize smallest(900, 528); // the window's least size under its menu bar
        QQuickItem* root = qml.loadText(step("OnboardingPrototypeChooseProviderStep"), {}, smallest);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* table = qml.find(u"comparisonTable"_qs);
        QVERIFY(table);
        const QRectF tableRect = table->mapRectToScene(QRectF(0, 0, table->width(), table->height()));
        QVERIFY2(tableRect.left() >= 0 && tableRect.right() <= smallest.width() && tableRect.bottom() <= smallest.height(),
                 qPrintable(QStringLiteral("table %1..%2, bottom %3").arg(tableRect.left()).arg(tableRect.right()).arg(tableRect.bottom())));
        // What the table lays out stays inside it (a separator spans it).
        QVERIFY2(table->implicitWidth() <= table->width(),
                 qPrintable(QStringLiteral("%1 needed, %2 given").arg(table->implicitWidth()).arg(table->width())));
        for (QQuickItem* cell : table->childItems()) {
            const QRectF cellRect = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
            QVERIFY2(cellRect.right() <= tableRect.right() + 0.01, qPrintable(QDebug::toString(cell) + QDebug::toString(cellRect)));
        }
        // Each Select button stays in its own column.
        for (const QString& id : {u"ombrix"_qs, u"chatgpt"_qs, u"claude"_qs, u"gemini"_qs, u"openai_compatible"_qs, u"local"_qs}) {
            QQuickItem* button = qml.find(u"select_"_qs + id);
            QQuickItem* column = button->parentItem();
            const QRectF buttonRect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            const QRectF columnRect = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
            QVERIFY2(buttonRect.left() >= columnRect.left() - 0.01 && buttonRect.right() <= columnRect.right() + 0.01,
                     qPrintable(id + QDebug::toString(buttonRect) + QDebug::toString(columnRect)));
        }
        qml.saveScreenshot(u"onboarding/choose_provider_smallest"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void chooseProviderWithoutAHostedServiceSaysSo()
    {
        ChooseProviderModel::setInstallProbe([](CLITool) { return false; });
        QmlHarness qml;
        QQuickItem* root = qml.loadText(step("OnboardingPrototypeChooseProviderStep"), {{u"hostedServiceAvailable"_qs, false}},
                                        QSize(1195, 675));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QSignalSpy selected(root, SIGNAL(providerSelected(QString)));
        QQuickItem* hosted = qml.find(u"select_ombrix"_qs);
        QVERIFY(hosted);
        QVERIFY(!hosted->isEnabled());
        QQuickItem* note = qml.find(u"unavailable_ombrix"_qs);
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->property("text").toString(), u"Not available in this build"_qs);
        QVERIFY(!qml.find(u"unavailable_gemini"_qs)->isVisible());
        qml.click(hosted);
        qml.click(qml.find(u"select_gemini"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(selected.count(), 1, 5000);
        QCOMPARE(selected.first().first().toString(), u"gemini"_qs);
        qml.saveScreenshot(u"onboarding/choose_provider_without_hosted"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void chooseProviderShowsWhichCommandLineToolsAreInstalled_data()
    {
        QTest::addColumn<bool>("codex");
        QTest::addColumn<bool>("claude");
        QTest::addColumn<QString>("chatgptEase");
        QTest::addColumn<QString>("claudeEase");
        QTest::newRow("neither") << false << false << u"Install Codex CLI"_qs << u"Install Claude CLI"_qs;
        QTest::newRow("codex only") << true << false << u"CLI installed"_qs << u"Install Claude CLI"_qs;
        QTest::newRow("claude only") << false << true << u"Install Codex CLI"_qs << u"CLI installed"_qs;
    }

    void chooseProviderShowsWhichCommandLineToolsAreInstalled()
    {
        QFETCH(bool, codex);
        QFETCH(bool, claude);
        QFETCH(QString, chatgptEase);
        QFETCH(QString, claudeEase);
        QStringList asked;
        QMutex askedLock;
        ChooseProviderModel::setInstallProbe([&](CLITool tool) {
            QMutexLocker lock(&askedLock);
            asked.append(cliToolRawValue(tool));
            return tool == CLITool::codex ? codex : claude;
        });
        QmlHarness qml;
        QQuickItem* root = qml.loadText(
            step("OnboardingPrototypeChooseProviderStep",
                 "id: chooser; property int probes: 0; "
                 "Connections { target: chooser.model; function onInstallProbeFinished() { chooser.probes++ } }"),
            {}, QSize(1195, 675));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QTRY_COMPARE_WITH_TIMEOUT(root->property("probes").toInt(), 1, 5000);
        QCOMPARE(asked, (QStringList{u"codex"_qs, u"claude"_qs}));
        const auto ease = [&](const QString& id) {
            return qml.find(u"ease_"_qs + id)->property("value").toMap();
        };
        QCOMPARE(ease(u"chatgpt"_qs).value(u"text"_qs).toString(), chatgptEase);
        QCOMPARE(ease(u"chatgpt"_qs).value(u"rating"_qs).toString(), codex ? u"best"_qs : u"medium"_qs);
        QCOMPARE(ease(u"claude"_qs).value(u"text"_qs).toString(), claudeEase);
        QCOMPARE(ease(u"claude"_qs).value(u"rating"_qs).toString(), claude ? u"best"_qs : u"medium"_qs);
        // The other columns keep their own value.
        QCOMPARE(ease(u"gemini"_qs).value(u"text"_qs).toString(), u"API key"_qs);
        QCOMPARE(ease(u"local"_qs).value(u"rating"_qs).toString(), u"basic"_qs);
        if (codex && !claude)
            qml.saveScreenshot(u"onboarding/choose_provider_codex_installed"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void chooseProviderIgnoresAnswersAfterItLeft()
    {
        QSemaphore release;
        ChooseProviderModel::setInstallProbe([&](CLITool) {
            release.acquire();
            return true;
        });
        ChooseProviderModel model;
        QSignalSpy changed(&model, &ChooseProviderModel::installStateChanged);
        model.startInstallProbe();
        model.cancelInstallProbe();
        release.release(2);
        QThreadPool::globalInstance()->waitForDone(5000);
        QTest::qWait(100); // the answer's hop to the main thread
        QCOMPARE(changed.count(), 0);
        QVERIFY(!model.isCodexCLIInstalled());
        QVERIFY(!model.isClaudeCLIInstalled());
    }

    // The real check: fake `claude` and `codex` programs on the login shell's PATH.
    void commandLineToolCheckFindsProgramsOnThePath()
    {
        FakeAgents agents;
        QFile::remove(agents.bin(u"codex"_qs));
        ChooseProviderModel model;
        QSignalSpy finished(&model, &ChooseProviderModel::installProbeFinished);
        model.startInstallProbe();
        QVERIFY(finished.wait(30000));
        QVERIFY(!model.isCodexCLIInstalled());
        QVERIFY(model.isClaudeCLIInstalled());
        QCOMPARE(model.easeValue(u"claude"_qs).value(u"text"_qs).toString(), u"CLI installed"_qs);
        QCOMPARE(model.easeValue(u"chatgpt"_qs).value(u"text"_qs).toString(), u"Install Codex CLI"_qs);

        // Once codex is there too, a new showing of the step finds both.
        QFile::copy(TestPaths::source("/fixtures/agents/fake-agent"), agents.bin(u"codex"_qs));
        QFile::setPermissions(agents.bin(u"codex"_qs), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ChooseProviderModel again;
        QSignalSpy finishedAgain(&again, &ChooseProviderModel::installProbeFinished);
        again.startInstallProbe();
        QVERIFY(finishedAgain.wait(30000));
        QVERIFY(again.isCodexCLIInstalled());
        QVERIFY(again.isClaudeCLIInstalled());
    }

    // MARK: Screen recording

    void permissionLayoutSharesTheSpareWidth_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("leftColumn");
        QTest::addColumn<QList<double>>("expected"); // leading, gap, trailing, image width, image height
        QTest::newRow("roomy") << QSizeF(1000, 700) << QSizeF() << QList<double>{120, 70, 110, 326, 244.5};
        QTest::newRow("short") << QSizeF(1000, 300) << QSizeF()
                               << QList<double>{127.733, 74.511, 117.089, 306.667, 230};
        QTest::newRow("wide column") << QSizeF(1000, 700) << QSizeF(720, 400) << QList<double>{112, 65.333, 102.667, 0, 0};
    }

    void permissionLayoutSharesTheSpareWidth()
    {
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, leftColumn);
        QFETCH(QList<double>, expected);
        const auto layout = ScreenRecordingPermission::layoutMetrics(size, leftColumn, 4.0 / 3.0);
        const QList<double> actual{layout.leadingInset, layout.gap, layout.trailingInset, layout.imageWidth,
                                   layout.imageHeight};
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(qAbs(actual.at(i) - expected.at(i)) < 0.01,
                     qPrintable(QStringLiteral("%1: %2 instead of %3").arg(i).arg(actual.at(i)).arg(expected.at(i))));
    }

    void permissionGrantedAtOnceEnablesNext()
    {
        PermissionWorld world;
        g_world = &world;
        FakeShell shell;
        QmlHarness qml;
        qml.setContextObject(u"shell"_qs, &shell);
        QQuickItem* root = qml.loadText(step("ScreenRecordingPermissionView"), {}, QSize(1195, 675));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* permission = root->property("permission").value<ScreenRecordingPermission*>();
        QCOMPARE(permission->permissionState(), u"granted"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(world.guardWrites, QList<bool>{false}, 3000);
        QVERIFY(text(qml.find(u"statusLine"_qs)).startsWith(u"✓ Permission granted!"_qs));
        QVERIFY(qml.find(u"statusLine"_qs)->isVisible());
        QVERIFY(!qml.find(u"requestButton"_qs)->isVisible());
        QVERIFY(!qml.find(u"quitButton"_qs)->isVisible());
        QQuickItem* next = qml.find(u"nextButton"_qs);
        QVERIFY(next->isEnabled());
        QSignalSpy nextRequested(root, SIGNAL(nextRequested()));
        QSignalSpy backRequested(root, SIGNAL(backRequested()));
        qml.click(next);
        QTRY_COMPARE_WITH_TIMEOUT(nextRequested.count(), 1, 3000);
        qml.click(qml.find(u"backButton"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(backRequested.count(), 1, 3000);
        QVERIFY(world.events.isEmpty()); // nothing is sent on coming into view
        qml.saveScreenshot(u"onboarding/screen_permission_granted"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
        g_world = nullptr;
    }

    void permissionMissingExplainsTheSessionsAndOffersToQuit()
    {
        PermissionWorld world;
        g_world = &world;
        world.status = ScreenCaptureAccess::Status::Unsupported;
        FakeShell shell;
        QmlHarness qml;
        qml.setContextObject(u"shell"_qs, &shell);
        QQuickItem* root = qml.loadText(step("ScreenRecordingPermissionView"), {}, QSize(1195, 675));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* permission = root->property("permission").value<ScreenRecordingPermission*>();
        QCOMPARE(permission->permissionState(), u"notRequested"_qs);
        // The guard opens: a quit request now really quits.
        QTRY_VERIFY_WITH_TIMEOUT(world.guardOpen, 3000);
        QVERIFY(!qml.find(u"statusLine"_qs)->isVisible());
        QQuickItem* next = qml.find(u"nextButton"_qs);
        QVERIFY(!next->isEnabled());
        QSignalSpy nextRequested(root, SIGNAL(nextRequested()));
        qml.click(next);
        QQuickItem* request = qml.find(u"requestButton"_qs);
        QVERIFY(request->isVisible());
        qml.saveScreenshot(u"onboarding/screen_permission_not_requested"_qs);

        qml.click(request);
        QCOMPARE(permission->permissionState(), u"needsAction"_qs);
        QCOMPARE(world.events, QStringList{u"screen_permission_denied"_qs});
        const QString status = text(qml.find(u"statusLine"_qs));
        QVERIFY2(status.contains(u"X11"_qs) && status.contains(u"Wayland"_qs), qPrintable(status));
        QVERIFY(qml.find(u"quitButton"_qs)->isVisible());
        QVERIFY(!request->isVisible());
        qml.saveScreenshot(u"onboarding/screen_permission_needs_action"_qs);

        qml.click(qml.find(u"sessionsButton"_qs));
        QCOMPARE(world.opened.size(), 1);
        QVERIFY(world.opened.first().toString().endsWith(u"#supported-sessions"_qs));
        QCOMPARE(permission->permissionState(), u"needsAction"_qs);

        // Coming back without access changes nothing; with access, the step is granted.
        permission->applicationBecameActive();
        QCOMPARE(permission->permissionState(), u"needsAction"_qs);
        world.status = ScreenCaptureAccess::Status::Granted;
        permission->applicationBecameActive();
        QCOMPARE(permission->permissionState(), u"granted"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!world.guardOpen, 3000);
        QVERIFY(next->isEnabled());
        QCOMPARE(nextRequested.count(), 0);
        QCOMPARE(world.events.size(), 1); // activation sends nothing
        QVERIFY_NO_QML_WARNINGS(qml);
        g_world = nullptr;
    }

    void permissionQuitOpensTheGuardFirstAndLeavingClosesIt()
    {
        PermissionWorld world;
        g_world = &world;
        world.status = ScreenCaptureAccess::Status::Unavailable;
        FakeShell shell;
        {
            QmlHarness qml;
            qml.setContextObject(u"shell"_qs, &shell);
            QQuickItem* root = qml.loadText(step("ScreenRecordingPermissionView"), {}, QSize(1195, 675));
            QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
            qml.click(qml.find(u"requestButton"_qs));
            QQuickItem* quit = qml.find(u"quitButton"_qs);
            QVERIFY(quit->isVisible());
            world.guardOpen = false; // as if something else had closed it meanwhile
            qml.click(quit);
            QTRY_COMPARE_WITH_TIMEOUT(shell.quitRequests, 1, 3000);
            QVERIFY(shell.guardWhenAsked);
            QVERIFY_NO_QML_WARNINGS(qml);
        }
        // The step went away: a quit request hides the application again.
        QTRY_VERIFY_WITH_TIMEOUT(!world.guardOpen, 3000);
        QCOMPARE(world.guardWrites.last(), false);
        g_world = nullptr;
    }

    // On Wayland the step asks the desktop, whose answer comes later.
    void permissionAsksTheDesktopWhereItMust_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("event");
        QTest::newRow("allowed") << int(ScreenCaptureAccess::Status::Granted) << u"granted"_qs
                                 << u"screen_permission_granted"_qs;
        QTest::newRow("declined") << int(ScreenCaptureAccess::Status::NeedsPermission) << u"needsAction"_qs
                                  << u"screen_permission_denied"_qs;
    }

    void permissionAsksTheDesktopWhereItMust()
    {
        QFETCH(int, answer);
        QFETCH(QString, state);
        QFETCH(QString, event);
        PermissionWorld world;
        world.status = ScreenCaptureAccess::Status::NeedsPermission;
        world.answer = ScreenCaptureAccess::Status(answer);
        ScreenRecordingPermission step;
        step.appear();
        QCOMPARE(step.permissionState(), u"notRequested"_qs);
        QVERIFY(!step.guidance().isEmpty());
        step.requestPermission();
        QCOMPARE(world.requests, 1);
        QVERIFY(step.isCheckingPermission());
        step.requestPermission(); // one request at a time
        QCOMPARE(world.requests, 1);
        QTRY_VERIFY(!step.isCheckingPermission());
        QCOMPARE(step.permissionState(), state);
        QCOMPARE(world.events, QStringList{event});
    }

    void permissionShownAgainStartsFromTheCheck()
    {
        PermissionWorld world;
        world.status = ScreenCaptureAccess::Status::Unsupported;
        ScreenRecordingPermission first;
        first.appear();
        first.requestPermission();
        first.requestPermission();
        QCOMPARE(first.permissionState(), u"needsAction"_qs);
        // Each completed request is reported.
        QCOMPARE(world.events, (QStringList{u"screen_permission_denied"_qs, u"screen_permission_denied"_qs}));
        first.disappear();
        ScreenRecordingPermission second;
        second.appear();
        QCOMPARE(second.permissionState(), u"notRequested"_qs);
        world.status = ScreenCaptureAccess::Status::Granted;
        second.requestPermission();
        QCOMPARE(second.permissionState(), u"granted"_qs);
        QCOMPARE(world.events.last(), u"screen_permission_granted"_qs);
        second.disappear();
        // Open while access is missing (each request included), closed once
        // granted and whenever a step leaves.
        QTRY_COMPARE_WITH_TIMEOUT(world.guardWrites.size(), 7, 3000);
        QCOMPARE(world.guardWrites, (QList<bool>{true, true, true, false, true, false, false}));
    }

    // MARK: Intro movie

    void introMoviePlaysOnceAndReportsItsEnd()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(step("OnboardingPrototypeVideoIntroStep", kIntroCounters + "videoName: 'OmbrixOnboarding'"),
                                        {}, QSize(960, 540));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        const auto started = [&] { return root->property("starts").toInt(); };
        const auto completed = [&] { return root->property("reasons").toStringList(); };
        auto* playback = root->property("playback").value<IntroVideoPlayback*>();
        QTRY_COMPARE_WITH_TIMEOUT(started(), 1, 5000);
        QVERIFY(playback->hasPlayer());
        QQuickItem* toggle = qml.find(u"speedToggle"_qs);
        QVERIFY(toggle->isVisible());
        const auto accessibleName = [&] { return QQmlProperty::read(toggle, u"Accessible.name"_qs, qmlContext(toggle)).toString(); };
        QCOMPARE(accessibleName(), u"Play at double speed"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(playback->currentRate() > 0, 5000);
        // Paused from outside: the watchdog starts it again (at normal
        // speed). Early on, while most of the movie is still to come.
        playback->pauseFromOutside();
        QTRY_VERIFY_WITH_TIMEOUT(playback->currentRate() > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(qml.find(u"introMovie"_qs)->property("sourceRect").toRectF().size(), QSizeF(1280, 720), 5000);
        QTest::qWait(700);
        qml.saveScreenshot(u"onboarding/intro_movie"_qs);
        // Double speed at once, and back.
        qml.click(toggle);
        QVERIFY(playback->isDoubleSpeed());
        QCOMPARE(playback->currentRate(), 2.0);
        QCOMPARE(accessibleName(), u"Play at normal speed"_qs);
        qml.saveScreenshot(u"onboarding/intro_movie_double_speed"_qs);
        qml.click(toggle);
        QCOMPARE(playback->currentRate(), 1.0);
        qml.click(toggle);
        // The movie plays in real time: a loaded machine decodes it slower,
        // so the bounds are generous (each wait ends with the event).
        QTRY_VERIFY_WITH_TIMEOUT(playback->hasCompletedPlayback(), 60000);
        QVERIFY(!toggle->isVisible());
        QCOMPARE(completed().size(), 0); // 2 s later
        QTRY_COMPARE_WITH_TIMEOUT(completed(), QStringList{u"ended"_qs}, 30000);
        QCOMPARE(playback->currentRate(), 0.0); // paused on the frame reached
        QTest::qWait(500);
        QCOMPARE(completed().size(), 1);
        QCOMPARE(started(), 1);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void introMovieMissingEndsTheStepWithoutStarting()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(step("OnboardingPrototypeVideoIntroStep", kIntroCounters + "videoName: 'NoSuchMovie'"),
                                        {}, QSize(640, 360));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* playback = root->property("playback").value<IntroVideoPlayback*>();
        QTRY_VERIFY_WITH_TIMEOUT(playback->hasCompletedPlayback(), 3000);
        QVERIFY(!playback->hasPlayer());
        QVERIFY(!qml.find(u"speedToggle"_qs)->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(root->property("reasons").toStringList(), QStringList{u"missing_asset"_qs}, 6000);
        QCOMPARE(root->property("starts").toInt(), 0);
        // A later flip of the speed only changes the stored choice.
        playback->toggleSpeed();
        QVERIFY(playback->isDoubleSpeed());
        QVERIFY(!playback->hasPlayer());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void introMovieThatCannotBeReadIsAFailedPlayback()
    {
        QTemporaryDir resources;
        QFile broken(resources.filePath(u"Broken.mp4"_qs));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        broken.close();
        IntroVideoPlayback playback;
        playback.setResourceRoot(resources.path());
        playback.setVideoName(u"Broken"_qs);
        playback.setCompletionDelay(100);
        QSignalSpy completed(&playback, &IntroVideoPlayback::playbackCompleted);
        playback.setupVideo();
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 10000);
        QCOMPARE(completed.first().first().toString(), u"playback_failed"_qs);
    }

    // MARK: Launch animation

    void launchMovieCompletesOnceNearItsEnd()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(launchView({}), {}, QSize(1195, 675));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        const auto completions = [&] { return root->property("completions").toInt(); };
        auto* playback = root->property("playback").value<LaunchVideoPlayback*>();
        const auto atLaunchRate = [&] { return qAbs(playback->currentRate() - LaunchVideoPlayback::rate) < 1e-3; };
        QTRY_VERIFY_WITH_TIMEOUT(playback->hasPlayer(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(atLaunchRate(), 5000);
        // Frames reach the view at the movie's size.
        QTRY_COMPARE_WITH_TIMEOUT(qml.find(u"launchMovie"_qs)->property("sourceRect").toRectF().size(), QSizeF(1280, 720), 5000);
        QTest::qWait(1000);
        qml.saveScreenshot(u"onboarding/launch_movie"_qs);
        // Paused from outside: back at 1.3 times speed.
        playback->pauseFromOutside();
        QTRY_VERIFY_WITH_TIMEOUT(atLaunchRate(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(completions(), 1, 15000);
        QVERIFY(playback->hasCompleted());
        QCOMPARE(playback->currentRate(), 0.0); // stays paused
        QTest::qWait(500);
        QCOMPARE(completions(), 1);
        playback->completeVideo();
        QCOMPARE(completions(), 1);
        // The window hides the animation: the player goes.
        root->setProperty("running", false);
        QVERIFY(!playback->hasPlayer());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void launchMovieMissingCompletesAtOnce()
    {
        LogCapture console;
        QmlHarness qml;
        QQuickItem* root = qml.loadText(launchView("movieName: 'NoSuchAnimation'"), {}, QSize(640, 360));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QTRY_COMPARE_WITH_TIMEOUT(root->property("completions").toInt(), 1, 3000);
        auto* playback = root->property("playback").value<LaunchVideoPlayback*>();
        QVERIFY(!playback->hasPlayer());
        QVERIFY(console.contains(u"Failed to find video in bundle"_qs));
        QTest::qWait(300);
        QCOMPARE(root->property("completions").toInt(), 1);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void launchMovieSkippedStopsWithoutCompleting()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(launchView({}), {}, QSize(640, 360));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* playback = root->property("playback").value<LaunchVideoPlayback*>();
        QTRY_VERIFY_WITH_TIMEOUT(playback->hasPlayer(), 5000);
        QSignalSpy released(playback, &MoviePlayback::playerReleased);
        root->setProperty("running", false);
        QVERIFY(!playback->hasPlayer());
        // The dropped player really goes, its decoding threads with it: what
        // they held is handed back from then on.
        QVERIFY(released.wait(10000));
        QCOMPARE(released.count(), 1);
        QTest::qWait(3500); // longer than the movie
        QCOMPARE(root->property("completions").toInt(), 0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void launchMovieNotRunningNeverStarts()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(launchView("running: false"), {}, QSize(640, 360));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QTest::qWait(200);
        QVERIFY(!root->property("playback").value<LaunchVideoPlayback*>()->hasPlayer());
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(OnboardingStepsTest)
#include "tst_onboarding_steps.moc"
