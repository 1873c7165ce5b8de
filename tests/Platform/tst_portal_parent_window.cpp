#include "Platform/PortalParentWindow.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

const QString kHandle = QStringLiteral("wayland:0f3c-11");
// Longer than a request may take to end (Request::ends()): a request that
// waits for the focus where it must not does not end in time.
constexpr std::chrono::milliseconds kLongFocusWait{120000};
constexpr std::chrono::milliseconds kShortFocusWait{400};

// A portal request reading the parent window on a thread of its own, as the
// screen cast's worker does. A request that does not end is left to the
// program's exit, with the window it reads: the test reports it and goes on
// instead of hanging on it.
class Request {
public:
    Request(std::shared_ptr<PortalParentWindow> parent, QDeadlineTimer deadline)
        : m_state(std::make_shared<State>()), m_parent(parent)
    {
        m_thread.reset(QThread::create([parent, deadline, state = m_state] {
            state->read = parent->handle(deadline, [state] { return state->stop.load(); });
            state->returned = true;
        }));
        m_elapsed.start();
        m_thread->start();
    }
    ~Request()
    {
        if (!m_thread->isFinished()) {
            // Given one more way out; failing that, left running.
            m_state->stop = true;
            m_parent->clear();
            if (!m_thread->wait(5000))
                (void)m_thread.release();
        }
    }

    bool returned() const { return m_state->returned; }
    // Waits (at most long enough to tell a wait without end) for its end.
    bool ends() { return m_thread->wait(20000); }
    qint64 tookMs() const { return m_elapsed.elapsed(); }
    QString read() const { return m_state->read; }
    void stop()
    {
        m_state->stop = true;
        m_parent->wake();
    }

private:
    struct State {
        std::atomic<bool> stop{false};
        std::atomic<bool> returned{false};
        QString read = QStringLiteral("unread");
    };
    std::shared_ptr<State> m_state;
    std::shared_ptr<PortalParentWindow> m_parent;
    std::unique_ptr<QThread> m_thread;
    QElapsedTimer m_elapsed;
};

} // namespace

