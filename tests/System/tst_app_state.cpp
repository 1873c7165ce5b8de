#include "System/AppState.h"
#include "Platform/SettingsStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct StateFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    AppState state{settings};

    std::optional<bool> stored() const { return settings.boolValue(QStringLiteral("isRecording")); }
};

} // namespace

class AppStateTests : public QObject {
    Q_OBJECT

private slots:
    void savedPreferenceIsNoneOnlyWhenNothingIsStored_data()
    {
        QTest::addColumn<QJsonValue>("storedValue");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("never stored") << QJsonValue(QJsonValue::Undefined) << std::optional<bool>();
        QTest::newRow("false") << QJsonValue(false) << std::optional<bool>(false);
        QTest::newRow("true") << QJsonValue(true) << std::optional<bool>(true);
        QTest::newRow("a text is not true") << QJsonValue(QStringLiteral("yes")) << std::optional<bool>(false);
    }
    void savedPreferenceIsNoneOnlyWhenNothingIsStored()
    {
        QFETCH(QJsonValue, storedValue);
        QFETCH(std::optional<bool>, expected);
        StateFixture f;
        if (!storedValue.isUndefined())
            f.settings.setValue(QStringLiteral("isRecording"), storedValue);
        QCOMPARE(f.state.getSavedPreference(), expected);
    }

    void changesAreNotSavedBeforePersistenceIsEnabled()
    {
        StateFixture f;
        QVERIFY(!f.state.shouldPersist());
        f.state.setRecording(true, QStringLiteral("onboarding"), true);
        f.state.setIsRecording(false);
        QVERIFY(!f.settings.contains(QStringLiteral("isRecording")));
        QCOMPARE(f.state.getSavedPreference(), std::optional<bool>());
    }

    void skippedPersistenceCoversExactlyTheNextAssignment()
    {
        StateFixture f;
        f.state.enablePersistence();
        f.state.setRecording(true, QStringLiteral("permission_missing"), false);
        QVERIFY(f.state.isRecording());
        QVERIFY(!f.settings.contains(QStringLiteral("isRecording")));
        f.state.setIsRecording(false);
        QCOMPARE(f.stored(), std::optional<bool>(false));
    }

    void reassigningTheSameValueRewritesItWithoutAChangeSignal()
    {
        StateFixture f;
        f.state.enablePersistence();
        QSignalSpy changes(&f.state, &AppState::isRecordingChanged);
        f.state.setRecording(false, QStringLiteral("auto"), false); // unchanged, not saved, clears the skip
        QVERIFY(!f.settings.contains(QStringLiteral("isRecording")));
        f.state.setIsRecording(false);
        QCOMPARE(f.stored(), std::optional<bool>(false));
        QCOMPARE(changes.count(), 0);

        f.state.setRecording(true, QStringLiteral("deeplink"), true);
        f.state.setIsRecording(true);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first().toBool(), true);
        QCOMPARE(f.stored(), std::optional<bool>(true));
    }

    // A receiver of the change (the recorder turning itself off) may set the flag
    // again from its slot; the first assignment's store must not overwrite that.
    void valueIsStoredBeforeTheChangeIsDelivered()
    {
        StateFixture f;
        f.state.enablePersistence();
        std::optional<bool> storedWhenDelivered;
        QObject receiver;
        QObject::connect(&f.state, &AppState::isRecordingChanged, &receiver, [&](bool value) {
            if (!value)
                return;
            storedWhenDelivered = f.stored();
            f.state.setRecording(false, QStringLiteral("permission_missing"), false);
        });
        f.state.setRecording(true, QStringLiteral("deeplink"), true);
        QCOMPARE(storedWhenDelivered, std::optional<bool>(true));
        QVERIFY(!f.state.isRecording());
        QCOMPARE(f.stored(), std::optional<bool>(true));
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>(QStringLiteral("permission_missing")));
    }

    void pendingReasonIsConsumedOnceAndReplacedBySetRecording()
    {
        StateFixture f;
        f.state.setRecording(true, QStringLiteral("auto"), true);
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>(QStringLiteral("auto")));
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>());

        // A reason given with an assignment that changes nothing is dropped, so
        // the next change is not reported with it.
        f.state.setRecording(true, QStringLiteral("menu_bar"), true);
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>());
        f.state.setRecording(true, QStringLiteral("deeplink"), true);
        f.state.setIsRecording(false);
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>());

        f.state.setRecording(true, QStringLiteral("deeplink"), true);
        f.state.setRecording(false, std::nullopt, true);
        QCOMPARE(f.state.consumePendingRecordingAnalyticsReason(), std::optional<QString>());
    }

    void uiContextKeepsTheModeOnlyForTheTimelineTab_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<std::optional<QString>>("mode");
        QTest::addColumn<std::optional<QString>>("expectedMode");
        const auto week = std::optional<QString>(QStringLiteral("week"));
        QTest::newRow("timeline with a mode") << QStringLiteral("timeline") << week << week;
        QTest::newRow("timeline without a mode") << QStringLiteral("timeline") << std::optional<QString>()
                                                 << std::optional<QString>();
        QTest::newRow("another tab drops the mode") << QStringLiteral("weekly") << week << std::optional<QString>();
        QTest::newRow("the name must match exactly") << QStringLiteral("Timeline") << week << std::optional<QString>();
    }
    void uiContextKeepsTheModeOnlyForTheTimelineTab()
    {
        QFETCH(QString, tab);
        QFETCH(std::optional<QString>, mode);
        QFETCH(std::optional<QString>, expectedMode);
        StateFixture f;
        f.state.updateCurrentUIContext(QStringLiteral("timeline"), QStringLiteral("day"));
        QSignalSpy modeChanges(&f.state, &AppState::currentTimelineModeChanged);
        f.state.updateCurrentUIContext(tab, mode);
        QCOMPARE(f.state.currentTabName(), std::optional<QString>(tab));
        QCOMPARE(f.state.currentTimelineMode(), expectedMode);
        QCOMPARE(modeChanges.count(), 1);
        // QML sees a missing mode as undefined.
        QCOMPARE(f.state.property("currentTimelineMode").isValid(), expectedMode.has_value());
        QCOMPARE(f.state.property("currentTabName").toString(), tab);
    }
};

QTEST_GUILESS_MAIN(AppStateTests)
#include "tst_app_state.moc"
