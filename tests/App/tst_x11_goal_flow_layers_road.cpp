// The day-goal flow among the window's layers, in the built program, in the
// light and the dark appearance: the floating prompt cards (the star prompt
// and a survey) stand over the flow and take the pointer there, while Tab
// stays inside the flow, where a control the star card hides (the
// distraction limit's minutes wheel) stays a Tab stop; the page behind the
// flow is frosted as the window shows it, light in the light appearance; the
// flow lies over the whole main view, the notice in its corner included,
// which neither a click nor Tab reaches until the flow is answered.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/OmbrixStandIn.h"
#include "helpers/PromptRoadSeed.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

const QString kButton = QStringLiteral("push button");
const QString kFlow = QStringLiteral("Today’s goals");
const QString kToast = QStringLiteral("No AI provider connected");

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }

void saveWindow(const AppSandbox& sandbox, const QString& name)
{
    sandbox.saveWindowPicture(u"goal_flow_layers_"_qs + name);
}

QJsonObject appearance(bool dark)
{
    return dark ? QJsonObject{{u"ombrixAppearance"_qs, u"dark"_qs}} : QJsonObject{};
}

// The states of the node of that name, role aside; none when there is none.
std::optional<QStringList> statesOf(const AppSandbox& sandbox, const QString& name)
{
    return AccessibleTree::statesOf(sandbox.accessibleTree(), name);
}

// Drawn where a person sees it, and not behind what covers the window.
bool isDrawnAndShowing(const AppSandbox& sandbox, const QString& name)
{
    const QStringList states = statesOf(sandbox, name).value_or(QStringList());
    return states.contains(u"visible"_qs) && states.contains(u"showing"_qs);
}

bool launchHasPlayed(const AppSandbox& sandbox)
{
    return !sandbox.accessibleTree().contains(u"Ombrix is starting"_qs);
}

// Today's goal flow opened from the day panel's goal header.
bool openGoalFlow(const AppSandbox& sandbox)
{
    const QString tree = sandbox.accessibleTree();
    const QString opener = tree.contains(node(kButton, u"Set goals"_qs)) ? u"Set goals"_qs : u"Edit goals"_qs;
    return sandbox.pressAccessible(opener, kButton) && sandbox.waitForAccessible(kFlow, u"dialog"_qs);
}

// Once the launched program shows `card` and its launch has played, the goal
// flow opened under the card, which still stands drawn over it.
void openGoalFlowUnder(const AppSandbox& sandbox, const QString& card)
{
    QVERIFY2(sandbox.waitForAccessible(card, {}, 90000), qPrintable(sandbox.accessibleTree()));
    BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);
    QVERIFY2(openGoalFlow(sandbox), qPrintable(sandbox.accessibleTree()));
    BOUNDED_TRY_VERIFY2(isDrawnAndShowing(sandbox, card), qPrintable(sandbox.accessibleTree()), 20000);
}

// Walks Tab `presses` times: every control it reaches lies in the goal flow
// and none is named in `never`.
QString tabStaysInTheFlow(const AppSandbox& sandbox, const QStringList& never, int presses)
{
    QString focused = sandbox.focusedAccessible({}, 2000);
    for (int press = 0; press < presses; ++press) {
        if (!AppSandbox::pressKey(u"Tab"_qs))
            return u"Tab was not pressed"_qs;
        focused = sandbox.focusedAccessible(focused, 5000);
        if (never.contains(focused.section(u'\t', 1)))
            return u"Tab reached "_qs + focused;
        if (!sandbox.focusPath().contains(node(u"dialog"_qs, kFlow)))
            return u"Tab left the goal flow for "_qs + focused;
    }
    return {};
}

// The spin boxes of the flow whose names start with `prefix`, with their
// places on the screen.
QList<std::pair<QString, QRect>> spinBoxes(const AppSandbox& sandbox, const QString& prefix)
{
    QList<std::pair<QString, QRect>> found;
    for (const AccessibleNode& node : AccessibleTree::nodes(sandbox.accessibleTree()))
        if (node.role == u"spin button"_qs && node.name.startsWith(prefix))
            found.append({node.name, sandbox.settledExtents(node.name, node.role)});
    return found;
}

