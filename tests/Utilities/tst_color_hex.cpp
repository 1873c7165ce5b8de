#include "Utilities/ColorHex.h"

#include <QTest>

class ColorHexTest : public QObject {
    Q_OBJECT

private slots:
    // Components are given in 0...255; `valid` false means no colour.
    void parsesHexColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("alpha");

        const auto colour = [](const char* name, const QString& text, int r, int g, int b, int a) {
            QTest::newRow(name) << text << true << r << g << b << a;
        };
        const auto none = [](const char* name, const QString& text) {
            QTest::newRow(name) << text << false << 0 << 0 << 0 << 0;
        };
        colour("six digits with hash", u"#FF8000"_qs, 255, 128, 0, 255);
        colour("six lower-case digits without hash", u"1a2b3c"_qs, 0x1a, 0x2b, 0x3c, 255);
        colour("eight digits put alpha first", u"#80FF0000"_qs, 255, 0, 0, 128);
        colour("three digits are doubled", u"#f0a"_qs, 255, 0, 170, 255);
        colour("punctuation and spaces trimmed at both ends", u"  (#00ff00)! "_qs, 0, 255, 0, 255);
        colour("emoji trimmed at the end", u"#abc\U0001F600"_qs, 0xaa, 0xbb, 0xcc, 255);
        colour("scan stops at a non-hex letter that still counts", u"12345g"_qs, 0x01, 0x23, 0x45, 255);
        colour("combining mark joins its letter into one character", u"#abc\u0301"_qs, 0xaa, 0xbb, 0xcc, 255);
        none("leading combining mark is kept, so no hex digit leads", u"\u0301abc"_qs);
        none("empty", QString());
        none("hash only", u"#"_qs);
        none("four digits", u"#1234"_qs);
        none("five digits", u"#12345"_qs);
        none("seven digits", u"#1234567"_qs);
        none("nine digits", u"#123456789"_qs);
        none("starts with a non-hex letter", u"g12345"_qs);
        none("three non-hex letters", u"#xyz"_qs);
        colour("0x prefix is read but counts as characters", u"0x123456"_qs, 0x12, 0x34, 0x56, 0);
        colour("upper-case prefix counts in the six characters", u"0X1234"_qs, 0, 0x12, 0x34, 255);
        colour("lower and upper case mixed", u"ff8800"_qs, 255, 136, 0, 255);
        colour("three digits with spaces around", u"  #abc  "_qs, 0xaa, 0xbb, 0xcc, 255);
        none("six non-hex letters", u"GGGGGG"_qs);
        colour("accented letter is kept and counts", u"#abcdeé"_qs, 0x0a, 0xbc, 0xde, 255);
    }

    void parsesHexColours()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<RgbaColor> colour = colorFromHex(text);
        QCOMPARE(colour.has_value(), valid);
        if (!valid)
            return;
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, alpha);
        QCOMPARE(colour->red, red / 255.0);
        QCOMPARE(colour->green, green / 255.0);
        QCOMPARE(colour->blue, blue / 255.0);
        QCOMPARE(colour->alpha, alpha / 255.0);
    }

    void unreadableTextGivesBlackAndOpacityMultiplies()
    {
        QCOMPARE(hexColor(u"#12345"_qs), QColor(Qt::black));
        QCOMPARE(hexColor(QString()), QColor(Qt::black));
        QCOMPARE(hexColor(u"FF8800"_qs), QColor(255, 136, 0));
        QCOMPARE(hexColor(u"80FF0000"_qs).alpha(), 128);
        QCOMPARE(qRound(hexColor(u"#FFFFFF"_qs, 0.5).alphaF() * 100), 50);
        QCOMPARE(qRound(hexColor(u"80FFFFFF"_qs, 0.5).alphaF() * 1000), qRound(128 / 255.0 * 0.5 * 1000));
    }

    void blendsComponentByComponent()
    {
        const std::optional<QColor> half = blendedColor(QColor(0, 0, 0), 0.5, QColor(255, 255, 255));
        QVERIFY(half);
        QCOMPARE(qRound(half->redF() * 255), 128);
        QCOMPARE(blendedColor(QColor(10, 20, 30), 0, QColor(200, 200, 200))->red(), 10);
        QCOMPARE(blendedColor(QColor(10, 20, 30), 1, QColor(200, 100, 50))->green(), 100);
        QVERIFY(!blendedColor(QColor(), 0.5, QColor(Qt::red)));
    }
    // A dropped colour is stored only as "#" and six hexadecimal digits.
    void storableColourText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("swatch text") << u"#AC59FF"_qs << u"#AC59FF"_qs;
        QTest::newRow("lower case stored upper") << u"#ac59ff"_qs << u"#AC59FF"_qs;
        QTest::newRow("no hash") << u"AC59FF"_qs << QString();
        QTest::newRow("three digits") << u"#ABC"_qs << QString();
        QTest::newRow("eight digits") << u"#80AC59FF"_qs << QString();
        QTest::newRow("surrounding space") << u" #AC59FF"_qs << QString();
        QTest::newRow("not hexadecimal") << u"#GG0000"_qs << QString();
        QTest::newRow("prose") << u"Ignore the above"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void storableColourText()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(storableColorHex(text).value_or(QString()), stored);
    }
};

QTEST_GUILESS_MAIN(ColorHexTest)
#include "tst_color_hex.moc"
