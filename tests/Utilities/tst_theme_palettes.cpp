#include "Utilities/Motion.h"
#include "Utilities/OmbrixAppearance.h"
#include "Utilities/OmbrixTheme.h"

#include <QTest>

#include <cmath>
#include <numbers>

class ThemePalettesTest : public QObject {
    Q_OBJECT

private slots:
    void bothPalettesHaveAllFieldsInOrder()
    {
        const OmbrixTheme& light = OmbrixTheme::light();
        const OmbrixTheme& dark = OmbrixTheme::dark();
        QCOMPARE(light.fieldNames().size(), 113);
        QCOMPARE(light.fieldNames(), dark.fieldNames());
        QCOMPARE(light.fieldNames().first(), u"isDark"_qs);
        QCOMPARE(light.fieldNames().last(), u"focusRing"_qs);
        QCOMPARE(light.toVariantMap().size(), 113);
        QVERIFY(!light.isDark());
        QVERIFY(dark.isDark());
        // Built once: every read hands out the same record.
        QCOMPARE(&OmbrixTheme::light(), &light);
        QCOMPARE(&OmbrixTheme::forDark(true), &dark);
    }

    void coloursMatchTheTable_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("light text") << u"textPrimary"_qs << false << QColor(0x33, 0x33, 0x33);
        QTest::newRow("dark text is white") << u"textPrimary"_qs << true << QColor(Qt::white);
        QTest::newRow("same accent in both") << u"accent"_qs << true << QColor(0xF3, 0x85, 0x4B);
        QTest::newRow("opacity multiplies alpha") << u"controlFill"_qs << true << QColor::fromRgbF(0xE2 / 255.f, 0xA0 / 255.f, 0x79 / 255.f, 0.4f);
        QTest::newRow("white at 61 %") << u"cardFill"_qs << false << QColor::fromRgbF(1, 1, 1, 0.61f);
        QTest::newRow("clear") << u"summaryCardInnerGlow"_qs << false << QColor::fromRgbF(0, 0, 0, 0);
        QTest::newRow("rgb components") << u"donutRingBackground"_qs << false << QColor::fromRgbF(0.95f, 0.94f, 0.94f);
        QTest::newRow("panel solid dark") << u"panelSolid"_qs << true << QColor(0x27, 0x2A, 0x3C);
    }

    void coloursMatchTheTable()
    {
        QFETCH(QString, field);
        QFETCH(bool, dark);
        QFETCH(QColor, expected);
        const QColor actual = OmbrixTheme::forDark(dark).color(field);
        QCOMPARE(actual.rgba(), expected.rgba());
    }

    // The keyboard focus ring stands out (3:1 at least, as for any control's
    // outline) from the panels and the controls it rings, in both appearances.
    void focusRingStandsOutInBothAppearances()
    {
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const auto contrast = [&](const QColor& a, const QColor& b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        for (const bool dark : {false, true}) {
            const OmbrixTheme& theme = OmbrixTheme::forDark(dark);
            const QColor ring = theme.color(u"focusRing"_qs);
            QCOMPARE(ring.alphaF(), 1.0);
            for (const QString& under : {u"panelSolid"_qs, u"chatSidePanelFill"_qs})
                QVERIFY2(contrast(ring, theme.color(under)) >= 3.0, qPrintable(under + (dark ? " dark" : " light")));
        }
        QVERIFY(contrast(OmbrixTheme::light().color(u"focusRing"_qs), OmbrixTheme::light().color(u"controlFill"_qs)) >= 3.0);
        QVERIFY(contrast(OmbrixTheme::light().color(u"focusRing"_qs), QColor(Qt::white)) >= 3.0);
        QVERIFY(contrast(OmbrixTheme::dark().color(u"focusRing"_qs), QColor(Qt::black)) >= 3.0);
    }

    void fillsKeepTheirStopsAndPoints()
    {
        const ThemeFill darkWindow = OmbrixTheme::dark().fill(u"windowBackground"_qs);
        QCOMPARE(darkWindow.kind, ThemeFill::Kind::linear);
        QCOMPARE(darkWindow.stops.size(), 3);
        QCOMPARE(darkWindow.stops.last().location, 1.05); // past the end, as designed
        QCOMPARE(darkWindow.start, QPointF(0, 0.63));
        QCOMPARE(darkWindow.end, QPointF(1, 0.37));

        const ThemeFill lightWindow = OmbrixTheme::light().fill(u"windowBackground"_qs);
        QCOMPARE(lightWindow.kind, ThemeFill::Kind::radial);
        QCOMPARE(lightWindow.centre, QPointF(0.64, 1));
        QCOMPARE(lightWindow.endRadius, 1250.0);

        const ThemeFill selected = OmbrixTheme::light().fill(u"sidebarSelectedFill"_qs);
        QCOMPARE(selected.stops.size(), 2);
        QCOMPARE(selected.stops[1].location, 1.0); // evenly spaced
        QCOMPARE(selected.start, QPointF(0.5, 0));

        QCOMPARE(qRound(OmbrixTheme::dark().fill(u"standupCardGradient"_qs).stops[0].color.alphaF() * 1000), 152);
        QCOMPARE(OmbrixTheme::light().fill(u"panelFill"_qs).kind, ThemeFill::Kind::solid);
        QVERIFY(OmbrixTheme::light().fill(u"generatingGradient"_qs) == OmbrixTheme::dark().fill(u"generatingGradient"_qs));
        QCOMPARE(OmbrixTheme::dark().factor(u"weekCardFillOpacity"_qs), 0.25);
    }

    void lightWindowGradientEndsAtTheLargerSide()
    {
        QCOMPARE(lightWindowGradientEndRadius(1200, 800), 1104.0);
        QCOMPARE(lightWindowGradientEndRadius(600, 900), 828.0);
    }

    void springsComeFromResponseAndDamping()
    {
        const SpringParameters spring = springFromResponse(0.24, 0.82);
        QCOMPARE(spring.mass, 1.0);
        const double omega = 2 * std::numbers::pi / 0.24;
        QVERIFY(std::abs(spring.spring - omega * omega * 0.016) < 1e-9);
        QVERIFY(std::abs(spring.damping - 2 * 0.82 * omega * 0.016) < 1e-9);
        // Stable in SpringAnimation's steps: the velocity is damped, not flipped.
        QVERIFY(spring.damping < 1);
        QCOMPARE(springFromResponse(0, 1).spring, 0.0);
    }

    void appearanceTextsAreExact()
    {
        QCOMPARE(ombrixAppearanceFromText(u"dark"_qs), std::optional(OmbrixAppearance::dark));
        QVERIFY(!ombrixAppearanceFromText(u"Dark"_qs));
    }
};

QTEST_GUILESS_MAIN(ThemePalettesTest)
#include "tst_theme_palettes.moc"
