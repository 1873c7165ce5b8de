// The idle reset on a hand-driven clock: the threshold and check period from
// the settings, when a reset is raised and raised again, the catch-up on
// becoming active, and which input counts as the person being there.

#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/InactivityMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock;
    InactivityMonitor monitor{settings, clock};
};

} // namespace

class InactivityMonitorTests : public QObject {
    Q_OBJECT

private slots:
    void thresholdAndCheckPeriodComeFromTheSettings_data()
    {
        QTest::addColumn<QVariant>("secondsOverride");
        QTest::addColumn<QVariant>("minutes");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("period");
        const QVariant none;
        QTest::newRow("nothing set") << none << none << 900.0 << 60;
        QTest::newRow("30 s override") << QVariant(30.0) << QVariant(5) << 30.0 << 15;
        QTest::newRow("6 s override") << QVariant(6.0) << none << 6.0 << 5;
        QTest::newRow("zero override, 2 minutes") << QVariant(0.0) << QVariant(2) << 120.0 << 60;
        QTest::newRow("negative override") << QVariant(-5.0) << none << 900.0 << 60;
        QTest::newRow("zero minutes") << none << QVariant(0) << 900.0 << 60;
        QTest::newRow("a minute") << none << QVariant(1) << 60.0 << 30;
    }
    void thresholdAndCheckPeriodComeFromTheSettings()
    {
        QFETCH(QVariant, secondsOverride);
        QFETCH(QVariant, minutes);
        QFETCH(double, threshold);
        QFETCH(int, period);
        Fixture f;
        if (secondsOverride.isValid())
            f.settings.setValue(InactivityMonitor::secondsOverrideKey(), secondsOverride.toDouble());
        if (minutes.isValid())
            f.settings.setInt64(InactivityMonitor::legacyMinutesKey(), minutes.toInt());
        QCOMPARE(f.monitor.thresholdSeconds(), threshold);
        f.monitor.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(f.monitor.isChecking());
        QCOMPARE(f.monitor.checkTimerIntervalMs(), period * 1000);
    }

    void resetsComeAThresholdApartWithoutInteraction()
    {
        Fixture f;
        QSignalSpy raised(&f.monitor, &InactivityMonitor::pendingResetChanged);
        f.clock.advance(899);
        f.monitor.checkIdle();
        QVERIFY(!f.monitor.pendingReset());
        f.clock.advance(1);
        f.monitor.checkIdle();
        QVERIFY(f.monitor.pendingReset());

        // While raised, checks change nothing.
        f.clock.advance(5000);
        f.monitor.checkIdle();
        QCOMPARE(raised.count(), 1);

        f.monitor.markHandledIfPending();
        QVERIFY(!f.monitor.pendingReset());
        f.monitor.markHandledIfPending();
        QCOMPARE(raised.count(), 2);

        // The last reset was raised 5000 s ago at the clock's 900: one more
        // threshold must pass since then.
        f.monitor.checkIdle();
        QVERIFY(f.monitor.pendingReset());
        f.monitor.markHandledIfPending();
        f.clock.advance(899);
        f.monitor.checkIdle();
        QVERIFY(!f.monitor.pendingReset());
        f.clock.advance(1);
        f.monitor.checkIdle();
        QVERIFY(f.monitor.pendingReset());
    }

    void interactionClearsTheLastResetSoTheNextIdleSpellResetsAtOnce()
    {
        Fixture f;
        f.clock.advance(900);
        f.monitor.checkIdle();
        f.monitor.markHandledIfPending();
        f.clock.advance(10);
        f.monitor.handleInteraction();
        f.clock.advance(899);
        f.monitor.checkIdle();
        QVERIFY(!f.monitor.pendingReset());
        f.clock.advance(1);
        f.monitor.checkIdle();
        QVERIFY(f.monitor.pendingReset());
    }

    void comingBackFromTheBackgroundChecksAtOnce()
    {
        Fixture f;
        f.monitor.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(f.monitor.isChecking());
        f.monitor.applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(!f.monitor.isChecking());
        f.clock.advance(3600);
        QVERIFY(!f.monitor.pendingReset());
        f.monitor.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(f.monitor.pendingReset());
        QVERIFY(f.monitor.isChecking());
    }

    // Presses, clicks and scrolling count; moving the pointer and releasing
    // keys do not. The events reach their receivers unchanged.
    void whichInputCounts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("counts");
        QTest::newRow("key press") << int(QEvent::KeyPress) << true;
        QTest::newRow("button press") << int(QEvent::MouseButtonPress) << true;
        QTest::newRow("wheel") << int(QEvent::Wheel) << true;
        QTest::newRow("pointer move") << int(QEvent::MouseMove) << false;
        QTest::newRow("key release") << int(QEvent::KeyRelease) << false;
    }
    void whichInputCounts()
    {
        QFETCH(int, kind);
        QFETCH(bool, counts);
        Fixture f;
        f.monitor.start();
        f.monitor.start(); // installs nothing twice
        f.clock.advance(500);

        QObject receiver;
        const QPointF at(5, 5);
        std::unique_ptr<QEvent> event;
        switch (QEvent::Type(kind)) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: event = std::make_unique<QKeyEvent>(QEvent::Type(kind), Qt::Key_A, Qt::NoModifier); break;
        case QEvent::Wheel:
            event = std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                  Qt::NoScrollPhase, false);
            break;
        default:
            event = std::make_unique<QMouseEvent>(QEvent::Type(kind), at, at, Qt::LeftButton, Qt::LeftButton,
                                                  Qt::NoModifier);
        }
        QCoreApplication::sendEvent(&receiver, event.get());

        f.clock.advance(400); // 900 s after the start, 400 s after the event
        f.monitor.checkIdle();
        QCOMPARE(f.monitor.pendingReset(), !counts);
    }
};

QTEST_MAIN(InactivityMonitorTests)
#include "tst_inactivity_monitor.moc"
