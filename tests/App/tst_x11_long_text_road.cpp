// Texts of megabytes in the whole program, with the accessibility bridge on
// (the sandbox runs it with QT_LINUX_ACCESSIBILITY_ALWAYS_ON):
// a day seeded with a card whose title is one unbroken word of 900,000
// characters and whose summary is as long, and a card of a category named
// as long. The day shows the cards with their texts elided, the card opens
// in the inspector, the week grid and the Daily and Chat pages come and go,
// and the program answers all along, ending in order when asked to.

#include "Core/Storage/StorageManager.h"
#include "Utilities/TextTrimming.h"
#include "helpers/AppSandbox.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

namespace {

// The program runs on a clock started at 14:00 today; the cards lie in the
// hour before, in the day it shows whatever the hour the test runs at.
QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

QDateTime seeded(int minutes) { return clockStart().addSecs((minutes - 60) * 60); }

} // namespace

class LongTextRoadTest : public QObject {
    Q_OBJECT

private slots:
    void megabyteTextsShowElidedAndTheProgramAnswers()
    {
        const QString title(900000, QLatin1Char('w'));
        const QString summary = QStringLiteral("Summary ") + QString(900000, QLatin1Char('s'));
        const QString category(900000, QLatin1Char('c'));
        const QString shownTitle = elidedTitle(title);
        QVERIFY(shownTitle.size() < 400);

        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        const QList<qint64> captures = sandbox.seedCaptures(seeded(0), 4, 10);
        TimelineSeed seed(sandbox.storage());
        seed.cardOverCaptures(captures, seeded(0), seeded(15), title, QStringLiteral("Work"), summary);
        seed.card(seeded(20), seeded(35), QStringLiteral("Shell session"), category);
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The day shows both cards, the long title elided.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Shell session"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree().left(4000)));
        QVERIFY2(sandbox.pressAccessible(shownTitle, QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree().left(4000)));
        // The inspector opens on it: the title label elided as well.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Change category"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree().left(4000)));
        QVERIFY(sandbox.waitForAccessible(shownTitle, QStringLiteral("label")));

        // Views come and go while the card stays selected.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Week"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(shownTitle, QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree().left(4000)));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Day"), QStringLiteral("push button")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Shell session"), QStringLiteral("push button"), 30000));
        for (const QString& page : {QStringLiteral("Daily"), QStringLiteral("Chat"), QStringLiteral("Timeline")})
            QVERIFY2(sandbox.pressAccessible(page, {}, 30000), qPrintable(sandbox.accessibleTree().left(4000)));
        QVERIFY(sandbox.pressAccessible(shownTitle, QStringLiteral("push button"), 30000));
        QVERIFY(sandbox.waitForAccessible(shownTitle, QStringLiteral("label")));

        // No node carries the whole text (the inspector's detailed summary,
        // read out as shown, carries what a body shows at most), and the
        // program still answers.
        const QString tree = sandbox.accessibleTree();
        QVERIFY(!tree.isEmpty());
        QVERIFY(!tree.contains(QString(DisplayTextLimit::body + 1, QLatin1Char('w'))));
        QVERIFY(!tree.contains(QString(DisplayTextLimit::body + 1, QLatin1Char('s'))));
        QVERIFY(!tree.contains(QString(1000, QLatin1Char('c'))));
        QVERIFY(sandbox.accessibleLatencyMs() >= 0);
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(LongTextRoadTest)
#include "tst_x11_long_text_road.moc"
