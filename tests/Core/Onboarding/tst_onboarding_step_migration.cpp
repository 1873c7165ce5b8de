// Stored onboarding steps written under older numberings come out in today's.

#include "Core/Onboarding/OnboardingStep.h"
#include "Platform/SettingsStore.h"
#include "helpers/TestEnvironment.h"

#include <QTest>

class OnboardingStepMigrationTest : public QObject {
    Q_OBJECT

private slots:
    void migratesStoredStep_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QVariant>("step");
        QTest::addColumn<qint64>("expected");
        const QVariant none;
        QTest::newRow("nothing stored") << none << none << qint64(0);
        QTest::newRow("v0 step 2 is the screen step") << QVariant(0) << QVariant(2) << qint64(5);
        QTest::newRow("v0 step 1 folds to the start") << QVariant(0) << QVariant(1) << qint64(0);
        QTest::newRow("v0 step 7 is unknown") << QVariant(0) << QVariant(7) << qint64(0);
        QTest::newRow("negative version runs every step") << QVariant(-3) << QVariant(2) << qint64(5);
        QTest::newRow("v1 step 5") << QVariant(1) << QVariant(5) << qint64(5);
        QTest::newRow("v2 step 7") << QVariant(2) << QVariant(7) << qint64(6);
        QTest::newRow("v3 step 8") << QVariant(3) << QVariant(8) << qint64(6);
        QTest::newRow("v3 step 4") << QVariant(3) << QVariant(4) << qint64(3);
        QTest::newRow("v4 step 9") << QVariant(4) << QVariant(9) << qint64(6);
        QTest::newRow("v4 step 10") << QVariant(4) << QVariant(10) << qint64(0);
        QTest::newRow("v5 step 10") << QVariant(5) << QVariant(10) << qint64(6);
        QTest::newRow("v5 step 11") << QVariant(5) << QVariant(11) << qint64(0);
        QTest::newRow("v5 step 3") << QVariant(5) << QVariant(3) << qint64(2);
        QTest::newRow("v5 negative step") << QVariant(5) << QVariant(-1) << qint64(0);
    }

    void migratesStoredStep()
    {
        QFETCH(QVariant, version);
        QFETCH(QVariant, step);
        QFETCH(qint64, expected);
        TestEnvironment env;
        SettingsStore settings(env.configHome() + QStringLiteral("/settings.json"));
        if (version.isValid())
            settings.setInt64(OnboardingStepMigration::schemaVersionKey(), version.toLongLong());
        if (step.isValid())
            settings.setInt64(OnboardingStepMigration::stepKey(), step.toLongLong());

        QCOMPARE(OnboardingStepMigration::migrateIfNeeded(settings), expected);
        QCOMPARE(settings.int64Value(OnboardingStepMigration::stepKey()), std::optional<qint64>(expected));
        QCOMPARE(settings.int64Value(OnboardingStepMigration::schemaVersionKey()), std::optional<qint64>(6));
    }

    void currentOrLaterSchemaIsLeftAlone_data()
    {
        QTest::addColumn<qint64>("version");
        QTest::addColumn<qint64>("step");
        QTest::newRow("v6 completion") << qint64(6) << qint64(7);
        QTest::newRow("v6 unknown step") << qint64(6) << qint64(11);
        QTest::newRow("later schema") << qint64(9) << qint64(3);
    }

    void currentOrLaterSchemaIsLeftAlone()
    {
        QFETCH(qint64, version);
        QFETCH(qint64, step);
        TestEnvironment env;
        SettingsStore settings(env.configHome() + QStringLiteral("/settings.json"));
        settings.setInt64(OnboardingStepMigration::schemaVersionKey(), version);
        settings.setInt64(OnboardingStepMigration::stepKey(), step);
        int writes = 0;
        connect(&settings, &SettingsStore::changed, this, [&] { ++writes; });

        QCOMPARE(OnboardingStepMigration::migrateIfNeeded(settings), step);
        QCOMPARE(writes, 0);
        QCOMPARE(settings.int64Value(OnboardingStepMigration::schemaVersionKey()), std::optional<qint64>(version));
    }

    void restoredStepFallsBackToTheIntro()
    {
        TestEnvironment env;
        SettingsStore settings(env.configHome() + QStringLiteral("/settings.json"));
        settings.setInt64(OnboardingStepMigration::schemaVersionKey(), 6);
        settings.setInt64(OnboardingStepMigration::stepKey(), 11);
        QCOMPARE(OnboardingStepMigration::restoredStep(settings), OnboardingStep::introVideo);
        settings.setInt64(OnboardingStepMigration::stepKey(), 6);
        QCOMPARE(OnboardingStepMigration::restoredStep(settings), OnboardingStep::personalGoal);
        QCOMPARE(onboardingStepAnalyticsName(OnboardingStep::screen), QStringLiteral("screen_recording"));
    }
};

QTEST_GUILESS_MAIN(OnboardingStepMigrationTest)
#include "tst_onboarding_step_migration.moc"
