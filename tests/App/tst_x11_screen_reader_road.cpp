// What a screen reader hears of the built program, read over AT-SPI from
// outside, and the keyboard's focus rings on the screen. The menu bar's menu
// is named without its mnemonic marker; the goal set-up's wheels say which
// goal they set and announce each change once; a pool chip's tooltip is its
// hint alone, its keys are told in its description; the category editor's
// buttons name their category; the Daily provider list is a set of radio
// buttons, the selected one checked even when it cannot be used now (with
// its reason as the description). The sidebar's chosen tab, the chosen
// segment of a Settings choice and a Settings toggle that is on are read as
// checked, and the check moves with the choice. In the light and the dark
// appearance the focus ring of a timeline card and of "Edit title" is drawn
// whole.

#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

const QString kButton = QStringLiteral("push button");

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }

// The names of the nodes of that role whose name starts with `prefix`.
QStringList namesStartingWith(const QString& tree, const QString& prefix, const QString& role)
{
    QStringList names;
    for (const AccessibleNode& node : AccessibleTree::nodes(tree))
        if (node.role == role && node.name.startsWith(prefix))
            names.append(node.name);
    return names;
}

using AccessibleTree::statesOf;

// Each of the named nodes of that role as one read of the tree says it:
// "name checked" when it is checked, "name" when not, "name missing" when the
// tree has no such node.
QStringList checksOf(const AppSandbox& sandbox, const QStringList& names, const QString& role)
{
    const QString tree = sandbox.accessibleTree();
    QStringList read;
    for (const QString& name : names) {
        const std::optional<QStringList> states = statesOf(tree, name, role);
        read << (!states ? name + QStringLiteral(" missing")
                         : states->contains(QLatin1String("checked")) ? name + QStringLiteral(" checked") : name);
    }
    return read;
}

QImage grab(const QRect& area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Whether a pixel of that colour (within a small tolerance) lies on the
// segment from `from` to `to` (a row or a column of the picture).
bool colourOnSegment(const QImage& picture, QPoint from, QPoint to, QColor colour)
{
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    for (QPoint p = from;; p += step) {
        if (picture.rect().contains(p)) {
            const QColor c = picture.pixelColor(p);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60)
                return true;
        }
        if (p == to)
            return false;
    }
}

// Where the light appearance's focus ring is missing beside a control on the
// screen, along the middle of its left and right edges ("left", "right");
// empty when it is drawn on both. The picture is saved under `shot`.
QString ringMissingBeside(const QRect& control, const QString& shot)
{
    const QImage picture = grab(control.adjusted(-12, -12, 12, 12));
    QDir().mkpath(TestPaths::screenshots());
    picture.save(TestPaths::screenshots("/focus_ring_") + shot + QStringLiteral(".png"));
    const QColor ring(0x1D, 0x5F, 0xD6);
    const int middle = picture.height() / 2;
    QStringList missing;
    if (!colourOnSegment(picture, QPoint(11, middle), QPoint(6, middle), ring))
        missing << QStringLiteral("left");
    if (!colourOnSegment(picture, QPoint(picture.width() - 12, middle), QPoint(picture.width() - 7, middle), ring))
        missing << QStringLiteral("right");
    return missing.isEmpty() ? QString() : QStringLiteral("no ring at the %1 of %2").arg(missing.join(QStringLiteral(" and ")), shot);
}

} // namespace

