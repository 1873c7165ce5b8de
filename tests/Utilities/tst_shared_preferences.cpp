// The interface language choice, the recorded-data gates and the duration texts.

#include "Platform/SettingsStore.h"
#include "Utilities/AppLanguage.h"
#include "Models/FeatureAccessRequirements.h"
#include "Utilities/SandboxMigrators.h"
#include "helpers/TestEnvironment.h"

#include <QJsonArray>
#include <QTest>

class SharedPreferencesTest : public QObject {
    Q_OBJECT

private slots:
    void languageOverrideIsReadAndWritten()
    {
        TestEnvironment env;
        SettingsStore settings(env.configHome() + u"/lang.json"_qs);
        QCOMPARE(AppLanguagePreferences::selection(settings), AppLanguage::system);
        settings.setValue(u"AppleLanguages"_qs, QJsonArray{u"zh-Hant"_qs});
        QCOMPARE(AppLanguagePreferences::selection(settings), AppLanguage::traditionalChinese);
        settings.setString(u"AppleLanguages"_qs, u"ja"_qs);
        QCOMPARE(AppLanguagePreferences::selection(settings), AppLanguage::system);
        settings.setValue(u"AppleLanguages"_qs, QJsonArray());
        QCOMPARE(AppLanguagePreferences::selection(settings), AppLanguage::system);

        AppLanguagePreferences::setSelection(AppLanguage::korean, settings);
        QCOMPARE(settings.value(u"AppleLanguages"_qs).toArray(), QJsonArray{u"ko"_qs});
        QCOMPARE(AppLanguagePreferences::selection(settings), AppLanguage::korean);
        AppLanguagePreferences::setSelection(AppLanguage::system, settings);
        QVERIFY(settings.value(u"AppleLanguages"_qs).isUndefined());
        QCOMPARE(AppLanguagePreferences::selection(settings), AppLanguage::system);
    }

    void preferredLanguagesMatchSupportedOnes_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<int>("language");
        QTest::newRow("empty") << QStringList() << int(AppLanguage::system);
        QTest::newRow("regional german") << QStringList{u"de-AT"_qs} << int(AppLanguage::german);
        QTest::newRow("taiwan chinese is traditional") << QStringList{u"zh-TW"_qs} << int(AppLanguage::traditionalChinese);
        QTest::newRow("mainland chinese is simplified") << QStringList{u"zh-CN"_qs} << int(AppLanguage::simplifiedChinese);
        QTest::newRow("first supported wins") << QStringList{u"sv"_qs, u"fr-CA"_qs} << int(AppLanguage::french);
        QTest::newRow("nothing supported is english") << QStringList{u"sv"_qs} << int(AppLanguage::english);
    }

    void preferredLanguagesMatchSupportedOnes()
    {
        QFETCH(QStringList, preferred);
        QFETCH(int, language);
        QCOMPARE(int(AppLanguagePreferences::selection(preferred)), language);
    }

    void titlesAreTheLanguagesOwnNames()
    {
        QCOMPARE(allAppLanguages().size(), 9);
        QCOMPARE(appLanguageTitle(AppLanguage::system), u"System default"_qs);
        QCOMPARE(appLanguageTitle(AppLanguage::japanese), u"日本語"_qs);
        QCOMPARE(appLanguageCode(AppLanguage::simplifiedChinese), u"zh-Hans"_qs);
    }

    void progressTexts_data()
    {
        QTest::addColumn<int>("batches");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << 5 << u"0h / 5h"_qs;
        QTest::newRow("one batch") << 1 << 5 << u"15m / 5h"_qs;
        QTest::newRow("three") << 3 << 5 << u"45m / 5h"_qs;
        QTest::newRow("an hour") << 4 << 5 << u"1h / 5h"_qs;
        QTest::newRow("hour and quarter") << 5 << 5 << u"1h 15m / 5h"_qs;
        QTest::newRow("all") << 20 << 5 << u"5h / 5h"_qs;
        QTest::newRow("more than needed") << 27 << 5 << u"5h / 5h"_qs;
        QTest::newRow("negative") << -3 << 5 << u"0h / 5h"_qs;
        QTest::newRow("chat") << 41 << 10 << u"10h / 10h"_qs;
    }

    void progressTexts()
    {
        QFETCH(int, batches);
        QFETCH(int, hours);
        QFETCH(QString, text);
        QCOMPARE(FeatureAccessRequirements::progressText(batches, hours), text);
    }

    void gatesOpenAtTheRequiredCount()
    {
        QCOMPARE(FeatureAccessRequirements::dailyRequiredBatchCount, 20);
        QCOMPARE(FeatureAccessRequirements::chatRequiredBatchCount, 40);
        QVERIFY(!FeatureAccessRequirements::hasRequiredBatches(19, 20));
        QVERIFY(FeatureAccessRequirements::hasRequiredBatches(20, 20));
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("text");
        using S = LocalizedDuration::Style;
        QTest::newRow("59 minutes") << 3599.0 << int(S::abbreviated) << u"59m"_qs;
        QTest::newRow("2 hours, no minutes") << 7200.0 << int(S::abbreviated) << u"2h"_qs;
        QTest::newRow("negative is 0") << -30.0 << int(S::abbreviated) << u"0m"_qs;
        QTest::newRow("full") << 4500.0 << int(S::full) << u"1 hour, 15 minutes"_qs;
        QTest::newRow("full singular minute") << 60.0 << int(S::full) << u"1 minute"_qs;
        QTest::newRow("full 2 hours") << 7259.0 << int(S::full) << u"2 hours"_qs;
    }

    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(int, style);
        QFETCH(QString, text);
        QCOMPARE(LocalizedDuration::string(seconds, LocalizedDuration::Style(style)), text);
    }

    // No sandbox container exists here: both migrations only record that they ran.
    void sandboxMigrationsSetTheirFlagsOnce()
    {
        TestEnvironment env;
        SettingsStore settings(env.configHome() + u"/migrate.json"_qs);
        UserDefaultsMigrator::migrateIfNeeded(settings);
        StoragePathMigrator::migrateIfNeeded(settings);
        QCOMPARE(settings.boolValue(u"didMigrateFromSandboxDefaults"_qs), std::optional(true));
        QCOMPARE(settings.boolValue(u"didMigrateFromSandbox"_qs), std::optional(true));
        QCOMPARE(settings.snapshot().size(), 2);
        UserDefaultsMigrator::migrateIfNeeded(settings);
        StoragePathMigrator::migrateIfNeeded(settings);
        QCOMPARE(settings.snapshot().size(), 2);
    }
};

QTEST_GUILESS_MAIN(SharedPreferencesTest)
#include "tst_shared_preferences.moc"
