// The whole program in a system tray (trayer on the test's X display): the
// icon shows whether recording is on, a click opens the menu below it and a
// second click, a click elsewhere or Escape closes it (choosing a pause length
// or Resume leaves it open), and once closed none of its rows is left in the
// accessibility tree; the menu pauses and resumes (read and pressed over
// AT-SPI), deep links turn the icon too, and a timed pause outlives a restart
// and ends by itself.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace {

// The tray runs along the top edge; the icons are drawn in these colours.
constexpr int kTrayHeight = 24;
const QColor kOnColour(0xF2, 0x5C, 0x3C);
const QColor kOffColour(0x8A, 0x8A, 0x8E);

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 30 && std::abs(a.green() - b.green()) < 30 && std::abs(a.blue() - b.blue()) < 30;
}

// The centre of the pixels of that colour in the tray; none when fewer than
// a handful show. Only the tray's own area counts: the program's window opens
// at the top-left corner (there is no window manager), and the grey edges of
// its menu bar's text lie along the same edge.
std::optional<QPoint> findIcon(const AppSandbox& sandbox, const QColor& colour)
{
    const QRect tray = sandbox.trayArea();
    if (tray.isEmpty())
        return std::nullopt;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage area = screen->grabWindow(0, tray.x(), tray.y(), tray.width(), tray.height()).toImage();
    QRect found;
    int count = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            if (near(area.pixelColor(x, y), colour)) {
                found |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    if (count < 8)
        return std::nullopt;
    return found.center() + tray.topLeft();
}

// Waits for the icon of one state to show (and the other's to be gone).
std::optional<QPoint> waitForIcon(const AppSandbox& sandbox, bool recording, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        const auto wanted = findIcon(sandbox, recording ? kOnColour : kOffColour);
        if (wanted && !findIcon(sandbox, recording ? kOffColour : kOnColour))
            return wanted;
        QTest::qWait(250);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

// The seconds the menu's countdown shows; none when it shows none.
std::optional<int> countdownSeconds(const AppSandbox& sandbox)
{
    static const QRegularExpression badge(QStringLiteral("\tOmbrix paused for (\\d+):(\\d\\d)\t[^\n]*showing"));
    const auto match = badge.match(sandbox.accessibleTree());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

// Waits until no showing node has that name.
bool waitForGone(const AppSandbox& sandbox, const QString& name, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (sandbox.waitForAccessible(name, QStringLiteral("push button"), 500)) {
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

const QString kButton = QStringLiteral("push button");
// A point of the bare display: below the program's window, away from the tray.
const QPoint kOutside(1700, 950);

} // namespace

class TrayTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* tool : {"trayer", "xdotool"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool))));
    }

    void theIconFollowsRecordingAndItsMenuControlsIt()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false, .trayHost = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}});
        QVERIFY(sandbox.launch());

        const auto icon = waitForIcon(sandbox, true);
        QVERIFY2(icon, sandbox.output().constData());

        // A click opens the menu below the icon, every row named.
        QVERIFY(AppSandbox::clickAt(*icon));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("30 Mins"), kButton), sandbox.output().constData());
        const QRect option = sandbox.accessibleExtents(QStringLiteral("30 Mins"), kButton);
        QVERIFY2(option.top() >= kTrayHeight && option.bottom() < kTrayHeight + 200, qPrintable(QString::number(option.top())));
        QVERIFY(std::abs(option.center().x() - icon->x()) < 220);
        const QString tree = sandbox.accessibleTree();
        for (const QString& name : {u"Pause Ombrix"_qs, u"15 Mins"_qs, u"1 Hour"_qs, u"∞"_qs, u"Open Ombrix"_qs,
                                    u"Open Recordings"_qs, u"Check for Updates"_qs, u"Quit Completely"_qs})
            QVERIFY2(tree.contains(QLatin1Char('\t') + name + QLatin1Char('\t')), qPrintable(name + u"\n"_qs + tree));

        // "30 Mins": paused for 1,800 s, the countdown running while the menu stays open.
        const double pausedAt = QDateTime::currentSecsSinceEpoch();
        QVERIFY(sandbox.pressAccessible(QStringLiteral("30 Mins"), kButton));
        QVERIFY(waitForIcon(sandbox, false));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Resume Ombrix"), kButton));
        const auto first = countdownSeconds(sandbox);
        QVERIFY(first && *first <= 1800 && *first > 1700);
        BOUNDED_TRY_VERIFY(countdownSeconds(sandbox).value_or(1800) <= *first - 2, 30000);
        const QJsonObject pause = sandbox.settings().value(QStringLiteral("timedRecordingPause")).toObject();
        QCOMPARE(pause.value(QStringLiteral("duration")).toString(), QStringLiteral("30_mins"));
        QVERIFY(std::abs(pause.value(QStringLiteral("endTime")).toDouble() - (pausedAt + 1800)) < 60);
        QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true)); // timed: not saved off

        // A click anywhere else closes it, as it closes a menu, though on a
        // bare display nothing moves the keyboard focus; Escape does too.
        QVERIFY(AppSandbox::clickAt(kOutside));
        QVERIFY2(waitForGone(sandbox, QStringLiteral("Resume Ombrix")), qPrintable(sandbox.accessibleTree()));
        // Closed, the menu (kept for its next opening) leaves the tree: a
        // screen reader finds none of its rows, hidden or said to be enabled.
        {
            const QString closed = sandbox.accessibleTree();
            for (const QString& name : {u"Resume Ombrix"_qs, u"Open Ombrix"_qs, u"Quit Completely"_qs})
                QVERIFY2(!closed.contains(QLatin1Char('\t') + name + QLatin1Char('\t')), qPrintable(name + u"\n"_qs + closed));
        }
        QVERIFY(AppSandbox::clickAt(*icon));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Resume Ombrix"), kButton));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        QVERIFY(waitForGone(sandbox, QStringLiteral("Resume Ombrix")));

        // A second click closes it; a third opens a new one.
        QVERIFY(AppSandbox::clickAt(*icon));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Resume Ombrix"), kButton));
        QVERIFY(AppSandbox::clickAt(*icon));
        QVERIFY(waitForGone(sandbox, QStringLiteral("Resume Ombrix")));
        QVERIFY(AppSandbox::clickAt(*icon));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Resume Ombrix"), kButton));
        QVERIFY(waitForIcon(sandbox, true));
        QVERIFY(!sandbox.settings().contains(QStringLiteral("timedRecordingPause")));

        // "∞" saves recording as off.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("∞"), kButton));
        QVERIFY(waitForIcon(sandbox, false));
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 10000);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Resume Ombrix"), kButton));
        QVERIFY(!countdownSeconds(sandbox));

        // Links from a second launch turn the icon as well.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://resume")}), 0);
        QVERIFY(waitForIcon(sandbox, true));
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://pause")}), 0);
        QVERIFY(waitForIcon(sandbox, false));

        QCOMPARE(sandbox.terminate(), 0);
    }

    void aTimedPauseOutlivesARestartAndEndsByItself()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false, .trayHost = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}});
        QVERIFY(sandbox.launch());
        const auto icon = waitForIcon(sandbox, true);
        QVERIFY2(icon, sandbox.output().constData());
        QVERIFY(AppSandbox::clickAt(*icon));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("30 Mins"), kButton));
        QVERIFY(waitForIcon(sandbox, false));
        QCOMPARE(sandbox.terminate(), 0);

        QTest::qWait(10000);
        // Most of the half hour has gone by meanwhile: a minute is left.
        QJsonObject pause = sandbox.settings().value(QStringLiteral("timedRecordingPause")).toObject();
        QCOMPARE(pause.value(QStringLiteral("duration")).toString(), QStringLiteral("30_mins"));
        pause.insert(QStringLiteral("endTime"), double(QDateTime::currentSecsSinceEpoch() + 60));
        sandbox.writeSettings({{QStringLiteral("timedRecordingPause"), pause}});

        QVERIFY(sandbox.launch());
        QVERIFY2(waitForIcon(sandbox, false), sandbox.output().constData());
        QVERIFY(AppSandbox::clickAt(*waitForIcon(sandbox, false)));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Resume Ombrix"), kButton));
        QVERIFY(countdownSeconds(sandbox).value_or(0) > 0);
        QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true));

        // The end comes while the menu is open: recording resumes and the menu
        // offers the pause lengths again.
        QVERIFY(waitForIcon(sandbox, true, 120000));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("30 Mins"), kButton));
        QVERIFY(!sandbox.settings().contains(QStringLiteral("timedRecordingPause")));
        QCOMPARE(sandbox.terminate(), 0);
    }

    void withoutATrayTheProgramRunsAndItsWindowStaysReachable()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}});
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput("[StatusBar] No system tray", 60000), sandbox.output().constData());
        QCOMPARE(sandbox.runSecondLaunch({}), 0);
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(TrayTests)
#include "tst_x11_tray.moc"
