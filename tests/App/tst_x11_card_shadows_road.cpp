// Shadows in the whole program, read from the screen: the star card
// "Enjoying Ombrix?" (a fake `gh` on the login shell's path brings it) darkens
// the line just below it, in the light appearance and, after the desktop
// portal says "prefer dark", in the dark one, against the same line once
// "Later" has put the card away; the main window's panel shades the sidebar
// column beside it. The screens read are saved as
// build/tests/screenshots/shadows/road_{light,dark}.png.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/PromptRoadSeed.h"
#include "helpers/ShadowShift.h"
#include "helpers/TestPaths.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

const QString kCard = QStringLiteral("Star Ombrix on GitHub");
const QString kButton = QStringLiteral("push button");

QImage readScreen(const QRect& area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The mean colour of an area of the screen once it has stopped changing
// (an appearance or a card still fading changes it between two reads).
QColor settledColour(const QRect& area)
{
    QImage before = readScreen(area);
    for (int tries = 0; tries < 50; ++tries) {
        QTest::qWait(100);
        QImage now = readScreen(area);
        if (now == before)
            break;
        before = std::move(now);
    }
    return meanColour(before, QRect(QPoint(0, 0), area.size()));
}

QString describe(const ShadowShift& shift)
{
    return QStringLiteral("%1 of the way to the shadow's colour, %2 levels").arg(shift.share).arg(shift.levels);
}

} // namespace

class CardShadowsRoadTest : public QObject {
    Q_OBJECT

private slots:
    void theStarCardAndThePanelCastTheirShadows()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(portal.start());
        portal.settings().colorScheme = 2; // prefer light
        sandbox.installOnLoginPath(u"gh"_qs, TestPaths::source("/fixtures/gh/fake-gh"));
        seedOnboardedTimeline(sandbox, QDateTime::currentDateTime().addDays(-1), {u"Planned the week"_qs});

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kCard, {}, 90000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Ombrix is starting")), 60000);
        const QRect card = sandbox.settledExtents(kCard);
        const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
        const QRect timeline = sandbox.accessibleExtents(QStringLiteral("Timeline"), kButton);
        QVERIFY2(!card.isEmpty() && !window.isEmpty() && !timeline.isEmpty(), qPrintable(sandbox.accessibleTree()));
        // The line 3 px below the card, along its middle third.
        const QRect below(card.left() + card.width() / 3, card.top() + card.height() + 2, card.width() / 3, 1);
        // The sidebar column (the window's first 80 pt, the panel beside it)
        // above its first tab: 2 px left of the panel, and 40 px left of it,
        // where the panel's shadow does not reach.
        const QRect besidePanel(window.left() + 80 - 2, timeline.top() - 20, 1, 10);
        const QRect column(window.left() + 40, timeline.top() - 20, 1, 10);

        const QColor lightWithCard = settledColour(below);
        const ShadowShift panel = shadowShift(settledColour(besidePanel), settledColour(column), QColor(0, 0, 0));
        QDir().mkpath(TestPaths::screenshots("/shadows"));
        readScreen(window).save(TestPaths::screenshots("/shadows/road_light.png"));

        // Dark: the sidebar turns dark, the card stays.
        QVERIFY(portal.sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u));
        BOUNDED_TRY_VERIFY(AppSandbox::meanLightness(timeline) < 110, 10000);
        const QColor darkWithCard = settledColour(below);
        readScreen(window).save(TestPaths::screenshots("/shadows/road_dark.png"));

        // The same line once the card has gone, dark and then light again.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Later"), kButton));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kCard), 20000);
        const QColor darkWithout = settledColour(below);
        QVERIFY(portal.sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u));
        BOUNDED_TRY_VERIFY(AppSandbox::meanLightness(timeline) > 150, 10000);
        const QColor lightWithout = settledColour(below);

        // The prompt card's shadow: warm grey on light, a violet glow on dark,
        // offset down; the panel's: black at 8 %, not offset, so that only a
        // share of it reaches past the panel's edge.
        const ShadowShift light = shadowShift(lightWithCard, lightWithout, QColor(0xE5, 0xDD, 0xD5));
        const ShadowShift dark = shadowShift(darkWithCard, darkWithout, QColor(0x46, 0x3B, 0x54));
        const QString figures = QStringLiteral("below the card, light: %1; dark: %2; beside the panel: %3")
                                    .arg(describe(light), describe(dark), describe(panel));
        qInfo().noquote() << figures;
        QVERIFY2(light.share >= 0.3 && light.levels >= 1.5, qPrintable(figures));
        QVERIFY2(dark.share >= 0.3 && dark.levels >= 1.5, qPrintable(figures));
        QVERIFY2(panel.share >= 0.2 * 0.08 && panel.levels >= 1.5, qPrintable(figures));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(CardShadowsRoadTest)
#include "tst_x11_card_shadows_road.moc"
