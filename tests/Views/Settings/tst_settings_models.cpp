// The models of the Storage, Privacy, Other and Export tabs and the export
// calendar, over real settings files, real folders and a real database.

#include "Core/Analysis/AnalysisManager.h"
#include "Core/Recording/RecordingPreferences.h"
#include "Core/Storage/StoragePreferences.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Utilities/AppLanguage.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Views/Settings/CalendarGridModel.h"
#include "Views/Settings/OtherSettingsViewModel.h"
#include "Views/Settings/RecordingPrivacySettingsViewModel.h"
#include "Views/Settings/StorageSettingsViewModel.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/StorageFixture.h"
#include "helpers/TestEnvironment.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Services {
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/Ombrix/settings.json")};
    AnalyticsService analytics{settings};
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    Services()
    {
        analytics.setClient(client);
        analytics.setIsOptedIn(true);
    }
    int events(const QString& name) const { return int(client->named(name).size()); }
};

// Stands in for the analysis manager: answers with the lines and error given.
struct ScriptedAnalysis : AnalysisManaging {
    QStringList lines;
    std::optional<ProviderError> error;
    QStringList days;
    void startAnalysisJob() override {}
    void stopAnalysisJob() override {}
    void triggerAnalysisNow() override {}
    void reprocessDay(const QString& day, std::function<void(const QString&)> progress,
                      AnalysisCompletion completion) override
    {
        days.append(day);
        for (const QString& line : lines)
            progress(line);
        completion(error);
    }
    void reprocessBatch(qint64, std::function<void(LLMProcessingStep)>, AnalysisCompletion) override {}
};

QDateTime at(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

QList<RecordingPrivacyApplication> someApplications()
{
    return {{QStringLiteral("Calculator"), QStringLiteral("org.gnome.Calculator"), QStringLiteral("/a/calc.desktop")},
            {QStringLiteral("KeePassXC"), QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("/a/kp.desktop")},
            {QStringLiteral("Terminal"), QStringLiteral("xterm"), QStringLiteral("/a/xterm.desktop")}};
}

} // namespace

class SettingsModelsTest : public QObject {
    Q_OBJECT

private slots:
    // MARK: Storage

