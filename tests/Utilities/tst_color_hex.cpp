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
};

QTEST_GUILESS_MAIN(ColorHexTest)
#include "tst_color_hex.moc"
