#include "Core/Recording/RecordingPreferences.h"
#include "Platform/SettingsStore.h"
#include "helpers/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <limits>
#include <thread>

class RecordingPreferencesTests : public QObject {
    Q_OBJECT

private slots:
    void storedValuesReadBackOnlyWhenUsable_data()
    {
        QTest::addColumn<QJsonValue>("storedInterval");
        QTest::addColumn<double>("interval");
        QTest::addColumn<QJsonValue>("storedHeight");
        QTest::addColumn<int>("height");
        QTest::newRow("nothing stored") << QJsonValue() << 10.0 << QJsonValue() << 1080;
        QTest::newRow("usable values") << QJsonValue(5.5) << 5.5 << QJsonValue(720) << 720;
        QTest::newRow("zero interval, unknown height") << QJsonValue(0) << 10.0 << QJsonValue(900) << 1080;
        QTest::newRow("negative interval, text height") << QJsonValue(-3) << 10.0 << QJsonValue("720") << 1080;
        QTest::newRow("a day") << QJsonValue(86400) << 86400.0 << QJsonValue() << 1080;
        QTest::newRow("beyond a day") << QJsonValue(86401) << 10.0 << QJsonValue() << 1080;
        QTest::newRow("absurdly large") << QJsonValue(1e16) << 10.0 << QJsonValue() << 1080;
        QTest::newRow("beyond any double") << QJsonValue(1e308 * 10) << 10.0 << QJsonValue() << 1080;
    }

    void timerIntervalIsClampedBeforeItIsConverted_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("milliseconds");
        QTest::newRow("2.5 s") << 2.5 << qint64(2500);
        QTest::newRow("below a second") << 0.2 << qint64(1000);
        QTest::newRow("a day") << 86400.0 << qint64(86'400'000);
        QTest::newRow("1e16 s") << 1e16 << qint64(86'400'000);
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(10'000);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(10'000);
        QTest::newRow("negative") << -5.0 << qint64(10'000);
    }

    void timerIntervalIsClampedBeforeItIsConverted()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, milliseconds);
        QCOMPARE(ScreenshotConfig::timerInterval(seconds).count(), milliseconds);
    }

    void storedValuesReadBackOnlyWhenUsable()
    {
        QFETCH(QJsonValue, storedInterval);
        QFETCH(double, interval);
        QFETCH(QJsonValue, storedHeight);
        QFETCH(int, height);
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("settings.json")));
        if (!storedInterval.isUndefined())
            settings.setValue(ScreenshotConfig::intervalKey, storedInterval);
        if (!storedHeight.isUndefined())
            settings.setValue(ScreenshotConfig::captureHeightKey, storedHeight);
        QCOMPARE(ScreenshotConfig::interval(settings), interval);
        QCOMPARE(ScreenshotConfig::captureHeight(settings), height);
    }

    void everyWritePostsOneChangeOnTheMainThreadAfterTheValueIsStored()
    {
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("settings.json")));
        QList<std::pair<bool, double>> seen; // (on the main thread, interval read then)
        QObject receiver;
        connect(&ScreenshotConfig::notifier(), &ScreenshotConfigNotifier::didChange, &receiver, [&] {
            seen.append({QThread::currentThread() == qApp->thread(), ScreenshotConfig::interval(settings)});
        });

        ScreenshotConfig::setInterval(settings, 30);
        QVERIFY(seen.isEmpty()); // never on the writer's stack
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen[0], std::make_pair(true, 30.0));

        std::thread([&] { ScreenshotConfig::setCaptureHeight(settings, 720); }).join();
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1].first, true);
        QCOMPARE(ScreenshotConfig::captureHeight(settings), 720);
        QTest::qWait(50);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(ScreenshotConfig::didChangeName, QStringLiteral("ScreenshotConfigDidChange"));
    }

    void labels_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<QString>("label");
        QTest::newRow("1 s") << 1.0 << "Every 1 sec";
        QTest::newRow("30 s") << 30.0 << "Every 30 sec";
        QTest::newRow("59.9 s truncates") << 59.9 << "Every 59 sec";
        QTest::newRow("60 s") << 60.0 << "Every 1 min";
        QTest::newRow("119 s") << 119.0 << "Every 1 min";
        QTest::newRow("120 s") << 120.0 << "Every 2 min";
    }

    void labels()
    {
        QFETCH(double, interval);
        QFETCH(QString, label);
        QCOMPARE(ScreenshotConfig::labelForInterval(interval), label);
        QCOMPARE(ScreenshotConfig::labelForHeight(720), QStringLiteral("720p"));
    }

    void estimatedBytesPerHour_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("interval");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("1080 at 10 s") << 1080 << 10.0 << qint64(10'300'000);
        QTest::newRow("1080 at 20 s") << 1080 << 20.0 << qint64(5'150'000);
        QTest::newRow("720 at 5 s") << 720 << 5.0 << qint64(10'000'000);
        QTest::newRow("720 at 60 s truncates") << 720 << 60.0 << qint64(833'333);
        QTest::newRow("below 1 s counts as 1 s") << 720 << 0.25 << qint64(50'000'000);
    }

    void estimatedBytesPerHour()
    {
        QFETCH(int, height);
        QFETCH(double, interval);
        QFETCH(qint64, bytes);
        QCOMPARE(ScreenshotConfig::estimatedBytesPerHour(height, interval), bytes);
    }
};

QTEST_GUILESS_MAIN(RecordingPreferencesTests)
#include "tst_recording_preferences.moc"
