// The tray's menu and icon without a tray: which section the menu shows, what
// each row does and when, the popover's place on the screen, the two icons,
// and the menu's QML in the real engine (laid out, named for accessibility,
// driven by clicks; screenshots in build/tests/screenshots/menu/).

#include "System/AppState.h"
#include "App/StatusBarController.h"
#include "App/StatusMenuModel.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/QmlHarness.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Real state, pause keeper and recording control over a temp settings file,
// with the menu's outside actions and the permission answer in the test's hands.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    AppState state{settings};
    ManualClock clock;
    AnalyticsService analytics{settings, &clock};
    std::shared_ptr<RecordingAnalyticsClient> events = std::make_shared<RecordingAnalyticsClient>();
    bool permission = true;
    QStringList notices;
    PauseManager pauses{{&state, &analytics, &settings, &clock, [this] { return permission; },
                         [this](const QString& reason) { notices.append(reason); }}};
    RecordingControl control{{&state, &pauses, [this] { return permission; },
                              [this](const QString& reason) { notices.append(reason); }}};
    QStringList log;
    StatusMenuModel menu{{&state, &pauses, &control, [this] { log << "dismiss"; }, [this] { log << "openMainWindow"; },
                          [this] { log << "openRecordingsFolder"; }, [this] { log << "checkForUpdates"; },
                          [this] { log << "quit"; }}};

    explicit Fixture(bool recording = true)
    {
        analytics.setClient(events);
        state.enablePersistence();
        state.setRecording(recording, QStringLiteral("auto"), true);
    }
};

// The names of the showing push buttons and texts of a window, in tree order,
// as assistive technology reads them.
void collectNames(QAccessibleInterface* node, QStringList& names)
{
    if (!node)
        return;
    const QAccessible::Role role = node->role();
    if ((role == QAccessible::Button || role == QAccessible::StaticText) && !node->state().invisible
        && !node->text(QAccessible::Name).isEmpty())
        names.append(node->text(QAccessible::Name));
    for (int i = 0; i < node->childCount(); ++i)
        collectNames(node->child(i), names);
}

QAccessibleInterface* findAccessible(QAccessibleInterface* node, const QString& name)
{
    if (!node || node->state().invisible)
        return nullptr;
    if (node->text(QAccessible::Name) == name && node->actionInterface())
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* found = findAccessible(node->child(i), name))
            return found;
    }
    return nullptr;
}

// Presses a control as assistive technology does, through its press action.
bool pressAccessible(QQuickWindow* window, const QString& name)
{
    QAccessibleInterface* node = findAccessible(QAccessible::queryAccessibleInterface(window), name);
    if (!node)
        return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

QStringList accessibleNames(QQuickWindow* window)
{
    QStringList names;
    collectNames(QAccessible::queryAccessibleInterface(window), names);
    return names;
}

} // namespace

class StatusMenuTests : public QObject {
    Q_OBJECT

private slots:
    // As under a screen reader: every item that would be read is exposed.
    void initTestCase() { QAccessible::setActive(true); }
    void init() { ThemeSingleton::instance().setDark(false); }

    void theSectionFollowsTheRecordingMode()
    {
        Fixture f;
        QSignalSpy changes(&f.menu, &StatusMenuModel::stateChanged);
        QVERIFY(f.menu.showsPauseSection());
        QCOMPARE(f.menu.countdownText(), QString());

        f.menu.pause(1); // "30 Mins"
        QVERIFY(!f.menu.showsPauseSection());
        QCOMPARE(f.menu.countdownText(), u"Ombrix paused for 30:00"_qs);
        QCOMPARE(f.events->propertiesOf(u"recording_paused"_qs),
                 (QList<QVariantMap>{{{u"source"_qs, u"menu_bar"_qs}, {u"pause_type"_qs, u"30_mins"_qs}}}));
        f.clock.advance(1);
        f.pauses.tick();
        QCOMPARE(f.menu.countdownText(), u"Ombrix paused for 29:59"_qs);

        // Resumed from elsewhere: the menu follows without being rebuilt.
        f.pauses.resume(ResumeSource::userMainApp);
        QVERIFY(f.menu.showsPauseSection());
        QVERIFY(changes.count() >= 3);
        QVERIFY(f.log.isEmpty()); // pausing and resuming keep the popover open

        f.menu.pause(3); // "∞"
        QVERIFY(!f.menu.showsPauseSection());
        QCOMPARE(f.menu.countdownText(), QString());
        QCOMPARE(f.settings.boolValue(AppState::recordingKey()), std::optional<bool>(false));
    }

