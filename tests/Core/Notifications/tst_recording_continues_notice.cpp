// The notice that recording goes on behind a closed window: only while
// recording and without a tray, once a run, saying how to stop.

#include "Core/Notifications/RecordingContinuesNotice.h"

#include <QTest>

class RecordingContinuesNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void closingTheWindowNotifiesOnceWhileRecordingWithoutATray_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("notices");
        QTest::newRow("recording, no tray") << true << false << 1;
        QTest::newRow("recording, a tray") << true << true << 0;
        QTest::newRow("not recording, no tray") << false << false << 0;
    }

    void closingTheWindowNotifiesOnceWhileRecordingWithoutATray()
    {
        QFETCH(bool, recording);
        QFETCH(bool, tray);
        QFETCH(int, notices);
        QList<QPair<QString, QString>> shown;
        RecordingContinuesNotice notice(
            {[&] { return recording; }, [&] { return tray; },
             [&](const QString& summary, const QString& body) { shown.append({summary, body}); }});
        notice.windowClosed();
        notice.windowClosed();
        QCOMPARE(shown.size(), notices);
        QCOMPARE(notice.hasPosted(), notices > 0);
        if (notices > 0) {
            QCOMPARE(shown.first().first, QStringLiteral("Ombrix is still recording"));
            QVERIFY(shown.first().second.contains(QStringLiteral("Pause")));
            QVERIFY(shown.first().second.contains(QStringLiteral("Ctrl+Q")));
        }
    }

    // A close while paused says nothing, and the next one while recording does.
    void aCloseWhileNotRecordingDoesNotUseUpTheNotice()
    {
        bool recording = false;
        int shown = 0;
        RecordingContinuesNotice notice({[&] { return recording; }, [] { return false; },
                                         [&](const QString&, const QString&) { ++shown; }});
        notice.windowClosed();
        recording = true;
        notice.windowClosed();
        notice.windowClosed();
        QCOMPARE(shown, 1);
    }
};

QTEST_GUILESS_MAIN(RecordingContinuesNoticeTest)
#include "tst_recording_continues_notice.moc"
