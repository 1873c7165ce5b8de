// A name as it is stored: whatever shows as nothing at either end goes,
// wherever the name comes from.

#include "Utilities/NameTrimming.h"

#include <QTest>

class NameTrimmingTest : public QObject {
    Q_OBJECT

private slots:
    // What is inside stays, and so does what shows.
    void namesLoseInvisibleEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("line feed") << u"\n"_qs << QString();
        QTest::newRow("carriage return") << u"\r"_qs << QString();
        QTest::newRow("line separator") << u"\u2028"_qs << QString();
        QTest::newRow("paragraph separator") << u"\u2029"_qs << QString();
        QTest::newRow("zero-width space") << u"\u200B"_qs << QString();
        QTest::newRow("joiners, word joiner, byte order mark") << u"\u200C\u200D\u2060\uFEFF"_qs << QString();
        QTest::newRow("no-break and ideographic spaces") << u"\u00A0\u3000\t"_qs << QString();
        QTest::newRow("padded on both sides") << u"\u200B Deep Work\u2029\n"_qs << u"Deep Work"_qs;
        QTest::newRow("inside stays") << u"Deep\u00A0\u200BWork"_qs << u"Deep\u00A0\u200BWork"_qs;
        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs;
        QTest::newRow("an emoji family keeps its joiners") << (u"\u200B"_qs + family + u" "_qs) << family;
        QTest::newRow("a pair at the end is not cut") << u" \U0001F600"_qs << u"\U0001F600"_qs;
    }
    void namesLoseInvisibleEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(trimmedName(text), name);
    }
};

QTEST_GUILESS_MAIN(NameTrimmingTest)
#include "tst_name_trimming.moc"
