// How much of a stored text a view lays out: cut by grapheme clusters, never
// inside one (an emoji family, a flag, a letter with its accent), marked with
// "…".

#include "Utilities/TextCounting.h"
#include "Utilities/TextTrimming.h"

#include <QTest>

namespace {

const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs; // one cluster of 8 units
const QString flag = u"\U0001F1EB\U0001F1F7"_qs;                          // one cluster of 4 units
const QString accented = u"e\u0301"_qs;                                     // one cluster of 2 units

QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

class TextTrimmingTest : public QObject {
    Q_OBJECT

private slots:
    void elidesByGraphemeClusters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");

        const QString ellipsis(QChar(0x2026));
        QTest::newRow("shorter than the limit") << u"Planning"_qs << 10 << u"Planning"_qs;
        QTest::newRow("exactly the limit") << u"abcde"_qs << 5 << u"abcde"_qs;
        QTest::newRow("one over: limit - 1 and the mark") << u"abcdef"_qs << 5 << (u"abcd"_qs + ellipsis);
        QTest::newRow("accents count once, units do not") << repeated(accented, 5) << 5 << repeated(accented, 5);
        QTest::newRow("an emoji family is never split") << (u"ab"_qs + repeated(family, 3)) << 4
                                                          << (u"ab"_qs + family + ellipsis);
        QTest::newRow("flags count once") << repeated(flag, 6) << 6 << repeated(flag, 6);
        QTest::newRow("a megabyte word") << repeated(u"a"_qs, 900000) << 300 << (repeated(u"a"_qs, 299) + ellipsis);
        QTest::newRow("line breaks are characters too") << u"a\nb\nc\nd"_qs << 4 << (u"a\nb"_qs + ellipsis);
        QTest::newRow("limit zero shows nothing") << u"abc"_qs << 0 << QString();
        QTest::newRow("limit one: the mark alone") << u"abc"_qs << 1 << ellipsis;
        // A cluster of thousands of combining marks is cut inside, a
        // surrogate pair never.
        QTest::newRow("absurd cluster after a word") << (u"ab "_qs + u"x"_qs + repeated(u"\u0301"_qs, 5000)) << 4
                                                     << (u"ab "_qs + ellipsis);
        QTest::newRow("absurd cluster from the start") << (u"x"_qs + repeated(u"\u0301"_qs, 5000)) << 4
                                                       << (u"x\u0301\u0301"_qs + ellipsis);
        QTest::newRow("absurd cluster on a surrogate pair") << (u"\U0001F600"_qs + repeated(u"\uFE0F"_qs, 5000)) << 2
                                                            << ellipsis;
    }
    void elidesByGraphemeClusters()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(elidedForDisplay(text, limit), shown);
        QVERIFY(graphemeCount(elidedForDisplay(text, limit)) <= std::max(limit, 0));
    }

    void spanStopsAtTheLimitOrTheEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("clusters");

        QTest::newRow("whole text") << (u"a"_qs + family) << 5 << 9 << 2;
        QTest::newRow("cut after two clusters") << (family + accented + u"z"_qs) << 2 << 10 << 2;
        QTest::newRow("empty") << QString() << 3 << 0 << 0;
        QTest::newRow("one absurd cluster: nothing whole") << (u"x"_qs + repeated(u"\u0301"_qs, 100)) << 2 << 0 << 0;
    }
    void spanStopsAtTheLimitOrTheEnd()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, length);
        QFETCH(int, clusters);
        const GraphemeSpan span = graphemeSpan(text, limit);
        QCOMPARE(span.length, qsizetype(length));
        QCOMPARE(span.clusters, qsizetype(clusters));
    }

    void codePointsCountSurrogatePairsOnce()
    {
        QCOMPARE(codePointCount(u"ab"_qs + family + accented), qsizetype(2 + 5 + 2));
    }
};

QTEST_GUILESS_MAIN(TextTrimmingTest)
#include "tst_text_trimming.moc"
