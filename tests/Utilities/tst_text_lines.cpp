// A text cut to a number of lines as a wrapping view lays it out: what fits
// is unchanged, a longer text ends its last line in "…" and needs no more
// lines than allowed.

#include "Utilities/TextLines.h"

#include <QTest>

namespace {

QFont monospace()
{
    QFont font(QStringLiteral("monospace"));
    font.setPixelSize(10);
    return font;
}

int lineCount(const QString& text, const QFont& font, qreal width)
{
    return int(wrappedLineStarts(text, font, width).size());
}

} // namespace

class TextLinesTest : public QObject {
    Q_OBJECT

private slots:
    void cutsToTheLinesAllowed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: cut, checked by its lines
        const QString words = QStringLiteral("sqlite3 chunks.sqlite 'SELECT title, start, end FROM timeline_cards WHERE day = ?' ");
        QTest::newRow("fits") << QStringLiteral("ls -la") << QStringLiteral("ls -la");
        QTest::newRow("three lines fit") << QStringLiteral("a\nb\nc") << QStringLiteral("a\nb\nc");
        QTest::newRow("a fourth line") << QStringLiteral("a\nb\nc\nd") << QStringLiteral("a\nb\nc…");
        QTest::newRow("trailing blank lines") << QStringLiteral("a\nb\nc\n\n") << QStringLiteral("a\nb\nc\n\n");
        QTest::newRow("long words wrap") << words.repeated(6) << QString();
        QTest::newRow("one unbroken word") << QStringLiteral("x").repeated(2000) << QString();
        QTest::newRow("wide characters") << QStringLiteral("日本語のコマンド").repeated(40) << QString();
    }
    void cutsToTheLinesAllowed()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QFont font = monospace();
        const qreal width = 240;
        const QString cut = elidedToLines(text, font, width, 3);
        if (!expected.isEmpty()) {
            QCOMPARE(cut, expected);
            return;
        }
        QVERIFY(cut.endsWith(QChar(0x2026)));
        QCOMPARE(lineCount(cut, font, width), 3);
        QVERIFY(text.startsWith(cut.chopped(1)));
    }

    void nothingToCutWithoutRoom()
    {
        QCOMPARE(elidedToLines(QStringLiteral("a\nb"), monospace(), 0, 1), QStringLiteral("a\nb"));
        QCOMPARE(elidedToLines(QString(), monospace(), 100, 3), QString());
    }
};

QTEST_MAIN(TextLinesTest)
#include "tst_text_lines.moc"