// The area of a rectangle that lies inside `over`, as a part of its own.
double coveredPart(const QRect& item, const QRect& over)
{
    const QRect both = item.intersected(over);
    return item.isEmpty() ? 0 : double(both.width()) * both.height() / (double(item.width()) * item.height());
}

void addAppearanceRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void addCardRows()
{
    QTest::addColumn<bool>("survey");
    QTest::addColumn<bool>("dark");
    QTest::newRow("star light") << false << false;
    QTest::newRow("star dark") << false << true;
    QTest::newRow("survey light") << true << false;
    QTest::newRow("survey dark") << true << true;
}

} // namespace

class GoalFlowLayersRoadTest : public QObject {
    Q_OBJECT

private slots:
    // A card that shows as the goal flow opens stays over it: drawn, read by
    // a screen reader, and closed by a click on it, which leaves the flow
    // open; Tab never leaves the flow for the card.
    void cardsStandOverTheGoalFlow_data() { addCardRows(); }
    void cardsStandOverTheGoalFlow()
    {
        QFETCH(bool, survey);
        QFETCH(bool, dark);
        OmbrixStandIn service;
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        if (survey)
            seedSurvey(sandbox, service, appearance(dark));
        else
            seedStarPrompt(sandbox, appearance(dark));
        const QString card = survey ? u"Ombrix survey"_qs : u"Star Ombrix on GitHub"_qs;
        const QStringList cardButtons = survey ? QStringList{u"Close survey"_qs, u"1 out of 5"_qs}
                                               : QStringList{u"Give a star on GitHub"_qs, u"Later"_qs};
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        openGoalFlowUnder(sandbox, card);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(500);
        saveWindow(sandbox, (survey ? u"survey_"_qs : u"star_"_qs) + (dark ? u"dark"_qs : u"light"_qs));
        // The page behind the flow is frosted as the window shows it: its
        // sidebar stays light in the light appearance (taken alone, the page
        // over its opaque dividers turned dark grey, the sidebar near black).
        const QRect window = sandbox.accessibleExtents(u"Ombrix"_qs, u"frame"_qs);
        const QRect sidebar(window.x() + 10, window.y() + 150, 60, 400);
        const int lightness = AppSandbox::meanLightness(sidebar);
        QVERIFY2(dark ? lightness < 110 : lightness > 150, qPrintable(QString::number(lightness)));
        const QString missing = tabStaysInTheFlow(sandbox, cardButtons, 14);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        // The card takes the pointer over the flow.
        const QRect close = sandbox.settledExtents(cardButtons.at(survey ? 0 : 1), kButton);
        QVERIFY(close.isValid());
        QVERIFY(AppSandbox::clickAt(close.center()));
        BOUNDED_TRY_VERIFY(!isDrawnAndShowing(sandbox, card), 20000);
        QVERIFY(isDrawnAndShowing(sandbox, kFlow));
        QVERIFY(sandbox.focusPath().contains(node(u"dialog"_qs, kFlow)));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The star card over the goal flow hides the distraction limit's minutes
    // wheel, and Tab cannot reach the card from the flow: the wheel stays a
    // Tab stop, the keyboard's only way to the distraction minutes, and
    // takes the arrow keys there while the card shows.
    void aWheelUnderTheStarCardStaysATabStop_data() { addAppearanceRows(); }
    void aWheelUnderTheStarCardStaysATabStop()
    {
        QFETCH(bool, dark);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedStarPrompt(sandbox, appearance(dark));
        const QString card = u"Star Ombrix on GitHub"_qs;
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        openGoalFlowUnder(sandbox, card);
        if (QTest::currentTestFailed())
            return;

        // The wheels the card hides (more than half of each).
        const QRect over = sandbox.settledExtents(card, u"alert"_qs);
        QVERIFY(over.isValid());
        QStringList hidden;
        for (const auto& [name, place] : spinBoxes(sandbox, u"Distraction limit"_qs))
            if (coveredPart(place, over) > 0.5)
                hidden.append(name);
        QVERIFY2(!hidden.isEmpty(), qPrintable(sandbox.accessibleTree()));
        saveWindow(sandbox, u"wheel_under_star_"_qs + (dark ? u"dark"_qs : u"light"_qs));

        // Tab reaches each of them, without leaving the flow for the card.
        QString focused = sandbox.focusedAccessible({}, 5000);
        QStringList reached;
        for (int press = 0; press < 40 && !hidden.isEmpty(); ++press) {
            QVERIFY(AppSandbox::pressKey(u"Tab"_qs));
            const QStringList path = sandbox.focusPath(focused, 5000);
            QVERIFY(!path.isEmpty());
            focused = path.first();
            reached.append(focused.section(u'\t', 1));
            QVERIFY2(path.contains(node(u"dialog"_qs, kFlow)), qPrintable(reached.join(u" → "_qs)));
            if (focused.startsWith(u"spin button\t"_qs))
                hidden.removeAll(focused.section(u'\t', 1));
        }
        QVERIFY2(hidden.isEmpty(), qPrintable(u"Tab never reached "_qs + hidden.join(u", "_qs) + u": "_qs
                                              + reached.join(u" → "_qs)));

        // The wheel it stopped on takes the arrow keys.
        const QString wheel = focused.section(u'\t', 1);
        const double before = sandbox.accessibleDetails(wheel, u"spin button"_qs).value(u"value"_qs).toDouble();
        QVERIFY(AppSandbox::pressKey(u"Up"_qs));
        BOUNDED_TRY_VERIFY(sandbox.accessibleDetails(wheel, u"spin button"_qs).value(u"value"_qs).toDouble() != before,
                           20000);
        QVERIFY(isDrawnAndShowing(sandbox, card));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The failure notice under the goal flow: not read by a screen reader, not
    // reached by Tab nor by a click on its close button; once the flow is
    // answered it is there over the page, and its close button closes it.
    void noticesLieUnderTheGoalFlow_data() { addAppearanceRows(); }
    void noticesLieUnderTheGoalFlow()
    {
        QFETCH(bool, dark);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QJsonObject settings = appearance(dark);
        settings.insert(u"didOnboard"_qs, true);
        settings.insert(u"isRecording"_qs, false);
        sandbox.writeSettings(settings);
        // Three earlier days of cards: the goal question comes at launch. The
        // journal's day begins at 4 AM: after midnight it is still yesterday's.
        TimelineSeed seed(sandbox.storage());
        const QDate today = QDateTime::currentDateTime().addSecs(-4 * 3600).date();
        for (int back = 1; back <= 3; ++back) {
            const QDate day = today.addDays(-back);
            seed.card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 0)), u"Earlier work"_qs, u"Work"_qs);
        }
        // A batch an hour ago, which fails: no provider is connected.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(sandbox.seedCaptures(QDateTime::fromSecsSinceEpoch(now - 3600 - now % 60), 91, 10).size(), 91);
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kFlow, u"dialog"_qs, 90000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY2(statesOf(sandbox, kToast).has_value(), qPrintable(sandbox.accessibleTree()), 120000);
        BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);
        QTest::qWait(500);
        saveWindow(sandbox, dark ? u"notice_dark"_qs : u"notice_light"_qs);
        QVERIFY2(!isDrawnAndShowing(sandbox, kToast), qPrintable(sandbox.accessibleTree()));
        const QString missing = tabStaysInTheFlow(sandbox, {u"Close"_qs, u"Open Provider Settings"_qs}, 14);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QRect close = sandbox.hiddenAccessibleExtents(u"Close"_qs, kButton);
        QVERIFY(close.isValid());
        QVERIFY(AppSandbox::clickAt(close.center()));
        QTest::qWait(1000);
        QVERIFY2(statesOf(sandbox, kToast).has_value(), "a click reached the notice under the goal flow");

        // Answered, the flow goes and the notice is there over the page.
        QVERIFY(sandbox.pressAccessible(u"Skip today"_qs, kButton));
        BOUNDED_TRY_VERIFY(!statesOf(sandbox, kFlow).has_value(), 20000);
        BOUNDED_TRY_VERIFY(isDrawnAndShowing(sandbox, kToast), 20000);
        const QRect shown = sandbox.settledExtents(u"Close"_qs, kButton);
        QVERIFY(shown.isValid());
        QVERIFY(AppSandbox::clickAt(shown.center()));
        BOUNDED_TRY_VERIFY(!statesOf(sandbox, kToast).has_value() || !isDrawnAndShowing(sandbox, kToast), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(GoalFlowLayersRoadTest)
#include "tst_x11_goal_flow_layers_road.moc"
