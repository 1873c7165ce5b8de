// The Weekly tab's page in the whole program: the readiness gate with 119 and
// 120 analysed batches, the entry week chosen among three seeded weeks, the
// title and the arrows, and the banner of a thin week. From the keyboard, in
// the light and the dark appearance, with and without the star prompt over
// it: the page takes the keyboard on its first control and Tab reaches all of
// its controls, then the card's, then the sidebar's; "Next week" only while
// there is a newer week to go to.

#include "Core/Weekly/WeeklyDateRange.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

QDateTime at(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }

// Wednesday 28 October 2026, 14:00: the week of Monday 26 October is the current one.
const QDateTime kNow = at(10, 28, 14);

void prepare(AppSandbox& sandbox, QJsonObject settings = {})
{
    sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, kNow.toString(Qt::ISODate));
    settings.insert(u"didOnboard"_qs, true);
    settings.insert(u"isRecording"_qs, false);
    // Today's goal question answered: the goal flow would cover the window.
    settings.insert(u"dayGoalPromptHandledTimelineDay"_qs, u"2026-10-28"_qs);
    sandbox.writeSettings(settings);
}

// 120 analysed batches; this week 5 hours, the week of 19 October 15 hours,
// the week of 12 October 16h 40m.
void seedThreeWeeks(StorageManager& storage)
{
    TimelineSeed seed(storage);
    seed.batches(120, at(9, 1, 9));
    seed.card(at(10, 27, 9), at(10, 27, 14), u"Parser"_qs, u"Work"_qs, u"Xcode"_qs);
    for (int day = 19; day < 22; ++day)
        seed.card(at(10, day, 9), at(10, day, 14), u"Design"_qs, u"Work"_qs, u"Figma"_qs);
    seed.card(at(10, 13, 8), at(10, 13, 16, 20), u"Review"_qs, u"Work"_qs, u"Slack"_qs);
    seed.card(at(10, 14, 8), at(10, 14, 16, 20), u"Review"_qs, u"Work"_qs, u"Slack"_qs);
}

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }
QString button(const QString& name) { return node(u"push button"_qs, name); }

} // namespace

