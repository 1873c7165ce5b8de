// Closing the main window of the built program as a window manager asks for
// it, with other programs busy on screen (a terminal scrolling a long listing
// over and over, another running top) and the program sharing its processor
// with three busy programs: openbox's close (_NET_CLOSE_WINDOW) and the bare
// WM_DELETE_WINDOW, thirty times, the window brought back by launching the
// program again in between, and once more after the closed window was given
// up and built anew. Every close hides the window (its X window no longer
// viewable, nothing of it in the accessibility tree), the program runs on in
// the background and records on.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/BusyProcessor.h"
#include "helpers/X11WindowManager.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString kTitle = QStringLiteral("Ombrix");
const QString kCaptures = QStringLiteral("SELECT COUNT(*) FROM screenshots");

// Terminals busy on screen, where the main window shows: one scrolling a long
// listing over and over, one running top.
class BusyTerminals {
public:
    bool start()
    {
        const QList<QStringList> terminals{
            {QStringLiteral("-geometry"), QStringLiteral("120x40+0+0"), QStringLiteral("-e"), QStringLiteral("sh"),
             QStringLiteral("-c"), QStringLiteral("while :; do ls -lR /usr/share; done")},
            {QStringLiteral("-geometry"), QStringLiteral("120x40+900+300"), QStringLiteral("-e"), QStringLiteral("top"),
             QStringLiteral("-d"), QStringLiteral("1")}};
        for (const QStringList& arguments : terminals) {
            auto terminal = std::make_unique<QProcess>();
            terminal->start(QStringLiteral("xterm"), arguments);
            if (!terminal->waitForStarted())
                return false;
            m_terminals.push_back(std::move(terminal));
        }
        return true;
    }
    bool areRunning() const
    {
        return std::all_of(m_terminals.begin(), m_terminals.end(),
                           [](const auto& terminal) { return terminal->state() == QProcess::Running; });
    }
    ~BusyTerminals()
    {
        for (const auto& terminal : m_terminals) {
            terminal->kill();
            terminal->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_terminals;
};

} // namespace

class WindowCloseRoadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* tool : {"openbox", "xterm", "top"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool))));
    }

    void everyCloseTheWindowManagerAsksForHidesTheWindow()
    {
        X11WindowManager windowManager;
        QVERIFY(windowManager.start());
        BusyTerminals terminals;
        QVERIFY(terminals.start());

        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        const BusyProcessor processor(3);
        QVERIFY(processor.isBusy(3));
        QVERIFY(processor.startOnIt([&] { return sandbox.launch(); }));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 90000),
                 qPrintable(sandbox.accessibleTree() + QString::fromLocal8Bit(sandbox.output())));
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(kCaptures) > 0, 30000);

        constexpr int cycles = 30;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (cycle > 0)
                QCOMPARE(sandbox.runSecondLaunch({}), 0);
            // The window shows its page, drawn and read by a screen reader.
            unsigned long window = 0;
            BOUNDED_TRY_VERIFY((window = X11WindowManager::shownWindow(kTitle)) != 0, 30000);
            QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 30000),
                     qPrintable(sandbox.accessibleTree()));

            const bool byWindowManager = cycle % 2 == 0;
            QVERIFY(byWindowManager ? X11WindowManager::requestClose(window)
                                    : X11WindowManager::sendDeleteWindow(window));
            const QString closed = QStringLiteral("close %1 (%2)").arg(cycle + 1).arg(
                byWindowManager ? QStringLiteral("_NET_CLOSE_WINDOW") : QStringLiteral("WM_DELETE_WINDOW"));
            BOUNDED_TRY_VERIFY2(X11WindowManager::shownWindow(kTitle) == 0,
                                qPrintable(closed + QStringLiteral(": the window still shows")), 10000);
            QVERIFY2(!sandbox.isShowing(QStringLiteral("Timeline")), qPrintable(closed + u'\n' + sandbox.accessibleTree()));
            QVERIFY2(sandbox.isRunning(), qPrintable(closed));
            QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true));
        }
        QVERIFY(terminals.areRunning());

        // Left closed, the window is given up; opened again it is built anew,
        // and that window closes too.
        QVERIFY2(sandbox.waitForOutput("[OmbrixApp] The closed window was given up", 60000),
                 sandbox.output().right(2000).constData());
        QCOMPARE(sandbox.runSecondLaunch({}), 0);
        QVERIFY2(sandbox.waitForOutput("[OmbrixApp] Window built in", 30000), sandbox.output().right(2000).constData());
        unsigned long rebuilt = 0;
        BOUNDED_TRY_VERIFY((rebuilt = X11WindowManager::shownWindow(kTitle)) != 0, 30000);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 30000));
        QVERIFY(X11WindowManager::requestClose(rebuilt));
        BOUNDED_TRY_VERIFY2(X11WindowManager::shownWindow(kTitle) == 0, "the window built anew still shows", 10000);
        QVERIFY(!sandbox.isShowing(QStringLiteral("Timeline")));

        // Recording went on with the window closed.
        const qint64 atLastClose = sandbox.queryNumber(kCaptures);
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(kCaptures) > atLastClose, 30000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(WindowCloseRoadTest)
#include "tst_x11_window_close_road.moc"
