#include "Core/Onboarding/OnboardingStep.h"

#include "Platform/SettingsStore.h"

#include <array>

std::optional<OnboardingStep> onboardingStepFromRawValue(qint64 value)
{
    if (value < 0 || value > qint64(OnboardingStep::completion))
        return std::nullopt;
    return OnboardingStep(value);
}

QString onboardingStepAnalyticsName(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::introVideo: return QStringLiteral("intro_video");
    case OnboardingStep::roleSelection: return QStringLiteral("role_selection");
    case OnboardingStep::referral: return QStringLiteral("referral");
    case OnboardingStep::llmSelection: return QStringLiteral("llm_selection");
    case OnboardingStep::llmSetup: return QStringLiteral("llm_setup");
    case OnboardingStep::screen: return QStringLiteral("screen_recording");
    case OnboardingStep::personalGoal: return QStringLiteral("personal_goal");
    case OnboardingStep::completion: return QStringLiteral("completion");
    }
    return {};
}

namespace OnboardingStepMigration {

namespace {

// Each schema change as a table indexed by the older number; numbers outside
// the table become 0, the first step.
template <std::size_t N>
qint64 mapped(const std::array<qint64, N>& table, qint64 step)
{
    return step >= 0 && step < qint64(N) ? table[std::size_t(step)] : 0;
}

} // namespace

qint64 migrateV0toV1(qint64 step) { return mapped(std::array<qint64, 7>{0, 1, 5, 2, 3, 4, 6}, step); }
qint64 migrateV1toV2(qint64 step) { return mapped(std::array<qint64, 7>{0, 0, 3, 4, 5, 6, 7}, step); }
qint64 migrateV2toV3(qint64 step) { return mapped(std::array<qint64, 8>{0, 1, 3, 4, 5, 6, 7, 8}, step); }
qint64 migrateV3toV4(qint64 step) { return mapped(std::array<qint64, 9>{0, 1, 2, 3, 4, 5, 6, 8, 9}, step); }
qint64 migrateV4toV5(qint64 step) { return mapped(std::array<qint64, 10>{0, 1, 3, 4, 5, 6, 7, 8, 9, 10}, step); }
qint64 migrateV5toV6(qint64 step) { return mapped(std::array<qint64, 11>{0, 1, 2, 2, 3, 3, 4, 5, 5, 5, 6}, step); }

qint64 migrateIfNeeded(SettingsStore& settings)
{
    const qint64 version = settings.int64Value(schemaVersionKey()).value_or(0);
    qint64 step = settings.int64Value(stepKey()).value_or(0);
    if (version >= currentSchemaVersion)
        return step;

    using Migration = qint64 (*)(qint64);
    static constexpr std::array<Migration, 6> migrations{
        migrateV0toV1, migrateV1toV2, migrateV2toV3, migrateV3toV4, migrateV4toV5, migrateV5toV6};
    for (qint64 from = qMax<qint64>(version, 0); from < currentSchemaVersion; ++from)
        step = migrations[std::size_t(from)](step);

    settings.setInt64(stepKey(), step);
    settings.setInt64(schemaVersionKey(), currentSchemaVersion);
    return step;
}

OnboardingStep restoredStep(SettingsStore& settings)
{
    return onboardingStepFromRawValue(migrateIfNeeded(settings)).value_or(OnboardingStep::introVideo);
}

} // namespace OnboardingStepMigration