// The window the portal's dialogs open over, as a request on a worker
// thread reads it: named only while it has the focus (a dialog over a
// minimized window, or a window on another workspace, is hidden with it); a
// window on its way is waited for until it is named and focused, or gone, or
// the request stops, or the wait's time is up; nothing waits on the GUI
// thread, where the name and the focus come.
class PortalParentWindowTests : public QObject {
    Q_OBJECT

private slots:
    void aRequestWaitsForTheWindowOnItsWay_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("handle");
        QTest::newRow("named, then focused") << QStringLiteral("named") << kHandle;
        QTest::newRow("focused, then named") << QStringLiteral("focused") << kHandle;
        QTest::newRow("hidden before it was named") << QStringLiteral("cleared") << QString();
        QTest::newRow("the request stops (the quit)") << QStringLiteral("stopped") << QString();
        QTest::newRow("named, then the request stops (the quit)") << QStringLiteral("named, stopped") << QString();
    }

    void aRequestWaitsForTheWindowOnItsWay()
    {
        QFETCH(QString, end);
        QFETCH(QString, handle);
        const auto parent = std::make_shared<PortalParentWindow>(kLongFocusWait);
        parent->expectWindow();
        Request request(parent, QDeadlineTimer(QDeadlineTimer::Forever));
        QTest::qWait(300);
        QVERIFY(!request.returned()); // still waiting

        if (end == QLatin1String("named")) {
            parent->set(handle);
            QTest::qWait(100);
            QVERIFY(!request.returned()); // named: the focus comes next
            parent->setFocused(true);
        } else if (end == QLatin1String("focused")) {
            parent->setFocused(true);
            QTest::qWait(100);
            QVERIFY(!request.returned());
            parent->set(handle);
        } else if (end == QLatin1String("named, stopped")) {
            parent->set(kHandle);
            QTest::qWait(100);
            QVERIFY(!request.returned()); // waiting for the focus now
            request.stop();
        } else if (end == QLatin1String("cleared")) {
            parent->clear();
        } else {
            request.stop();
        }
        QVERIFY(request.ends());
        QCOMPARE(request.read(), handle);
    }

    // A window the person does not have in front of them is not named: the
    // dialog opens on its own. Known so at once, nothing waited for.
    void aWindowWithoutTheFocusIsNotNamed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("focus lost (minimized, another workspace, another window in front)") << QStringLiteral("lost");
        QTest::newRow("shown again, focused again") << QStringLiteral("again");
        QTest::newRow("hidden (closed to the tray)") << QStringLiteral("hidden");
        QTest::newRow("shown, focused, the compositor names no window") << QStringLiteral("unnamed");
    }

    void aWindowWithoutTheFocusIsNotNamed()
    {
        QFETCH(QString, how);
        const auto parent = std::make_shared<PortalParentWindow>(kLongFocusWait);
        parent->expectWindow();
        parent->set(how == QLatin1String("unnamed") ? QString() : kHandle);
        parent->setFocused(true);
        QString expected;
        if (how == QLatin1String("lost")) {
            parent->setFocused(false);
        } else if (how == QLatin1String("again")) {
            parent->clear();
            parent->expectWindow();
            parent->set(kHandle);
            parent->setFocused(true);
            expected = kHandle;
        } else if (how == QLatin1String("hidden")) {
            parent->clear();
        }
        Request request(parent, QDeadlineTimer(QDeadlineTimer::Forever));
        QVERIFY(request.ends());
        QCOMPARE(request.read(), expected);
    }

    // What is on its way and never comes is waited for until the request's
    // deadline (its name) or a moment (its focus), and then no longer: the
    // dialog opens on its own.
    void aWaitForWhatNeverComesEnds_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("shown, never named") << false;
        QTest::newRow("named, never focused") << true;
    }

    void aWaitForWhatNeverComesEnds()
    {
        QFETCH(bool, named);
        // Never named: the focus is not what is waited for.
        const auto parent = std::make_shared<PortalParentWindow>(named ? kShortFocusWait : kLongFocusWait);
        parent->expectWindow();
        if (named)
            parent->set(kHandle);
        constexpr int kDeadlineMs = 500;
        const qint64 least = named ? kShortFocusWait.count() : kDeadlineMs;
        {
            Request request(parent, named ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(kDeadlineMs));
            QVERIFY2(request.ends(), "the wait did not end");
            QCOMPARE(request.read(), QString());
            QVERIFY2(request.tookMs() >= least - 50, qPrintable(QString::number(request.tookMs())));
        }
        if (named) {
            // Not given after all: the next request does not wait for it
            // again (were it to, it would end only after the long wait).
            const auto again = std::make_shared<PortalParentWindow>(kLongFocusWait);
            again->expectWindow();
            again->set(kHandle);
            {
                Request first(again, QDeadlineTimer(300));
                QVERIFY(first.ends());
            }
            Request second(again, QDeadlineTimer(QDeadlineTimer::Forever));
            QVERIFY2(second.ends(), "the second request waited for the focus again");
            QCOMPARE(second.read(), QString());
            // The focus given later names it.
            again->setFocused(true);
            Request focused(again, QDeadlineTimer(QDeadlineTimer::Forever));
            QVERIFY(focused.ends());
            QCOMPARE(focused.read(), kHandle);
        }
    }

    void nothingWaitsOnTheGuiThread()
    {
        PortalParentWindow parent;
        parent.set(QStringLiteral("x11:3a00007"));
        parent.setFocused(true);
        QCOMPARE(parent.handle(QDeadlineTimer(QDeadlineTimer::Forever)), QStringLiteral("x11:3a00007"));

        // Shown again: on the GUI thread what is known now is read at once.
        parent.clear();
        parent.expectWindow();
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(parent.handle(QDeadlineTimer(20000)), QString());
        parent.set(QStringLiteral("x11:3a00007"));
        QCOMPARE(parent.handle(QDeadlineTimer(20000)), QString());
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    }
};

QTEST_GUILESS_MAIN(PortalParentWindowTests)
#include "tst_portal_parent_window.moc"