    void pauseOutsideTheOptionsDoesNothing()
    {
        Fixture f;
        for (const int index : {-1, int(PauseDurations::all().size()), 1000})
            f.menu.pause(index);
        QVERIFY(f.menu.showsPauseSection());
        QVERIFY(!f.pauses.isPaused());
        QVERIFY(f.state.isRecording());
        QCOMPARE(f.events->propertiesOf(u"recording_paused"_qs), QList<QVariantMap>());
    }

    void resumeEndsAPauseButStartsAStoppedRecording_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<bool>("recordingAfter");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("paused") << true << true << true << "user_menu_bar" << QStringList();
        QTest::newRow("stopped") << false << true << true << "user_menu_bar" << QStringList();
        QTest::newRow("stopped, no access") << false << false << false << "" << QStringList{u"recording_control_start"_qs};
        QTest::newRow("paused, no access") << true << false << false << "" << QStringList{u"pause_resume"_qs};
    }
    void resumeEndsAPauseButStartsAStoppedRecording()
    {
        QFETCH(bool, paused);
        QFETCH(bool, permission);
        QFETCH(bool, recordingAfter);
        QFETCH(QString, reason);
        QFETCH(QStringList, notices);
        Fixture f(paused);
        if (paused)
            f.pauses.pause(PauseDuration::minutes15, PauseSource::menuBar);
        f.state.consumePendingRecordingAnalyticsReason();
        f.permission = permission;
        f.menu.resume();
        QCOMPARE(f.state.isRecording(), recordingAfter);
        QCOMPARE(f.notices, notices);
        if (!reason.isEmpty())
            QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>(reason));
        // Only a real pause reports a resume.
        QCOMPARE(f.events->propertiesOf(u"recording_resumed"_qs).size(), paused && permission ? 1 : 0);
    }

    void fixedRowsCloseTheMenuThenActTwoTurnsLater_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("action");
        QTest::newRow("Open Ombrix") << "openOmbrix" << "openMainWindow";
        QTest::newRow("Open Recordings") << "openRecordingsFolder" << "openRecordingsFolder";
        QTest::newRow("Check for Updates") << "checkForUpdates" << "checkForUpdates";
        QTest::newRow("Quit Completely") << "quitOmbrix" << "quit";
    }
    void fixedRowsCloseTheMenuThenActTwoTurnsLater()
    {
        QFETCH(QString, row);
        QFETCH(QString, action);
        Fixture f;
        QMetaObject::invokeMethod(&f.menu, row.toUtf8().constData());
        QCOMPARE(f.log, QStringList{u"dismiss"_qs});
        QCoreApplication::sendPostedEvents(); // one turn
        QCOMPARE(f.log, QStringList{u"dismiss"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(f.log, (QStringList{u"dismiss"_qs, action}), 5000);
    }

    void thePopoverHangsBelowTheIconInsideTheScreen_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1920, 1080);
        QTest::newRow("below, centred") << QRect(900, 0, 24, 24) << QPoint() << QRect(801, 24, 220, 200);
        QTest::newRow("pushed in from the right edge") << QRect(1896, 0, 24, 24) << QPoint() << QRect(1700, 24, 220, 200);
        QTest::newRow("above a bottom tray") << QRect(1000, 1056, 24, 24) << QPoint() << QRect(901, 856, 220, 200);
        QTest::newRow("no icon place: at the pointer") << QRect() << QPoint(500, 300) << QRect(390, 301, 220, 200);
    }
    void thePopoverHangsBelowTheIconInsideTheScreen()
    {
        QFETCH(QRect, icon);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, expected);
        QCOMPARE(StatusBarController::popoverGeometry(icon, pointer, QRect(0, 0, 1920, 1080), QSize(220, 200)), expected);
    }

    void theIconsShowRecordingAndNotRecording()
    {
        QCOMPARE(StatusBarController::iconName(true), u"MenuBarOnIcon"_qs);
        QCOMPARE(StatusBarController::iconName(false), u"MenuBarOffIcon"_qs);
        const QImage on = StatusBarController::menuBarIcon(true).pixmap(QSize(22, 18)).toImage();
        const QImage off = StatusBarController::menuBarIcon(false).pixmap(QSize(22, 18)).toImage();
        QCOMPARE(on.size(), QSize(22, 18));
        QCOMPARE(off.size(), QSize(22, 18));
        // The lit dot in the middle, and the grey gap between the pause bars.
        const QColor onCentre = on.pixelColor(11, 9);
        QVERIFY2(onCentre.red() > 200 && onCentre.green() < 130, qPrintable(onCentre.name()));
        QCOMPARE(off.pixelColor(11, 9).alpha(), 0);
        QVERIFY(StatusBarController::menuBarIcon(true).availableSizes().contains(QSize(44, 36)));
    }

    void theMenuViewShowsEachSectionWithItsNames()
    {
        Fixture f;
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(u"Main/StatusMenuView.qml"_qs),
                                    {{u"menu"_qs, QVariant::fromValue<QObject*>(&f.menu)}}, QSize(220, 240));
        // Every row inside the popover, with the bottom margin to spare.
        auto fits = [&] {
            auto* quit = qml.find(u"quitRow"_qs);
            return quit && quit->mapToScene(QPointF(0, quit->height())).y() <= root->implicitHeight() - 9 + 0.5;
        };
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        const QStringList fixedRows{u"Open Ombrix"_qs, u"Open Recordings"_qs, u"Check for Updates"_qs, u"Quit Completely"_qs};
        QCOMPARE(accessibleNames(qml.window()),
                 QStringList({u"Pause Ombrix"_qs, u"15 Mins"_qs, u"30 Mins"_qs, u"1 Hour"_qs, u"∞"_qs}) + fixedRows);
        qml.grab(); // lays the rows out
        QVERIFY(fits());
        QCOMPARE(root->width(), 220.0);
        QVERIFY2(qAbs(root->implicitHeight() - 200) <= 2, qPrintable(QString::number(root->implicitHeight())));
        QVERIFY(qml.find(u"pauseOption1"_qs));
        qml.hover(qml.find(u"pauseOption1"_qs));
        qml.saveScreenshot(u"menu/recording_light"_qs);

        qml.click(qml.find(u"pauseOption1"_qs));
        QVERIFY(!f.state.isRecording());
        QTRY_COMPARE_WITH_TIMEOUT(accessibleNames(qml.window()),
                                  QStringList({u"Ombrix paused for 30:00"_qs, u"Resume Ombrix"_qs}) + fixedRows, 5000);
        qml.grab();
        QVERIFY(fits());
        qml.hover(qml.find(u"openRecordingsRow"_qs));
        qml.saveScreenshot(u"menu/paused_light"_qs);
        ThemeSingleton::instance().setDark(true);
        qml.saveScreenshot(u"menu/paused_dark"_qs);

        qml.click(qml.find(u"resumeRow"_qs));
        QVERIFY(f.state.isRecording());
        QVERIFY(pressAccessible(qml.window(), u"∞"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(accessibleNames(qml.window()), QStringList({u"Resume Ombrix"_qs}) + fixedRows, 5000);
        qml.saveScreenshot(u"menu/stopped_dark"_qs);
        qml.grab();

        QVERIFY(pressAccessible(qml.window(), u"Quit Completely"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(f.log, (QStringList{u"dismiss"_qs, u"quit"_qs}), 5000);
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(StatusMenuTests)
#include "tst_status_menu.moc"