class ScreenReaderRoadTest : public QObject {
    Q_OBJECT

private slots:
    void namesAScreenReaderHears()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QDateTime start(QDate::currentDate(), QTime(9, 0));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), start.toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        // Three earlier days of cards: the daily prompt asks for today's goals.
        TimelineSeed seed(sandbox.storage());
        for (int back = 1; back <= 3; ++back) {
            const QDate day = start.date().addDays(-back);
            seed.card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 10)), QStringLiteral("Earlier work"), QStringLiteral("Work"));
        }
        DayGoalPlan yesterday;
        yesterday.day = start.date().addDays(-1).toString(Qt::ISODate);
        yesterday.focusTargetMinutes = 60;
        yesterday.distractionLimitMinutes = 30;
        QVERIFY(sandbox.storage().saveDayGoalPlan(yesterday));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The menu bar's one menu, without the "&" that marks its mnemonic.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Ombrix"), QStringLiteral("menu bar"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(QLatin1String("&Ombrix")));

        // The goal set-up: each wheel says which goal it sets.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Set today’s goals"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Today’s goals"), QStringLiteral("dialog")), qPrintable(sandbox.accessibleTree()));
        const QString spin = QStringLiteral("spin button");
        for (const char* wheel : {"Focus goal Hours", "Focus goal Mins", "Distraction limit Hours", "Distraction limit Mins"})
            QVERIFY2(sandbox.waitForAccessible(QLatin1String(wheel), spin), qPrintable(sandbox.accessibleTree()));
        QVERIFY(!statesOf(sandbox.accessibleTree(), QStringLiteral("Hours"), spin));

        // One step of a wheel is announced once.
        QVERIFY(sandbox.tabTo(node(spin, QStringLiteral("Focus goal Hours"))));
        std::unique_ptr<QProcess> reader = sandbox.listenToValueChanges();
        QVERIFY(reader);
        auto stopReader = qScopeGuard([&] {
            reader->kill();
            reader->waitForFinished();
        });
        QByteArray heard;
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Up")));
        BOUNDED_TRY_VERIFY2((heard += reader->readAll()).contains("Focus goal Hours\t2\n"), heard.constData(), 20000);
        // Whatever else would come of it comes well within this.
        QTest::qWait(2000);
        heard += reader->readAll();
        QCOMPARE(heard.count("Focus goal Hours\t"), 1);
        QVERIFY2(!heard.contains("Mins\t"), heard.constData());

        // A pool chip: under the pointer its tooltip is the hint alone; its
        // keys are in what a screen reader reads besides its name.
        const QString hint = QStringLiteral("Drag into a goal panel, or click to cycle between Focus, Distraction, and untracked");
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Personal"))));
        const QString description = sandbox.accessibleDetails(QStringLiteral("Personal"), kButton, true)
                                        .value(QStringLiteral("description")).toString();
        QCOMPARE(description, hint + QStringLiteral(". Press F to add it to Focus, or D to add it to Distraction."));
        const QRect chip = sandbox.topmostAccessibleExtents(QStringLiteral("Personal"), kButton);
        QVERIFY(chip.isValid());
        QVERIFY(AppSandbox::moveTo(chip.center()));
        BOUNDED_TRY_VERIFY2(sandbox.accessibleTree().contains(u'\t' + hint + u'\t'), qPrintable(sandbox.accessibleTree()), 20000);
        QVERIFY(!sandbox.accessibleTree().contains(QLatin1String("Press F")));
        QVERIFY(AppSandbox::moveTo(chip.center() + QPoint(0, 300)));
        QVERIFY(sandbox.pressTopmostAccessible(QStringLiteral("Confirm"), kButton));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Today’s goals")), 20000);

        // The category editor's buttons name their category.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Edit categories"), kButton, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessiblePrefix(QStringLiteral("Edit category "), kButton), qPrintable(sandbox.accessibleTree()));
        const QString tree = sandbox.accessibleTree();
        const QStringList edits = namesStartingWith(tree, QStringLiteral("Edit category"), kButton);
        QVERIFY2(edits.contains(QStringLiteral("Edit category Work")) && !edits.contains(QStringLiteral("Edit category")),
                 qPrintable(tree));
        for (const QString& edit : edits)
            QVERIFY2(statesOf(tree, QStringLiteral("Delete category") + edit.mid(13), kButton), qPrintable(edit + u'\n' + tree));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Gemini chosen for Daily and no key for it: its row stays the selection
    // (checked) and cannot be used (disabled), and says why.
    void dailyProvidersAreRadioButtons()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // Daily unlocked over a day of analysed work.
        const QDateTime yesterday(QDate(2026, 3, 9), QTime(9, 0));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), QDateTime(QDate(2026, 3, 10), QTime(10, 11)).toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("isDailyUnlocked"), true},
                               {QStringLiteral("dailyRecapProvider_v1"), QStringLiteral("gemini")}});
        TimelineSeed seed(sandbox.storage());
        for (int i = 0; i < 20; ++i)
            seed.card(yesterday.addSecs(i * 900), yesterday.addSecs((i + 1) * 900), QStringLiteral("Wrote the plan"), QStringLiteral("Work"));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Daily"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Choose daily recap provider"), kButton, 30000),
                 qPrintable(sandbox.accessibleTree()));
        const QString radio = QStringLiteral("radio button");
        const QString reason = QStringLiteral("Add a Gemini API key before using this provider");
        // Once the availability is known. One read of the whole tree can come
        // back short of a node's states on a busy machine (a call that times
        // out): the tree is read until it says what the row is.
        BOUNDED_TRY_COMPARE(sandbox.accessibleDetails(QStringLiteral("Gemini"), radio).value(QStringLiteral("description")).toString(),
                            reason, 30000);
        QString tree;
        const auto geminiRead = [&] {
            tree = sandbox.accessibleTree();
            const std::optional<QStringList> gemini = statesOf(tree, QStringLiteral("Gemini"), radio);
            return gemini && gemini->contains(QLatin1String("checked")) && !gemini->contains(QLatin1String("enabled"));
        };
        BOUNDED_TRY_VERIFY2(geminiRead(), qPrintable(tree), 20000);
        const std::optional<QStringList> none = statesOf(tree, QStringLiteral("No provider"), radio);
        QVERIFY2(none && !none->contains(QLatin1String("checked")) && none->contains(QLatin1String("enabled")), qPrintable(tree));

        // Choosing another moves the check.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("No provider"), radio));
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("dailyRecapProvider_v1")).toString(), QStringLiteral("none"), 20000);
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Choose daily recap provider"), kButton, 30000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(statesOf(sandbox.accessibleTree(), QStringLiteral("No provider"), radio)
                               .value_or(QStringList()).contains(QLatin1String("checked")), 20000);
        QVERIFY(!statesOf(sandbox.accessibleTree(), QStringLiteral("Gemini"), radio).value_or(QStringList()).contains(QLatin1String("checked")));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The sidebar's chosen tab is read checked, and only it; so are the
    // chosen appearance in Settings › Other and its toggles that are on.
    // Each check moves with the choice.
    void theChosenTabAndSettingsReadChecked()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("gitHubStarPromptDone"), true}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        const QStringList tabs{QStringLiteral("Timeline"), QStringLiteral("Chat"), QStringLiteral("Settings")};
        // One read of the whole tree can come back short of a node's states
        // on a busy machine: the tree is read until it says what is chosen.
        BOUNDED_TRY_COMPARE(checksOf(sandbox, tabs, kButton),
                            (QStringList{QStringLiteral("Timeline checked"), QStringLiteral("Chat"), QStringLiteral("Settings")}),
                            20000);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings"), kButton));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Settings"), QStringLiteral("heading"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(checksOf(sandbox, tabs, kButton),
                            (QStringList{QStringLiteral("Timeline"), QStringLiteral("Chat"), QStringLiteral("Settings checked")}),
                            20000);

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Other"), kButton));
        const QStringList appearances{QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};
        BOUNDED_TRY_COMPARE(checksOf(sandbox, appearances, kButton),
                            (QStringList{QStringLiteral("System checked"), QStringLiteral("Light"), QStringLiteral("Dark")}),
                            30000);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Light"), kButton));
        BOUNDED_TRY_COMPARE(checksOf(sandbox, appearances, kButton),
                            (QStringList{QStringLiteral("System"), QStringLiteral("Light checked"), QStringLiteral("Dark")}),
                            20000);

        const QString checkBox = QStringLiteral("check box");
        const QStringList popups{QStringLiteral("Show daily goal popups")};
        BOUNDED_TRY_COMPARE(checksOf(sandbox, popups, checkBox), (QStringList{QStringLiteral("Show daily goal popups checked")}),
                            20000);
        QVERIFY(sandbox.pressAccessible(popups.first(), checkBox));
        BOUNDED_TRY_COMPARE(checksOf(sandbox, popups, checkBox), popups, 20000);

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The keyboard handed on after a key shows its ring, as after Tab: the
    // opener of the provider set-up wizard, clicked, once Escape has closed
    // the wizard.
    void escapeRingsTheWizardsOpener()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(portal.start());
        portal.settings().colorScheme = 2;
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("gitHubStarPromptDone"), true}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Settings"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Providers"), {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Connection health"), QStringLiteral("heading"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        // Tab scrolls the opener into view and goes past it: the click gives
        // it the keyboard.
        const QString name = QStringLiteral("Edit configuration Gemini");
        QVERIFY(sandbox.tabTo(node(kButton, name)));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        const QRect opener = sandbox.settledExtents(name, kButton, 30000);
        QVERIFY2(opener.isValid(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(opener.center()));
        BOUNDED_TRY_VERIFY2(sandbox.focusPath({}, 2000).contains(node(QStringLiteral("dialog"), QStringLiteral("Gemini"))),
                            qPrintable(sandbox.focusPath({}, 2000).join(u'\n')), 20000);

        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), node(kButton, name), 20000);
        QTest::qWait(300);
        const QString missing = ringMissingBeside(opener, QStringLiteral("wizard_opener"));
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The same for the first run's screen step: the set-up's last button,
    // clicked on the step before (it keeps the keyboard, without its ring, as
    // "Complete setup"), pressed with Space, the screen step's Next takes the
    // keyboard with its ring.
    void aKeyRingsTheScreenStepsNext()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        LocalModelStandIn local;
        sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                               {QStringLiteral("onboardingStep"), 4},
                               {QStringLiteral("onboardingStarted"), true},
                               {QStringLiteral("onboardingSelectedProviderID"), QStringLiteral("local")},
                               {QStringLiteral("llmLocalBaseURL"), local.baseUrl()},
                               {QStringLiteral("llmLocalModelId"), QStringLiteral("qwen3-vl:4b")}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        for (const char* heading : {"Choose your local AI engine", "Install Qwen3-VL 4B", "Test Connection"}) {
            QVERIFY2(sandbox.pressAccessible(QStringLiteral("Next"), kButton, 120000), qPrintable(sandbox.accessibleTree()));
            QVERIFY2(sandbox.waitForAccessible(QLatin1String(heading), QStringLiteral("heading")), qPrintable(sandbox.accessibleTree()));
        }
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Test Local API"), kButton), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test successful."), {}, 60000), qPrintable(sandbox.accessibleTree()));
        const QRect wizardNext = sandbox.settledExtents(QStringLiteral("Next"), kButton);
        QVERIFY(wizardNext.isValid());
        QVERIFY(AppSandbox::clickAt(wizardNext.center()));
        // (Away from the screen step's Next, which grows under the pointer.)
        QVERIFY(AppSandbox::moveTo(wizardNext.center() - QPoint(0, 300)));
        const QString complete = node(kButton, QStringLiteral("Complete setup"));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), complete, 20000);

        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        const QString next = node(kButton, QStringLiteral("Next"));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), next, 30000);
        QCOMPARE(sandbox.settings().value(QStringLiteral("onboardingStep")).toInteger(), qint64(5));
        const QRect button = sandbox.settledExtents(QStringLiteral("Next"), kButton);
        QVERIFY(button.isValid());
        QTest::qWait(300);
        const QString missing = ringMissingBeside(button, QStringLiteral("screen_step_next"));
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void focusRingsAreDrawnWhole_data()
    {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<QColor>("ring");
        QTest::newRow("light") << 2u << QColor(0x1D, 0x5F, 0xD6);
        QTest::newRow("dark") << 1u << QColor(0x8D, 0xB8, 0xFF);
    }

    // The ring of a card reached with Tab, along the card's trailing edge,
    // and of "Edit title" in its inspector, over the button's top.
    void focusRingsAreDrawnWhole()
    {
        QFETCH(uint, scheme);
        QFETCH(QColor, ring);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(portal.start());
        portal.settings().colorScheme = scheme;
        const QDateTime now(QDate::currentDate(), QTime(14, 0));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), now.toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        const QDateTime start = now.addSecs(-3600);
        const QList<qint64> captures = sandbox.seedCaptures(start, 31, 10);
        TimelineSeed(sandbox.storage())
            .cardOverCaptures(captures, start, start.addSecs(1800), QStringLiteral("Drafting the plan"), QStringLiteral("Work"));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString tag = QLatin1String(QTest::currentDataTag());
        QDir().mkpath(TestPaths::screenshots());

        const QString card = node(kButton, QStringLiteral("Drafting the plan"));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Drafting the plan"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Ombrix is starting")), 30000);
        QVERIFY(sandbox.tabTo(card));
        const QRect cardArea = sandbox.settledExtents(QStringLiteral("Drafting the plan"), kButton);
        QVERIFY(cardArea.isValid());
        QTest::qWait(300);
        const QImage cardPicture = grab(cardArea.adjusted(-12, -12, 12, 12));
        cardPicture.save(TestPaths::screenshots("/focus_ring_card_") + tag + QStringLiteral(".png"));
        // In the picture the card spans 12 … width − 13; the ring lies just
        // outside it, on each side, along the middle.
        const int middle = cardPicture.height() / 2;
        const int right = cardPicture.width() - 13;
        QVERIFY2(colourOnSegment(cardPicture, QPoint(right + 1, middle), QPoint(right + 6, middle), ring), "no ring at the card's right");
        QVERIFY2(colourOnSegment(cardPicture, QPoint(11, middle), QPoint(6, middle), ring), "no ring at the card's left");

        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        const QString editTitle = node(kButton, QStringLiteral("Edit title"));
        QCOMPARE(sandbox.focusedAccessible(card), editTitle);
        const QRect button = sandbox.settledExtents(QStringLiteral("Edit title"), kButton);
        QVERIFY(button.isValid());
        QTest::qWait(300);
        const QImage buttonPicture = grab(button.adjusted(-12, -12, 12, 12));
        buttonPicture.save(TestPaths::screenshots("/focus_ring_edit_title_") + tag + QStringLiteral(".png"));
        const int centre = buttonPicture.width() / 2;
        QVERIFY2(colourOnSegment(buttonPicture, QPoint(centre, 11), QPoint(centre, 6), ring), "no ring over the button");
        const int bottom = buttonPicture.height() - 13;
        QVERIFY2(colourOnSegment(buttonPicture, QPoint(centre, bottom + 1), QPoint(centre, bottom + 6), ring), "no ring under the button");

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ScreenReaderRoadTest)
#include "tst_x11_screen_reader_road.moc"
