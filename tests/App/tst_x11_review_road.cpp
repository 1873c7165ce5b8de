// The timeline review in the whole program, driven from outside: a day
// seeded with captures in real segments, three cards and a "System" card.
// The footer's button opens the review on the first card with a decoded
// frame; a real mouse drag, then "z", Up, Left and Right rate the cards; the
// stored ratings cover each card once with its last rating; the summary
// shows the durations and closing it leaves nothing to review.

#include "Core/Storage/StorageManager.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TimelineSeed.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

// The program runs on a clock started at 14:00 today; the cards lie an hour
// before, in the day it shows whatever the hour the test runs at.
QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

QDateTime seeded(int minutes)
{
    return clockStart().addSecs((minutes - 60) * 60);
}

// Whether the screen shows a capture in `area`: the seeded captures are
// light, saturated colours; the empty media is grey.
bool showsACapture(const QRect& area)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage();
    int coloured = 0;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4) {
            const QColor c = shot.pixelColor(x, y);
            if (c.hsvSaturation() >= 40 && c.value() >= 180)
                ++coloured;
        }
    return coloured > (shot.width() / 4) * (shot.height() / 4) / 3;
}

} // namespace

class ReviewRoadTest : public QObject {
    Q_OBJECT

private slots:
    void reviewADay()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        TimelineSeed seed(sandbox.storage());
        const QStringList titles{QStringLiteral("Drafting the plan"), QStringLiteral("Reading the news"),
                                 QStringLiteral("Fixing the build")};
        QList<std::pair<qint64, qint64>> spans;
        for (int i = 0; i < 3; ++i) {
            const QList<qint64> captures = sandbox.seedCaptures(seeded(10 * i), 31, 10);
            seed.cardOverCaptures(captures, seeded(10 * i), seeded(10 * i + 5), titles[i], QStringLiteral("Work"));
            spans.append({seeded(10 * i).toSecsSinceEpoch(), seeded(10 * i + 5).toSecsSinceEpoch()});
        }
        seed.cardOverCaptures(sandbox.seedCaptures(seeded(40), 7, 10), seeded(40), seeded(45),
                              QStringLiteral("Software update"), QStringLiteral("System"));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(QStringLiteral("3 cards to review"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(titles[0], QStringLiteral("heading"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("1/3")));
        // Read again at each try: the card settles its size (and place) as
        // the review's layout does, which on a busy machine may come after
        // its first frame.
        QRect media;
        BOUNDED_TRY_VERIFY2((media = sandbox.accessibleExtents(QStringLiteral("Play or pause the recording"))).isValid()
                                && showsACapture(media.adjusted(10, 10, -10, -40)),
                            qPrintable(QStringLiteral("media at %1,%2 %3x%4")
                                           .arg(media.x()).arg(media.y()).arg(media.width()).arg(media.height())),
                            20000);

        const auto ratings = [&] {
            return sandbox.queryText(QStringLiteral("SELECT group_concat(start_ts || '-' || end_ts || ':' || rating, ' ') "
                                                    "FROM (SELECT * FROM timeline_review_ratings ORDER BY start_ts)"));
        };
        const auto row = [&](int card, const QString& rating) {
            return QStringLiteral("%1-%2:%3").arg(spans[card].first).arg(spans[card].second).arg(rating);
        };

        // A real drag of 200 pixels to the right rates the first card focused.
        QVERIFY(AppSandbox::dragBy(media.center(), QPoint(200, 0)));
        BOUNDED_TRY_COMPARE(ratings(), row(0, QStringLiteral("focused")), 20000);
        QTest::qWait(800);
        // "z" brings it back; Up rates it neutral instead.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("z")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("1/3"), QString(), 20000), qPrintable(sandbox.accessibleTree()));
        QTest::qWait(800);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Up")));
        BOUNDED_TRY_COMPARE(ratings(), row(0, QStringLiteral("neutral")), 20000);
        QTest::qWait(800);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Left")));
        BOUNDED_TRY_COMPARE(ratings(), row(0, QStringLiteral("neutral")) + ' ' + row(1, QStringLiteral("distracted")),
                            20000);
        QTest::qWait(800);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Right")));
        BOUNDED_TRY_COMPARE(ratings(),
                            row(0, QStringLiteral("neutral")) + ' ' + row(1, QStringLiteral("distracted")) + ' '
                                + row(2, QStringLiteral("focused")),
                            20000);

        // The summary with the day's durations, then "Close".
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("All caught up!"), QString(), 20000),
                 qPrintable(sandbox.accessibleTree()));
        for (const QString& line : {QStringLiteral("Distracted 5m"), QStringLiteral("Neutral 5m"), QStringLiteral("Focused 5m")})
            QVERIFY2(sandbox.waitForAccessible(line, QString(), 20000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Close"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(!sandbox.waitForAccessible(QStringLiteral("All caught up!"), QString(), 1000), 20000);
        QVERIFY(!sandbox.waitForAccessible(QStringLiteral("3 cards to review"), QStringLiteral("push button"), 3000));
        QVERIFY(!sandbox.waitForAccessible(QStringLiteral("1 cards to review"), QStringLiteral("push button"), 1000));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ReviewRoadTest)
#include "tst_x11_review_road.moc"