class WeeklyPageRoadTest : public QObject {
    Q_OBJECT

private slots:
    void openOnTheNewestWeekWithFifteenHours()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox);
        seedThreeWeeks(sandbox.storage());
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        const WeeklyDateRange current = WeeklyDateRange::containing(kNow);
        const QString entryTitle = current.shifted(-1).title();
        QVERIFY2(sandbox.waitForAccessible(entryTitle, u"heading"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(entryTitle.contains(u"October 19"_qs));
        // The week's cards, not the banner.
        QVERIFY2(sandbox.waitForScrolledAccessible(u"Work, 15hr 0min, 100%"_qs, u"check box"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(u"more to unlock this week"_qs));

        // One step forward: the current, thin week, with what it still needs.
        QVERIFY(sandbox.pressAccessible(u"Next week"_qs, u"push button"_qs));
        QVERIFY2(sandbox.waitForAccessible(current.title(), u"heading"_qs), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"10h more to unlock this week"_qs, {}, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(u"5h / 15h"_qs));
        // The next arrow does nothing on the current week.
        QVERIFY(sandbox.pressAccessible(u"Next week"_qs, u"push button"_qs));
        QTest::qWait(500);
        QVERIFY(sandbox.waitForAccessible(current.title(), u"heading"_qs));
        QVERIFY(!sandbox.accessibleTree().contains(current.shifted(1).title()));

        // Back two weeks: 16h 40m, the cards again.
        QVERIFY(sandbox.pressAccessible(u"Previous week"_qs, u"push button"_qs));
        QVERIFY(sandbox.waitForAccessible(entryTitle, u"heading"_qs));
        QVERIFY(sandbox.pressAccessible(u"Previous week"_qs, u"push button"_qs));
        QVERIFY(sandbox.waitForAccessible(current.shifted(-2).title(), u"heading"_qs));
        QVERIFY2(sandbox.waitForScrolledAccessible(u"Work, 16hr 40min, 100%"_qs, u"check box"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void theWeeklyPageFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("starPrompt");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light, star prompt") << false << true;
        QTest::newRow("dark, star prompt") << true << true;
    }
    void theWeeklyPageFromTheKeyboard()
    {
        QFETCH(bool, dark);
        QFETCH(bool, starPrompt);
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // The star prompt done, or asked for through a fake `gh` that has
        // not starred the project.
        QJsonObject settings;
        if (dark)
            settings.insert(u"ombrixAppearance"_qs, u"dark"_qs);
        if (starPrompt)
            sandbox.installOnLoginPath(u"gh"_qs, TestPaths::source("/fixtures/gh/fake-gh"));
        else
            settings.insert(u"gitHubStarPromptDone"_qs, true);
        prepare(sandbox, settings);
        seedThreeWeeks(sandbox.storage());
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(u"Weekly"_qs, u"push button"_qs, 60000), qPrintable(sandbox.accessibleTree()));
        if (starPrompt)
            QVERIFY2(sandbox.waitForAccessible(u"Star Ombrix on GitHub"_qs, {}, 90000), qPrintable(sandbox.accessibleTree()));
        // The launch animation covers the window until it has played.
        BOUNDED_TRY_VERIFY(!sandbox.accessibleTree().contains(u"Ombrix is starting"_qs), 30000);

        // Space on the sidebar's "Weekly": the page has the keyboard, on its first control.
        QVERIFY(sandbox.tabTo(button(u"Weekly"_qs)));
        QVERIFY(AppSandbox::pressKey(u"space"_qs));
        QString focused = sandbox.focusedAccessible(button(u"Weekly"_qs), 20000);
        QCOMPARE(focused, button(u"Previous week"_qs));
        const WeeklyDateRange current = WeeklyDateRange::containing(kNow);
        QVERIFY2(sandbox.waitForAccessible(current.shifted(-1).title(), u"heading"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        // It acts from there, and keeps the keyboard.
        QVERIFY(AppSandbox::pressKey(u"space"_qs));
        QVERIFY2(sandbox.waitForAccessible(current.shifted(-2).title(), u"heading"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForScrolledAccessible(u"Work, 16hr 40min, 100%"_qs, u"check box"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.focusedAccessible({}, 2000), button(u"Previous week"_qs));

        const auto save = [&](const QString& what) {
            QTest::qWait(300);
            const QRect window = sandbox.accessibleExtents(u"Ombrix"_qs, u"frame"_qs);
            QDir().mkpath(TestPaths::screenshots());
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u", "_qs, u"_"_qs).replace(u' ', u'_');
            QGuiApplication::primaryScreen()
                ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
                .save(TestPaths::screenshots("/weekly_keyboard_") + what + u'_' + tag + u".png"_qs);
        };
        save(u"previous"_qs);

        // Tab: every control of the page in order (the arrows, each card's
        // download button, the breakdown's nodes), the card's, the sidebar.
        QStringList walked;
        for (int presses = 0; presses < 60 && focused != button(u"Timeline"_qs); ++presses) {
            QVERIFY(AppSandbox::pressKey(u"Tab"_qs));
            focused = sandbox.focusedAccessible(focused, 10000);
            walked.append(focused);
            if (focused == button(u"Download Weekly workflow as a full-resolution PNG"_qs))
                save(u"download"_qs);
            if (focused == node(u"check box"_qs, u"Work, 16hr 40min, 100%"_qs))
                save(u"breakdown"_qs);
        }
        QStringList expected{button(u"Next week"_qs)};
        for (const char* card : {"Weekly distribution", "Context charts", "Weekly workflow", "Focus heatmap", "Focus breakdown",
                                 "Weekly breakdown"})
            expected.append(button(u"Download %1 as a full-resolution PNG"_qs.arg(QLatin1String(card))));
        QCOMPARE(walked.mid(0, expected.size()), expected);
        QStringList rest = walked.mid(expected.size());
        qsizetype nodes = 0;
        while (nodes < rest.size() && rest.at(nodes).startsWith(u"check box\t"_qs))
            ++nodes;
        QVERIFY2(nodes >= 2 && rest.mid(0, nodes).contains(node(u"check box"_qs, u"Work, 16hr 40min, 100%"_qs)),
                 qPrintable(walked.join(u'\n')));
        QStringList after = rest.mid(nodes);
        QStringList tail;
        if (starPrompt)
            tail << button(u"Give a star on GitHub"_qs) << button(u"Later"_qs);
        tail << button(u"Timeline"_qs);
        QCOMPARE(after, tail);

        // A node of the breakdown is pinned from the keyboard as with a click.
        const QString work = node(u"check box"_qs, u"Work, 16hr 40min, 100%"_qs);
        const auto pinned = [&] {
            for (const QString& line : sandbox.accessibleTree().split(u'\n'))
                if (line.section(u'\t', 1, 2) == work)
                    return line.section(u'\t', 3).split(u',').contains(u"checked"_qs);
            return false;
        };
        QVERIFY(sandbox.tabTo(work, 40, true));
        QVERIFY(!pinned());
        QVERIFY(AppSandbox::pressKey(u"space"_qs));
        BOUNDED_TRY_VERIFY(pinned(), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // "Next week" does nothing on the newest week, and Tab passes it by
    // there: on the week the page opens on when it is this week's, and not
    // once there is a newer week to go to.
    void nextWeekIsATabStopOnlyBeforeTheNewestWeek()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox, {{u"gitHubStarPromptDone"_qs, true}});
        // This week 15 hours (five each morning until today's): the page opens on it.
        TimelineSeed seed(sandbox.storage());
        seed.batches(120, at(9, 1, 9));
        for (int day = 26; day <= 28; ++day)
            seed.card(at(10, day, 8), at(10, day, 13), u"Parser"_qs, u"Work"_qs, u"Xcode"_qs);
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(u"Weekly"_qs, u"push button"_qs, 60000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(!sandbox.accessibleTree().contains(u"Ombrix is starting"_qs), 30000);

        QVERIFY(sandbox.tabTo(button(u"Weekly"_qs)));
        QVERIFY(AppSandbox::pressKey(u"space"_qs));
        QCOMPARE(sandbox.focusedAccessible(button(u"Weekly"_qs), 20000), button(u"Previous week"_qs));
        const WeeklyDateRange current = WeeklyDateRange::containing(kNow);
        QVERIFY2(sandbox.waitForAccessible(current.title(), u"heading"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForScrolledAccessible(u"Work, 15hr 0min, 100%"_qs, u"check box"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        const QString firstDownload = button(u"Download Weekly distribution as a full-resolution PNG"_qs);
        QVERIFY(AppSandbox::pressKey(u"Tab"_qs));
        QCOMPARE(sandbox.focusedAccessible(button(u"Previous week"_qs)), firstDownload);

        // A week back: "Next week" leads to this one, and Tab reaches it.
        QVERIFY(AppSandbox::pressKey(u"shift+Tab"_qs));
        QCOMPARE(sandbox.focusedAccessible(firstDownload), button(u"Previous week"_qs));
        QVERIFY(AppSandbox::pressKey(u"space"_qs));
        QVERIFY2(sandbox.waitForAccessible(current.shifted(-1).title(), u"heading"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::pressKey(u"Tab"_qs));
        QCOMPARE(sandbox.focusedAccessible(button(u"Previous week"_qs)), button(u"Next week"_qs));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void lockedWithOneBatchShort()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox);
        TimelineSeed seed(sandbox.storage());
        seed.batches(118, at(9, 1, 9));
        seed.card(at(10, 27, 9), at(10, 27, 14), u"Parser"_qs, u"Work"_qs, u"Xcode"_qs); // with its own batch: 119
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"29h 45m / 30h"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(u"Notify me when ready"_qs, u"push button"_qs));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(WeeklyPageRoadTest)
#include "tst_x11_weekly_page_road.moc"
