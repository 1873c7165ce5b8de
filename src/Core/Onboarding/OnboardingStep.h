#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// The steps of onboarding in the order the user meets them; the numbers are
// what "onboardingStep" stores.
enum class OnboardingStep {
    introVideo = 0,
    roleSelection = 1,
    referral = 2,
    llmSelection = 3,
    llmSetup = 4,
    screen = 5,
    personalGoal = 6,
    completion = 7,
};

// None for a number that is no step.
std::optional<OnboardingStep> onboardingStepFromRawValue(qint64 value);
QString onboardingStepAnalyticsName(OnboardingStep step);

// Carries the stored step over from any earlier numbering of the steps to the
// current one (schema 6) and returns it.
namespace OnboardingStepMigration {

constexpr qint64 currentSchemaVersion = 6;

inline QString stepKey() { return QStringLiteral("onboardingStep"); }
inline QString schemaVersionKey() { return QStringLiteral("onboardingStepSchemaVersion"); }

// Writes both settings unless the store is already at the current schema.
qint64 migrateIfNeeded(SettingsStore& settings);
OnboardingStep restoredStep(SettingsStore& settings);

qint64 migrateV0toV1(qint64 step);
qint64 migrateV1toV2(qint64 step);
qint64 migrateV2toV3(qint64 step);
qint64 migrateV3toV4(qint64 step);
qint64 migrateV4toV5(qint64 step);
qint64 migrateV5toV6(qint64 step);

} // namespace OnboardingStepMigration
