// The notices in the main window's corner and the keyboard, in the built
// program, from outside (keys on the X display, the window's tree over
// AT-SPI): the notice "No AI provider connected" (a batch that failed with no
// provider connected) hands the keyboard on when one of its buttons makes it
// go, to the Providers tab of the Settings page its "Open Provider Settings"
// opens, or to the page's first control after "Close"; and while the star
// prompt's card stands over it in the same corner, Tab passes its buttons by,
// until the card has gone. Over the inspector's feedback form the notice
// hides the form's lower controls from Tab, whose round in the form goes on
// to the notice's buttons instead, until the notice is closed.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/PromptRoadSeed.h"
#include "helpers/TimelineSeed.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString kButton = QStringLiteral("push button");
const QString kToast = QStringLiteral("No AI provider connected");
const QString kStarCard = QStringLiteral("Star Ombrix on GitHub");

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }
QString button(const QString& name) { return node(kButton, name); }

// An onboarded person who is not recording, with a card yesterday and no
// provider connected, and captures from an hour ago: their batch fails, and
// the notice shows. The day-goal question is kept away; the star prompt
// comes up as well with `starPrompt` (a fake `gh` signed in), and is done
// otherwise.
void seedFailingBatch(AppSandbox& sandbox, bool starPrompt)
{
    QJsonObject settings{{u"showDailyGoalPopups"_qs, false}};
    if (starPrompt) {
        seedStarPrompt(sandbox, settings);
    } else {
        settings.insert(u"gitHubStarPromptDone"_qs, true);
        seedOnboardedTimeline(sandbox, QDateTime::currentDateTime().addDays(-1), {u"Planned the week"_qs}, settings);
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    sandbox.seedCaptures(QDateTime::fromSecsSinceEpoch(now - 3600 - now % 60), 91, 10);
    sandbox.closeStorage();
}

bool launchHasPlayed(const AppSandbox& sandbox)
{
    return !sandbox.accessibleTree().contains(u"Ombrix is starting"_qs);
}

// Whether the keyboard is on one of the notice's controls (or the notice).
bool isOnTheNotice(const QStringList& focusPath)
{
    return focusPath.contains(node(u"alert"_qs, kToast));
}

// Walks Tab once round the window, from the control that has the keyboard
// back to it (at most `limit` presses): the controls it reached, in order,
// each with the nodes it lies in. Empty when Tab stopped going on.
QList<QStringList> tabRound(const AppSandbox& sandbox, int limit)
{
    QList<QStringList> reached;
    const QString start = sandbox.focusedAccessible({}, 5000);
    QString focused = start;
    for (int press = 0; press < limit; ++press) {
        if (!AppSandbox::pressKey(u"Tab"_qs))
            return {};
        const QStringList path = sandbox.focusPath(focused, 5000);
        if (path.isEmpty())
            return {};
        focused = path.first();
        reached.append(path);
        if (focused == start)
            return reached;
    }
    return {};
}

// The area of a rectangle that lies inside `over`, as a part of its own.
double coveredPart(const QRect& item, const QRect& over)
{
    const QRect both = item.intersected(over);
    return item.isEmpty() ? 0 : double(both.width()) * both.height() / (double(item.width()) * item.height());
}

// The buttons and check boxes of the form of that name (a dialog) that
// more than half lie under `over`, as "role\tname".
QStringList formControlsUnder(const AppSandbox& sandbox, const QString& form, const QRect& over)
{
    QStringList under;
    int formDepth = -1;
    for (const AccessibleNode& found : AccessibleTree::nodes(sandbox.accessibleTree())) {
        if (found.role == u"dialog"_qs && found.name == form) {
            formDepth = found.depth;
            continue;
        }
        if (formDepth < 0)
            continue;
        if (found.depth <= formDepth)
            break;
        if ((found.role == kButton || found.role == u"check box"_qs)
            && coveredPart(sandbox.settledExtents(found.name, found.role), over) > 0.5)
            under.append(node(found.role, found.name));
    }
    return under;
}

QString describe(const QList<QStringList>& round)
{
    QStringList names;
    for (const QStringList& path : round)
        names.append(path.first().section(u'\t', 1) + (isOnTheNotice(path) ? u" (on the notice)"_qs : QString()));
    return names.join(u" → "_qs);
}

} // namespace

class NoticeKeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    // A notice button that goes with the notice hands the keyboard on, from
    // a key as from a click (which gives the button the keyboard first):
    // "Open Provider Settings" to the Providers tab of the Settings page it
    // opened, where Tab goes on to the next tab; "Close" to the page's first
    // control.
    void noticeButtonsHandTheKeyboardOn_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("within");
        QTest::addColumn<QString>("afterTab");
        const QString providers = button(u"Providers"_qs);
        const QString settings = node(u"panel"_qs, u"Settings"_qs);
        const QString nextTab = button(u"MCP / CLI"_qs);
        const QString first = button(u"Previous"_qs);
        const QString second = button(u"Calendar"_qs);
        QTest::newRow("Open Provider Settings, Space")
            << u"Open Provider Settings"_qs << u"space"_qs << providers << settings << nextTab;
        QTest::newRow("Open Provider Settings, a click")
            << u"Open Provider Settings"_qs << QString() << providers << settings << nextTab;
        QTest::newRow("Close, Return") << u"Close"_qs << u"Return"_qs << first << QString() << second;
        QTest::newRow("Close, a click") << u"Close"_qs << QString() << first << QString() << second;
    }
    void noticeButtonsHandTheKeyboardOn()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(QString, within);
        QFETCH(QString, afterTab);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedFailingBatch(sandbox, false);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kToast, u"alert"_qs, 120000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);

        if (key.isEmpty()) {
            const QRect place = sandbox.settledExtents(pressed, kButton);
            QVERIFY2(place.isValid(), qPrintable(sandbox.accessibleTree()));
            QVERIFY(AppSandbox::clickAt(place.center()));
        } else {
            QVERIFY(sandbox.tabTo(button(pressed), 60));
            QVERIFY(isOnTheNotice(sandbox.focusPath()));
            QVERIFY(AppSandbox::pressKey(key));
        }
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kToast), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), expected, 20000);
        if (!within.isEmpty()) {
            const QStringList path = sandbox.focusPath();
            QVERIFY2(path.contains(within), qPrintable(path.join(u" < "_qs)));
        }
        QVERIFY(AppSandbox::pressKey(u"Tab"_qs));
        QCOMPARE(sandbox.focusedAccessible(expected, 10000), afterTab);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The notice stands over the inspector's feedback form, hiding some of
    // its controls (its Submit, check box, close button): Tab round the form
    // never stops on one it hides, and goes on from the form's controls to
    // the notice's; once the notice is closed they are Tab stops again.
    void aFormControlUnderTheNoticeIsNoTabStop()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // The program's clock at 14:00 today: a card from 12:00, captures
        // from 13:00 whose batch fails (no provider is connected).
        const QDateTime clock(QDate::currentDate(), QTime(14, 0));
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, clock.toString(Qt::ISODate));
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"showDailyGoalPopups"_qs, false},
                               {u"gitHubStarPromptDone"_qs, true}});
        const QDateTime cardStart = clock.addSecs(-7200);
        const QList<qint64> captures = sandbox.seedCaptures(cardStart, 31, 10);
        TimelineSeed(sandbox.storage()).cardOverCaptures(captures, cardStart, cardStart.addSecs(300), u"Drafting the plan"_qs, u"Work"_qs);
        sandbox.seedCaptures(clock.addSecs(-3600), 91, 10);
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kToast, u"alert"_qs, 120000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);

        // The card's inspector, and its feedback form from a thumb.
        QVERIFY2(sandbox.pressAccessible(u"Drafting the plan"_qs, kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(u"Thumbs down"_qs, kButton), qPrintable(sandbox.accessibleTree()));
        const QString form = node(u"dialog"_qs, u"Timeline feedback form"_qs);
        const QString note = node(u"text"_qs, u"Feedback message"_qs);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), note, 20000);
        const QRect notice = sandbox.settledExtents(kToast, u"alert"_qs);
        QVERIFY(notice.isValid());
        sandbox.saveWindowPicture(u"notice_keyboard_over_feedback_form"_qs);
        const QStringList hidden = formControlsUnder(sandbox, u"Timeline feedback form"_qs, notice);
        QVERIFY2(!hidden.isEmpty(), qPrintable(sandbox.accessibleTree()));

        // Tab round the form and the notice over it: nothing of the form
        // that the notice hides.
        QList<QStringList> round = tabRound(sandbox, 20);
        QVERIFY2(round.size() >= 2, "Tab did not come round");
        bool reachedTheNotice = false;
        for (const QStringList& path : std::as_const(round)) {
            reachedTheNotice = reachedTheNotice || isOnTheNotice(path);
            if (!path.contains(form))
                continue;
            const QRect place = sandbox.settledExtents(path.first().section(u'\t', 1), path.first().section(u'\t', 0, 0));
            QVERIFY2(coveredPart(place, notice) <= 0.5, qPrintable(path.first() + u": "_qs + describe(round)));
        }
        QVERIFY2(reachedTheNotice, qPrintable(describe(round)));
        QVERIFY(isOnTheNotice(round.at(round.size() - 2)));

        // Closed, the notice leaves them to Tab again, close button included.
        QVERIFY(sandbox.pressAccessible(u"Close"_qs, kButton));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kToast), 20000);
        for (const QString& control : hidden) {
            QVERIFY2(sandbox.tabTo(control, 20), qPrintable(control));
            QVERIFY(sandbox.focusPath().contains(form));
        }

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The star prompt's card stands over the notice in the corner: Tab,
    // round the whole window and back, never stops on the notice's buttons,
    // which nobody sees; once the card has gone ("Later"), they are Tab
    // stops again, after the page's last control.
    void aNoticeUnderTheStarCardIsNoTabStop()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedFailingBatch(sandbox, true);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kStarCard, u"alert"_qs, 90000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(kToast, u"alert"_qs, 120000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);
        // The card hides the notice's close button and most of its action.
        const QRect card = sandbox.settledExtents(kStarCard, u"alert"_qs);
        const QRect close = sandbox.settledExtents(u"Close"_qs, kButton);
        const QRect action = sandbox.settledExtents(u"Open Provider Settings"_qs, kButton);
        QVERIFY(card.contains(close));
        QVERIFY2(card.intersected(action).width() * 2 > action.width(), qPrintable(sandbox.accessibleTree()));

        // Once round the window from the card's first control: from the
        // page's last control Tab goes straight back to it.
        QVERIFY(sandbox.tabTo(button(u"Give a star on GitHub"_qs), 60));
        QList<QStringList> round = tabRound(sandbox, 80);
        QVERIFY2(round.size() >= 2, "Tab did not come round");
        for (const QStringList& path : std::as_const(round))
            QVERIFY2(!isOnTheNotice(path), qPrintable(describe(round)));

        QVERIFY(sandbox.pressAccessible(u"Later"_qs, kButton));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kStarCard), 20000);
        QVERIFY(sandbox.tabTo(button(u"Edit distraction categories"_qs), 60));
        round = tabRound(sandbox, 80);
        QVERIFY2(round.size() >= 2, "Tab did not come round");
        QCOMPARE(round.at(0).first(), button(u"Close"_qs));
        QVERIFY(isOnTheNotice(round.at(0)));
        QCOMPARE(round.at(1).first(), button(u"Open Provider Settings"_qs));
        QVERIFY(isOnTheNotice(round.at(1)));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(NoticeKeyboardRoadTest)
#include "tst_x11_notice_keyboard_road.moc"