    void capOptionForStoredCap_data()
    {
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<int>("index");
        QTest::newRow("exact 10 GB") << qint64(10'000'000'000) << 4;
        QTest::newRow("between shows larger") << qint64(4'000'000'000) << 3;
        QTest::newRow("below smallest") << qint64(500'000'000) << 0;
        QTest::newRow("above largest") << qint64(25'000'000'000) << 6;
        QTest::newRow("unlimited") << StoragePreferences::unlimitedBytes << 6;
    }

    void capOptionForStoredCap()
    {
        QFETCH(qint64, cap);
        QFETCH(int, index);
        QCOMPARE(StorageSettingsViewModel::indexForLimit(cap), index);
    }

    void loweringACapAsksAndRaisingAppliesAtOnce()
    {
        Services s;
        StorageSettingsViewModel model({&s.settings, nullptr, nullptr, &s.analytics});
        QCOMPARE(model.recordingsLimitIndex(), 4);
        QVERIFY(model.storageFooterText().startsWith(QStringLiteral("Recording cap: 10 GB • Timelapse cap: 10 GB.")));
        model.handleLimitSelection(StorageSettingsViewModel::Category::recordings, 4); // in force
        QVERIFY(!model.showLimitConfirmation());

        model.handleLimitSelection(StorageSettingsViewModel::Category::recordings, 0);
        QVERIFY(model.showLimitConfirmation());
        QCOMPARE(model.confirmationTitle(), QStringLiteral("Lower Recordings limit?"));
        QCOMPARE(model.confirmationMessage(),
                 QStringLiteral("Reducing the Recordings limit to 1 GB will immediately delete the oldest Recordings "
                                "data to stay under the new cap."));
        QCOMPARE(StoragePreferences::recordingsLimitBytes(s.settings), qint64(10'000'000'000)); // not yet
        model.cancelLimitConfirmation();
        QVERIFY(!model.showLimitConfirmation());
        QCOMPARE(model.recordingsLimitIndex(), 4);

        model.handleLimitSelection(StorageSettingsViewModel::Category::recordings, 0);
        model.confirmPendingLimit();
        QCOMPARE(StoragePreferences::recordingsLimitBytes(s.settings), qint64(1'000'000'000));
        QCOMPARE(model.recordingsLimitIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(s.events(QStringLiteral("storage_limit_changed")), 1, 10000);
        const QVariantMap event = s.client->propertiesOf(QStringLiteral("storage_limit_changed")).first();
        QCOMPARE(event.value(QStringLiteral("category")).toString(), QStringLiteral("recordings"));
        QCOMPARE(event.value(QStringLiteral("new_limit_bytes")).toLongLong(), qint64(1'000'000'000));

        // A raise needs no question; "Unlimited" is the largest value.
        model.handleLimitSelection(StorageSettingsViewModel::Category::timelapses, 6);
        QVERIFY(!model.showLimitConfirmation());
        QCOMPARE(StoragePreferences::timelapsesLimitBytes(s.settings), StoragePreferences::unlimitedBytes);
        QVERIFY(model.storageFooterText().contains(QStringLiteral("Timelapse cap: Unlimited.")));
        QCOMPARE(model.timelapsesShare(), -1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRefreshingStorage(), 10000);
    }

    void captureIntervalReachesTheRecorderThroughTheNotifier()
    {
        Services s;
        StorageSettingsViewModel model({&s.settings, nullptr, nullptr, &s.analytics});
        QCOMPARE(model.captureInterval(), 10.0);
        QSignalSpy announced(&ScreenshotConfig::notifier(), &ScreenshotConfigNotifier::didChange);
        model.setCaptureInterval(10); // unchanged
        model.setCaptureInterval(5);
        QCOMPARE(ScreenshotConfig::interval(s.settings), 5.0);
        QTRY_VERIFY_WITH_TIMEOUT(announced.size() >= 1, 5000);
        QCOMPARE(model.captureIntervalLabel(), QStringLiteral("Every 5 sec"));
        model.setCaptureHeight(720);
        QCOMPARE(ScreenshotConfig::captureHeight(s.settings), 720);
        QTRY_COMPARE_WITH_TIMEOUT(s.events(QStringLiteral("capture_interval_changed")), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(s.events(QStringLiteral("capture_height_changed")), 1, 10000);
    }

    void estimateTexts_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("interval");
        QTest::addColumn<QString>("text");
        QTest::newRow("720 at 10 s") << 720 << 10.0 << "≈ 5.0 MB per hour · ≈ 1.2 GB per month at 8 h/day";
        QTest::newRow("1080 at 1 s") << 1080 << 1.0 << "≈ 103 MB per hour · ≈ 25 GB per month at 8 h/day";
        QTest::newRow("below 1 s counts as 1 s") << 1080 << 0.5 << "≈ 103 MB per hour · ≈ 25 GB per month at 8 h/day";
    }

    void estimateTexts()
    {
        QFETCH(int, height);
        QFETCH(double, interval);
        QFETCH(QString, text);
        Services s;
        ScreenshotConfig::setCaptureHeight(s.settings, height);
        ScreenshotConfig::setInterval(s.settings, interval);
        StorageSettingsViewModel model({&s.settings});
        model.setCaptureInterval(interval);
        QCOMPARE(model.recordingEstimateText(), text);
    }

    void measuringOnceOnTheStorageTabAndUnknownForAnUnreadableFolder()
    {
        Services s;
        StorageFixture storage;
        storage.open();
        // The timelapses "folder" is a file: it cannot be measured.
        const QString notAFolder = storage.appFolder() + QStringLiteral("/timelapses-file");
        TestEnvironment::writeFile(notAFolder, "x");
        TimelapseStorageManager timelapses(storage.appFolder() + QStringLiteral("/timelapses"), s.settings);
        StorageSettingsViewModel::Dependencies deps{&s.settings, &storage.storage(), &timelapses, &s.analytics};
        deps.screenCaptureGranted = [] { return true; };
        StorageSettingsViewModel model(deps);
        model.refreshStorageIfNeeded(false);
        QVERIFY(!model.isRefreshingStorage());
        model.refreshStorageIfNeeded(true);
        QVERIFY(model.isRefreshingStorage());
        QTRY_VERIFY_WITH_TIMEOUT(model.hasMeasured(), 10000);
        QVERIFY(!model.isRefreshingStorage());
        QCOMPARE(model.permissionLabel(), QStringLiteral("Granted"));
        QVERIFY(!model.lastCheckedText().isEmpty());
        model.refreshStorageIfNeeded(true); // measured already
        QVERIFY(!model.isRefreshingStorage());

        QCOMPARE(StorageSettingsViewModel::measureFolder(notAFolder), std::nullopt);
        QCOMPARE(StorageSettingsViewModel::measureFolder(storage.appFolder() + QStringLiteral("/missing")), qint64(0));
    }

    // MARK: Privacy

    void searchAndBlockedListResolution()
    {
        Services s;
        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers({QStringLiteral("com.acme.photo-editor_pro")},
                                                                       s.settings);
        s.settings.setBool(RecordingPrivacyPreferences::didSeedKey(), true);
        RecordingPrivacySettingsViewModel model({&s.settings, &s.analytics, someApplications});
        QCOMPARE(model.blockedApplications().first().name, QStringLiteral("Photo Editor Pro"));
        QCOMPARE(RecordingPrivacySettingsViewModel::displayNameForMissingIdentifier(QStringLiteral("...")),
                 QStringLiteral("..."));
        model.handleOnAppear();
        model.handleOnAppear(); // one scan
        QVERIFY(model.isLoadingApplications());
        QCOMPARE(model.bodyState(), QStringLiteral("loading"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingApplications(), 10000);
        QCOMPARE(model.shownCountText(), QStringLiteral("3 shown"));
        model.setSearchText(QStringLiteral("  GNOME "));
        QCOMPARE(model.filteredApplications().size(), 1); // by identifier
        model.setSearchText(QStringLiteral("nothing like it"));
        QCOMPARE(model.bodyState(), QStringLiteral("empty"));
        model.setSearchText(QStringLiteral("   "));
        QCOMPARE(model.filteredApplications().size(), 3);
    }

    void blockingNormalisesSavesAndReports()
    {
        Services s;
        s.settings.setBool(RecordingPrivacyPreferences::didSeedKey(), true);
        RecordingPrivacySettingsViewModel model({&s.settings, &s.analytics, someApplications});
        model.toggleBlocked(QStringLiteral("org.gnome.Calculator"));
        QCOMPARE(RecordingPrivacyPreferences::blockedApplicationIdentifiers(s.settings),
                 QStringList{"org.gnome.calculator"});
        model.addBlockedIdentifier(QStringLiteral("  ORG.GNOME.CALCULATOR ")); // already there
        model.addBlockedIdentifier(QStringLiteral("   "));
        QCOMPARE(model.blockedIdentifiers().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(s.events(QStringLiteral("recording_privacy_rules_saved")), 1, 10000);
        model.removeBlockedApplication(QStringLiteral("xterm")); // not blocked: saved anyway
        QTRY_COMPARE_WITH_TIMEOUT(s.events(QStringLiteral("recording_privacy_rules_saved")), 2, 10000);
        model.toggleBlocked(QStringLiteral("org.gnome.Calculator"));
        QVERIFY(model.blockedIdentifiers().isEmpty());
        model.clearBlockedApplications(); // empty: nothing
        QTRY_COMPARE_WITH_TIMEOUT(s.events(QStringLiteral("recording_privacy_rules_saved")), 3, 10000);
        QTest::qWait(50);
        QCOMPARE(s.events(QStringLiteral("recording_privacy_rules_saved")), 3);
    }

    // Without a window list the Privacy tab says why only placeholders are
    // stored, and only while the list has an application.
    void privacyTabSaysWhyASessionWithoutWindowsStoresPlaceholders()
    {
        Services s;
        s.settings.setBool(RecordingPrivacyPreferences::didSeedKey(), true);
        for (const bool listsWindows : {true, false}) {
            RecordingPrivacySettingsViewModel model(
                {&s.settings, &s.analytics, someApplications, [listsWindows] { return listsWindows; }});
            QVERIFY(model.sessionNotice().isEmpty());
            model.addBlockedIdentifier(QStringLiteral("org.keepassxc.KeePassXC"));
            QCOMPARE(model.sessionNotice().isEmpty(), listsWindows);
            model.clearBlockedApplications();
            QVERIFY(model.sessionNotice().isEmpty());
        }
    }

    void droppedDesktopFileOrTextIsBlocked()
    {
        Services s;
        RecordingPrivacySettingsViewModel model({&s.settings, &s.analytics, someApplications});
        const QString desktop = s.env.root() + QStringLiteral("/apps/org.example.Secret-Notes.desktop");
        TestEnvironment::writeFile(desktop, "[Desktop Entry]\nType=Application\nName=Secret Notes\nExec=true\n");
        QVERIFY(model.handleApplicationDrop({}, {QUrl::fromLocalFile(desktop)}));
        QVERIFY(model.handleApplicationDrop({QStringLiteral(" Com.Example.Tool ")}, {}));
        QVERIFY(!model.handleApplicationDrop({}, {}));
        QCOMPARE(model.blockedIdentifiers(), (QStringList{"org.example.secret-notes", "com.example.tool"}));
    }

    void firstScanSeedsSecretKeepersOnce()
    {
        Services s;
        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers({QStringLiteral("xterm")}, s.settings);
        {
            RecordingPrivacySettingsViewModel model({&s.settings, &s.analytics, someApplications});
            model.handleOnAppear();
            QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingApplications(), 10000);
            QCOMPARE(model.blockedIdentifiers(), (QStringList{"xterm", "org.keepassxc.keepassxc"}));
            model.removeBlockedApplication(QStringLiteral("org.keepassxc.KeePassXC"));
        }
        RecordingPrivacySettingsViewModel later({&s.settings, &s.analytics, someApplications});
        later.handleOnAppear();
        QTRY_VERIFY_WITH_TIMEOUT(!later.isLoadingApplications(), 10000);
        QCOMPARE(later.blockedIdentifiers(), QStringList{"xterm"});
    }

    // MARK: Other

    void generalPreferencesDefaultsAndChanges()
    {
        Services s;
        QList<bool> policies;
        OtherSettingsViewModel::Dependencies deps{&s.settings, &s.analytics};
        deps.setRegularActivationPolicy = [&policies](bool regular) { policies.append(regular); };
        OtherSettingsViewModel model(deps);
        QVERIFY(model.showDockIcon() && model.showTimelineAppIcons() && model.showDailyGoalPopups());
        QVERIFY(!model.saveAllTimelapsesToDisk());
        QVERIFY(model.analyticsEnabled());
        QCOMPARE(model.analyticsSubtitle(), QString());
        QVERIFY(model.isOutputLanguageOverrideSaved());
        model.setShowDockIcon(true); // unchanged
        model.setShowDockIcon(false);
        QCOMPARE(policies, QList<bool>{false});
        QCOMPARE(s.settings.boolValue(QStringLiteral("showDockIcon")), std::optional<bool>(false));
        model.setSaveAllTimelapsesToDisk(true);
        QCOMPARE(s.settings.boolValue(QStringLiteral("saveAllTimelapsesToDisk")), std::optional<bool>(true));

        model.selectAppearance(2);
        model.selectAppearance(2);
        QCOMPARE(s.settings.stringValue(QStringLiteral("ombrixAppearance")), std::optional<QString>("dark"));
        QTRY_COMPARE_WITH_TIMEOUT(s.events(QStringLiteral("appearance_changed")), 1, 10000);
        // Only the languages that ship are offered.
        QCOMPARE(model.appLanguageTitles(), (QStringList{QStringLiteral("System default"), QStringLiteral("English")}));
        model.selectAppLanguage(1);
        QCOMPARE(s.settings.value(QStringLiteral("AppleLanguages")).toArray().size(), 1);
        QCOMPARE(model.appLanguageIndex(), 1);
        model.selectAppLanguage(2); // not offered: nothing changes
        QCOMPARE(model.appLanguageIndex(), 1);
        model.selectAppLanguage(0);
        QVERIFY(s.settings.value(QStringLiteral("AppleLanguages")).isUndefined());
        // A choice kept from before that is not offered shows as the system default.
        AppLanguagePreferences::setSelection(AppLanguage::german, s.settings);
        QCOMPARE(model.appLanguageIndex(), 0);
    }

    // A build with no service to send to says so under the toggle, which
    // keeps the person's choice.
    void aBuildThatSendsNothingSaysSo()
    {
        Services s;
        OtherSettingsViewModel::Dependencies deps{&s.settings, &s.analytics};
        deps.sendsTelemetry = false;
        OtherSettingsViewModel model(deps);
        QVERIFY(model.analyticsSubtitle().startsWith(QStringLiteral("This build sends nothing")));
        QVERIFY(model.analyticsEnabled());
    }

    void outputLanguageOverrideSaveEditAndReset()
    {
        Services s;
        OtherSettingsViewModel model({&s.settings, &s.analytics});
        model.setOutputLanguageOverride(QStringLiteral("  French  "));
        QVERIFY(!model.isOutputLanguageOverrideSaved());
        model.saveOutputLanguageOverride();
        QCOMPARE(s.settings.stringValue(QStringLiteral("llmOutputLanguageOverride")), std::optional<QString>("French"));
        QCOMPARE(model.outputLanguageOverride(), QStringLiteral("French"));
        QVERIFY(model.isOutputLanguageOverrideSaved());
        model.setOutputLanguageOverride(QStringLiteral("Frenchx"));
        QVERIFY(!model.isOutputLanguageOverrideSaved());
        model.setOutputLanguageOverride(QStringLiteral("French"));
        QVERIFY(model.isOutputLanguageOverrideSaved());
        model.resetOutputLanguageOverride();
        QCOMPARE(s.settings.stringValue(QStringLiteral("llmOutputLanguageOverride")), std::optional<QString>(""));
    }

    void exportOfThreeSeededDaysMatchesTheGoldenFile()
    {
        Services s;
        StorageFixture storage;
        storage.open();
        TimelineSeed seed(storage.storage());
        seed.card(at(2025, 3, 10, 9), at(2025, 3, 10, 10), QStringLiteral("Wrote the design note"), QStringLiteral("Work"));
        seed.card(at(2025, 3, 10, 14), at(2025, 3, 10, 15), QStringLiteral("Lunch walk"), QStringLiteral("Personal"));
        seed.card(at(2025, 3, 12, 11), at(2025, 3, 12, 12), QStringLiteral("Reviewed pull requests"), QStringLiteral("Work"));
        QTemporaryDir out;
        QString proposed;
        OtherSettingsViewModel::Dependencies deps{&s.settings, &s.analytics};
        deps.now = [] { return at(2025, 3, 13, 10); };
        deps.readDay = [&storage](const QString& day) { return storage->readTimelineCards(day); };
        deps.chooseSaveLocation = [&](const QString& name) {
            proposed = name;
            return out.filePath(QStringLiteral("export.MD"));
        };
        OtherSettingsViewModel model(deps);
        model.setExportStartDay(QStringLiteral("2025-03-10"));
        model.setExportEndDay(QStringLiteral("2025-03-12"));
        model.exportTimelineRange();
        model.exportTimelineRange(); // a second press while busy does nothing
        QTRY_VERIFY_WITH_TIMEOUT(!model.isExportingTimelineRange(), 10000);
        QCOMPARE(proposed, QStringLiteral("Ombrix timeline 2025-03-10 to 2025-03-12.md"));
        QCOMPARE(model.exportErrorMessage(), QString());
        QCOMPARE(model.exportStatusMessage(), QStringLiteral("Saved to export.MD. Activities: 3; days: 3."));
        QFile written(out.filePath(QStringLiteral("export.MD")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QFile golden(TestPaths::source("/fixtures/settings/export_three_days.md"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), QString::fromUtf8(golden.readAll()));
        QTRY_COMPARE_WITH_TIMEOUT(s.events(QStringLiteral("timeline_exported")), 1, 10000);
        const QVariantMap event = s.client->propertiesOf(QStringLiteral("timeline_exported")).first();
        QCOMPARE(event.value(QStringLiteral("file_extension")).toString(), QStringLiteral("md"));
        QCOMPARE(event.value(QStringLiteral("day_count")).toInt(), 3);
    }

    void exportRefusesInvertedRangeCancelAndUnreadableDay()
    {
        Services s;
        QTemporaryDir out;
        int asked = 0;
        bool unreadable = false;
        OtherSettingsViewModel::Dependencies deps{&s.settings, &s.analytics};
        deps.now = [] { return at(2025, 3, 13, 10); };
        deps.readDay = [&unreadable](const QString&) {
            return unreadable ? std::nullopt : std::optional<QList<TimelineCard>>(QList<TimelineCard>());
        };
        deps.chooseSaveLocation = [&asked](const QString&) {
            ++asked;
            return QString(); // cancelled
        };
        OtherSettingsViewModel model(deps);
        model.setExportStartDay(QStringLiteral("2025-03-12"));
        model.setExportEndDay(QStringLiteral("2025-03-11"));
        QVERIFY(!model.isExportRangeValid());
        model.exportTimelineRange();
        QVERIFY(!model.isExportingTimelineRange());
        QCOMPARE(model.exportErrorMessage(), QStringLiteral("Start date must be on or before end date."));
        QCOMPARE(asked, 0);

        model.setExportEndDay(QStringLiteral("2025-03-12"));
        model.exportTimelineRange();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isExportingTimelineRange(), 10000);
        QCOMPARE(model.exportErrorMessage(), QStringLiteral("Export canceled"));
        QCOMPARE(asked, 1);
        QVERIFY(QDir(out.path()).isEmpty());

        unreadable = true;
        model.exportTimelineRange();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isExportingTimelineRange(), 10000);
        QVERIFY(model.exportErrorMessage().startsWith(QStringLiteral("Couldn't read the timeline of 2025-03-12.")));
        QCOMPARE(asked, 1); // no dialog for a failed read
        QCOMPARE(s.events(QStringLiteral("timeline_exported")), 0);
    }

    void logicalDaysBeforeFourInTheMorning()
    {
        Services s;
        OtherSettingsViewModel::Dependencies deps{&s.settings, &s.analytics};
        deps.now = [] { return at(2025, 3, 13, 2); };
        OtherSettingsViewModel model(deps);
        QCOMPARE(model.exportEndDay(), QStringLiteral("2025-03-12"));
        QCOMPARE(model.logicalDay(QStringLiteral("2025-03-13")), QStringLiteral("2025-03-12"));
        QCOMPARE(model.logicalDay(QStringLiteral("2025-03-11")), QStringLiteral("2025-03-11"));
    }

    void reprocessShowsProgressAndErrors()
    {
        Services s;
        ScriptedAnalysis analysis;
        OtherSettingsViewModel::Dependencies deps{&s.settings, &s.analytics, &analysis};
        deps.now = [] { return at(2025, 3, 13, 10); };
        OtherSettingsViewModel model(deps);
        model.setReprocessDay(QStringLiteral("2025-03-11"));
        analysis.lines = {QStringLiteral("Preparing"), QStringLiteral("Summary")};
        model.reprocessSelectedDay();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isReprocessingDay(), 10000);
        QCOMPARE(analysis.days, QStringList{"2025-03-11"});
        QCOMPARE(model.reprocessStatusMessage(), QStringLiteral("Summary"));
        QCOMPARE(model.reprocessErrorMessage(), QString());

        analysis.lines = {QStringLiteral("Preparing")};
        analysis.error = ProviderError(QStringLiteral("AnalysisManager"), 6, QStringLiteral("The recordings are gone."));
        model.reprocessSelectedDay();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isReprocessingDay(), 10000);
        QCOMPARE(model.reprocessErrorMessage(), QStringLiteral("The recordings are gone."));
        QCOMPARE(model.reprocessStatusMessage(), QStringLiteral("Preparing"));
    }

    // MARK: Calendar

    void calendarBlanksWeekdaysAndMonthSteps()
    {
        CalendarGridModel calendar;
        calendar.setFirstDayOfWeek(Qt::Monday);
        calendar.setToday([] { return QDate(2024, 2, 10); });
        calendar.setSelectedDay(QStringLiteral("2024-02-29"));
        calendar.showSelectedMonth();
        QCOMPARE(calendar.dayCount(), 29);         // leap February
        QCOMPARE(calendar.leadingBlanks(), 3);      // 1 Feb 2024 is a Thursday
        calendar.changeMonth(-1);                    // January 2024 begins on a Monday
        QCOMPARE(calendar.leadingBlanks(), 0);
        calendar.changeMonth(-1);
        QCOMPARE(calendar.displayedMonth(), QDate(2023, 12, 1));
        QCOMPARE(calendar.leadingBlanks(), 4);
        calendar.setSelectedDay(QStringLiteral("2023-12-01"));
        calendar.changeMonth(9);                      // September 2024 begins on a Sunday
        QCOMPARE(calendar.leadingBlanks(), 6);
        QSignalSpy picked(&calendar, &CalendarGridModel::dayPicked);
        calendar.pickDay(17);
        QCOMPARE(picked.first().first().toString(), QStringLiteral("2024-09-17"));
        QCOMPARE(calendar.days().at(16).toMap().value(QStringLiteral("isSelected")).toBool(), true);
    }
};

QTEST_MAIN(SettingsModelsTest)
#include "tst_settings_models.moc"
