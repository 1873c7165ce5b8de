#include "Platform/PortalParentWindow.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// The window the portal's dialogs open over, as a request on a worker
// thread reads it: a window on its way is waited for until it is named, or
// gone, or the request stops; nothing waits on the GUI thread, where the
// name comes.
class PortalParentWindowTests : public QObject {
    Q_OBJECT

private slots:
    void aRequestWaitsForTheWindowOnItsWay_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("handle");
        QTest::newRow("named") << QStringLiteral("named") << QStringLiteral("wayland:0f3c-11");
        QTest::newRow("hidden before it was named") << QStringLiteral("cleared") << QString();
        QTest::newRow("the request stops (the quit)") << QStringLiteral("stopped") << QString();
    }

    void aRequestWaitsForTheWindowOnItsWay()
    {
        QFETCH(QString, end);
        QFETCH(QString, handle);
        PortalParentWindow parent;
        parent.expectWindow();
        std::atomic<bool> stop{false};
        std::atomic<bool> returned{false};
        QString read = QStringLiteral("unread");
        const std::unique_ptr<QThread> request(QThread::create([&] {
            read = parent.handle(QDeadlineTimer(QDeadlineTimer::Forever), [&] { return stop.load(); });
            returned = true;
        }));
        request->start();
        QTest::qWait(300);
        QVERIFY(!returned); // still waiting

        if (end == QLatin1String("named")) {
            parent.set(handle);
        } else if (end == QLatin1String("cleared")) {
            parent.clear();
        } else {
            stop = true;
            parent.wake();
        }
        QVERIFY(request->wait(10000));
        QCOMPARE(read, handle);
    }

    void nothingWaitsWithoutAWindowOnItsWayNorOnTheGuiThread()
    {
        PortalParentWindow parent;
        parent.set(QStringLiteral("x11:3a00007"));
        QString read;
        const std::unique_ptr<QThread> request(
            QThread::create([&] { read = parent.handle(QDeadlineTimer(QDeadlineTimer::Forever)); }));
        request->start();
        QVERIFY(request->wait(10000));
        QCOMPARE(read, QStringLiteral("x11:3a00007"));

        // Shown again: on the GUI thread the name known now is read at once.
        parent.clear();
        parent.expectWindow();
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(parent.handle(QDeadlineTimer(20000)), QString());
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    }
};

QTEST_GUILESS_MAIN(PortalParentWindowTests)
#include "tst_portal_parent_window.moc"
