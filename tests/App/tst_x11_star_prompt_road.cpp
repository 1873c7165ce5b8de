// The repository star prompt in the whole program, with a fake `gh` on the
// login shell's path that is signed in and has not starred the project:
// the card "Enjoying Ombrix?" comes up after launch and stays over the
// window's corner whatever page shows (the week grid and Chat too), and its
// "Give a star on GitHub" runs the star request through `gh`.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/PromptRoadSeed.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

namespace {

QStringList ghCalls(const AppSandbox& sandbox)
{
    QFile log(sandbox.homeFolder() + u"/gh-calls.log"_qs);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}


} // namespace

class StarPromptRoadTest : public QObject {
    Q_OBJECT

private slots:
    void fakeGhThatHasNotStarredBringsThePromptAndStars()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.installOnLoginPath(u"gh"_qs, TestPaths::source("/fixtures/gh/fake-gh"));
        // Chat opens on its composer: the beta taken and 40 batches analysed.
        seedOnboardedTimeline(sandbox, QDateTime::currentDateTime().addDays(-1), {u"Planned the week"_qs},
                              {{u"hasChatBetaAccepted"_qs, true}});
        TimelineSeed(sandbox.storage()).batches(40, QDateTime(QDate::currentDate().addDays(-3), QTime(8, 0)));
        sandbox.closeStorage();

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(u"Star Ombrix on GitHub"_qs, {}, 90000), qPrintable(sandbox.accessibleTree()));
        QCOMPARE(ghCalls(sandbox), (QStringList{u"--version"_qs, u"api user/starred/ombrix/ombrix"_qs,
                                                u"api repos/ombrix/ombrix --jq .stargazers_count"_qs}));
        QCOMPARE(sandbox.settings().value(u"gitHubStarPromptShownCount"_qs).toInt(), 1);
        // It stays over the week grid and over Chat, whose composer reaches
        // the same corner.
        QVERIFY(sandbox.pressAccessible(u"Week"_qs, u"push button"_qs));
        QVERIFY2(sandbox.waitForAccessiblePrefix(u"Mon "_qs, u"table column header"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.isShowing(u"Star Ombrix on GitHub"_qs), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(u"Chat"_qs));
        QVERIFY2(sandbox.waitForAccessible(u"Send"_qs, u"push button"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.isShowing(u"Star Ombrix on GitHub"_qs), qPrintable(sandbox.accessibleTree()));

        QVERIFY(sandbox.pressAccessible(u"Give a star on GitHub"_qs, u"push button"_qs));
        BOUNDED_TRY_VERIFY(ghCalls(sandbox).contains(u"api -X PUT user/starred/ombrix/ombrix"_qs), 30000);
        QVERIFY(sandbox.settings().value(u"gitHubStarPromptDone"_qs).toBool());
        // The card thanks, then goes.
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(u"Star Ombrix on GitHub"_qs), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(StarPromptRoadTest)
#include "tst_x11_star_prompt_road.moc"
