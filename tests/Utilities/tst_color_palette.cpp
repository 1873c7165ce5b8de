#include "Utilities/ColorPalette.h"
#include "Utilities/ColorWheel.h"

#include <QTest>

#include <cmath>
#include <numbers>

class ColorPaletteTest : public QObject {
    Q_OBJECT

private slots:
    void hslToHex_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("lightness");
        QTest::addColumn<QString>("hex");
        QTest::newRow("red") << 0.0 << 100.0 << 50.0 << u"#FF0000"_qs;
        QTest::newRow("green") << 120.0 << 100.0 << 50.0 << u"#00FF00"_qs;
        QTest::newRow("blue") << 240.0 << 100.0 << 50.0 << u"#0000FF"_qs;
        QTest::newRow("orange") << 30.0 << 100.0 << 50.0 << u"#FF8000"_qs;
        QTest::newRow("negative hue wraps") << -30.0 << 100.0 << 50.0 << u"#FF0080"_qs;
        QTest::newRow("same as -30") << 330.0 << 100.0 << 50.0 << u"#FF0080"_qs;
        QTest::newRow("360 is 0") << 360.0 << 100.0 << 50.0 << u"#FF0000"_qs;
        QTest::newRow("-90 is 270") << -90.0 << 100.0 << 50.0 << u"#8000FF"_qs;
        QTest::newRow("grey rounds half up") << 0.0 << 0.0 << 50.0 << u"#808080"_qs;
        QTest::newRow("lightness 100 is white") << 200.0 << 60.0 << 100.0 << u"#FFFFFF"_qs;
        QTest::newRow("lightness 0 is black") << 200.0 << 60.0 << 0.0 << u"#000000"_qs;
        QTest::newRow("clamps both ways") << 200.0 << 150.0 << -5.0 << u"#000000"_qs;
        QTest::newRow("saturation above 100") << 0.0 << 150.0 << 50.0 << u"#FF0000"_qs;
        QTest::newRow("muted purple") << 300.0 << 50.0 << 25.0 << u"#602060"_qs;
    }

    void hslToHex()
    {
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(double, lightness);
        QFETCH(QString, hex);
        QCOMPARE(::hslToHex(hue, saturation, lightness), hex);
    }

    // The disc: the centre at the lowest lightness, the rim still painted,
    // transparent beyond; hue 0 to the right, 270 above.
    void wheelImage()
    {
        const QImage image = makeColorWheelImage(100, 10, 15, 90, 1);
        QCOMPARE(image.size(), QSize(100, 100));
        QCOMPARE(image.pixelColor(50, 50), QColor(u"#4D0000"_qs)); // hsl(0, 100, 15)
        QCOMPARE(image.pixelColor(90, 50).alpha(), 255);            // distance 40, the radius
        QCOMPARE(image.pixelColor(91, 50).alpha(), 0);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        const QColor right = image.pixelColor(85, 50);
        QVERIFY(right.red() > right.green() && right.red() > right.blue());
        const QColor above = image.pixelColor(50, 15);
        QVERIFY(above.blue() > above.green() && above.red() > above.green()); // violet
        QVERIFY(makeColorWheelImage(0, 0, 15, 90, 2).isNull());
    }

    // The set-up screen's first palette: angle -π/2 at 0.7 of the usable radius.
    void firstPalette()
    {
        const ColorPaletteGeometry geometry;
        const double radius = 0.7 * geometry.usableRadius();
        const double angle = -std::numbers::pi / 2;
        QCOMPARE(qRound(geometry.spread(0.7) * 1000), 694);
        QCOMPARE(ColorPalette::derivedColors(geometry, angle, radius, 3),
                 (QStringList{u"#FF42E0"_qs, u"#A142FF"_qs, u"#4261FF"_qs}));
        QCOMPARE(ColorPalette::derivedColors(geometry, angle, radius, 5),
                 (QStringList{u"#FF4263"_qs, u"#FF42E0"_qs, u"#A142FF"_qs, u"#4261FF"_qs, u"#42DEFF"_qs}));
        QCOMPARE(ColorPalette::derivedColors(geometry, 1.3, 0, 3),
                 (QStringList{u"#000000"_qs, u"#000000"_qs, u"#000000"_qs}));
        // Handles: 1 the main one; 2 adds +s; 4 draws -2s but not +2s.
        const auto offsets = [&](int points) {
            QList<double> list;
            for (const ColorPalette::Handle& handle : ColorPalette::handles(geometry, angle, radius, points))
                list.append(handle.offset);
            return list;
        };
        QCOMPARE(offsets(1), (QList<double>{0}));
        QCOMPARE(offsets(2), (QList<double>{1, 0}));
        QCOMPARE(offsets(4), (QList<double>{1, 0, -1, -2}));
    }

    void handleFollowsThePointerWithinTheDisc()
    {
        const ColorPaletteGeometry geometry;
        const auto centre = ColorPalette::positionFrom(geometry, QPointF(112, 112));
        QCOMPARE(centre.radius, 0.0);
        QCOMPARE(centre.angle, 0.0);
        const auto far = ColorPalette::positionFrom(geometry, QPointF(112, 112 - 150));
        QCOMPARE(far.radius, 92.0);
        QCOMPARE(far.angle, 3 * std::numbers::pi / 2);
    }

    void eightSwatches_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<QStringList>("colors");
        QTest::newRow("first") << 0.7
                               << QStringList{u"#AC59FF"_qs, u"#FF59D6"_qs, u"#FF5959"_qs, u"#FFD659"_qs,
                                              u"#ACFF59"_qs, u"#59FF83"_qs, u"#59FFFF"_qs, u"#5983FF"_qs};
        // Lightness 15 at the centre, 90 at the rim.
        QTest::newRow("centre") << 0.0 << QStringList{u"#26004D"_qs, u"#4D0039"_qs, u"#4D0000"_qs, u"#4D3900"_qs,
                                                       u"#264D00"_qs, u"#004D13"_qs, u"#004D4D"_qs, u"#00134D"_qs};
        QTest::newRow("rim") << 1.0 << QStringList{u"#E6CCFF"_qs, u"#FFCCF2"_qs, u"#FFCCCC"_qs, u"#FFF2CC"_qs,
                                                    u"#E6FFCC"_qs, u"#CCFFD9"_qs, u"#CCFFFF"_qs, u"#CCD9FF"_qs};
    }

    void eightSwatches()
    {
        QFETCH(double, radius);
        QFETCH(QStringList, colors);
        QCOMPARE(ColorPalette::spectrumColors(-std::numbers::pi / 2, radius), colors);
    }
};

QTEST_GUILESS_MAIN(ColorPaletteTest)
#include "tst_color_palette.moc"
