// The Chat tab's welcome card in the whole program: "Unlock Beta" opens the
// empty chat, whose card first shows blurred, then settles sharp, nothing of
// its blur left, with its shadow below it. The card's area is read from the
// screen as fast as it can be while the card enters; the frames on screen 0,
// 0.1 and 0.4 s after it first shows are saved as pictures
// (build/tests/screenshots/chat/welcome_road_*.png).

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

const QString kButton = QStringLiteral("push button");

struct Frame {
    qint64 ms;
    QImage image;
};

// The lightness range of `area` and its largest step between two
// neighbouring pixels of a row: text drawn sharp at any opacity steps by
// most of its range, blurred text by a small part of it.
struct Sharpness {
    int range = 0;
    int step = 0;
    qreal ratio() const { return range > 0 ? qreal(step) / range : 0; }
};

Sharpness sharpness(const QImage& image, const QRect& area)
{
    Sharpness s;
    int lightest = 0, darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            lightest = std::max(lightest, grey);
            darkest = std::min(darkest, grey);
            if (x < area.right())
                s.step = std::max(s.step, std::abs(grey - qGray(image.pixel(x + 1, y))));
        }
    s.range = lightest - darkest;
    return s;
}

QImage readScreen(const QRect& area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class ChatWelcomeRoadTest : public QObject {
    Q_OBJECT

private slots:
    void theWelcomeCardSharpensFromABlur()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // A Gemini key is the runtime that unlocks the chat.
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), QStringLiteral("AIzaChatWelcomeKey0123456789")));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        TimelineSeed(sandbox.storage()).batches(40, QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)));
        sandbox.closeStorage();

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        // The launch animation covers the window until it has played.
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Ombrix is starting")), 60000);
        const QRect unlock = sandbox.settledExtents(QStringLiteral("Unlock Beta"), kButton, 60000);
        if (unlock.isEmpty())
            qWarning().noquote() << sandbox.accessibleTree();
        QVERIFY(!unlock.isEmpty());
        const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
        QVERIFY2(!window.isEmpty(), qPrintable(sandbox.accessibleTree()));
        // The card lies at the top of the chat column, centred like the unlock screen.
        const QRect area = QRect(unlock.center().x() - 420, window.top(), 840, 460).intersected(window);

        // The click, then the pointer away from the card (whose rows it
        // would light up), sent while the screen is read frame after frame
        // from before the click on: the click tool may take its time to end.
        // A frame is kept when it differs from the one before; the reading
        // goes on until 2.5 s after the tool has ended.
        QList<Frame> frames;
        QElapsedTimer clock;
        QProcess click;
        click.start(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(unlock.center().x()), QString::number(unlock.center().y()),
                     QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("mousemove"),
                     QString::number(window.right() + 40), QString::number(window.bottom() + 40)});
        QVERIFY(click.waitForStarted(10000));
        clock.start();
        qint64 clicked = -1;
        while (clicked < 0 || clock.elapsed() < clicked + 2500) {
            QImage image = readScreen(area);
            if (frames.isEmpty() || frames.last().image != image)
                frames.append({clock.elapsed(), std::move(image)});
            if (clicked < 0 && (click.waitForFinished(0) || click.state() == QProcess::NotRunning))
                clicked = clock.elapsed();
            QVERIFY2(clock.elapsed() < 30000, "the click tool did not end");
        }
        QVERIFY(click.exitStatus() == QProcess::NormalExit && click.exitCode() == 0);

        // The card has settled: its first question says where its title is
        // (above the unlock screen's title, which fades out meanwhile).
        const QRect row = sandbox.settledExtents(QStringLiteral("Generate standup notes for yesterday"), kButton);
        QVERIFY2(!row.isEmpty(), qPrintable(sandbox.accessibleTree()));
        const QRect texts = QRect(row.left() + 54, row.top() - 118, 300, 40).translated(-area.topLeft());
        QVERIFY2(QRect(QPoint(0, 0), area.size()).contains(texts), "the card's texts lie outside the frames read");
        const Frame settled{clock.elapsed(), readScreen(area)};
        const Sharpness sharp = sharpness(settled.image, texts);
        QVERIFY2(sharp.range > 100 && sharp.ratio() > 0.5, qPrintable(QStringLiteral("%1 %2").arg(sharp.range).arg(sharp.step)));

        // The card's first frame. How many frames of the entrance a busy
        // machine draws varies, so the blur's look is checked on the view
        // itself; here the frames are logged (sharpest step / range).
        qint64 shown = -1;
        QStringList seen;
        for (const Frame& frame : std::as_const(frames)) {
            const Sharpness s = sharpness(frame.image, texts);
            if (shown < 0 && s.range < 12)
                continue; // not shown yet
            if (shown < 0)
                shown = frame.ms;
            seen.append(QStringLiteral("%1 ms: %2/%3").arg(frame.ms - shown).arg(s.step).arg(s.range));
        }
        QVERIFY2(shown >= 0, "the card never showed");
        // It first shows blurred: no sharp edge in its texts yet.
        for (const Frame& frame : std::as_const(frames))
            if (frame.ms == shown) {
                const Sharpness first = sharpness(frame.image, texts);
                QVERIFY2(first.ratio() < 0.5, qPrintable(QStringLiteral("first frame %1/%2; %3")
                                                             .arg(first.step).arg(first.range).arg(seen.join(u", "))));
            }
        qInfo().noquote() << "settled" << sharp.step << "/" << sharp.range << "; frames:" << seen.join(QStringLiteral(", "));
        // The last frames read are the settled card: the blur does not stay.
        const Sharpness last = sharpness(frames.last().image, texts);
        QVERIFY2(last.range == sharp.range && last.step == sharp.step,
                 qPrintable(QStringLiteral("%1/%2").arg(last.step).arg(last.range)));

        // Its shadow: just below the card (24 pt below its last question)
        // the page is darker than farther down.
        const QRect lastRow = sandbox.settledExtents(QStringLiteral("Compare this week to last week"), kButton);
        QVERIFY2(!lastRow.isEmpty(), qPrintable(sandbox.accessibleTree()));
        const QImage below =
            readScreen(QRect(lastRow.left() + lastRow.width() / 3, lastRow.bottom() + 24, lastRow.width() / 3, 50));
        const auto rowLightness = [&](int y) {
            int sum = 0;
            for (int x = 0; x < below.width(); ++x)
                sum += qGray(below.pixel(x, y));
            return qreal(sum) / below.width();
        };
        const qreal shadow = rowLightness(45) - rowLightness(3);
        QVERIFY2(shadow >= 4, qPrintable(QStringLiteral("%1 levels darker below the card").arg(shadow)));

        // The pictures of the entrance.
        QDir().mkpath(TestPaths::screenshots("/chat"));
        for (const qint64 at : {0, 100, 400}) {
            // The frame on screen then: the last one read by then.
            const Frame* onScreen = nullptr;
            for (const Frame& frame : std::as_const(frames))
                if (frame.ms >= shown && frame.ms <= shown + at)
                    onScreen = &frame;
            onScreen->image.save(TestPaths::screenshots("/chat/welcome_road_%1ms.png").arg(at));
        }

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ChatWelcomeRoadTest)
#include "tst_x11_chat_welcome_road.moc"
