#pragma once

#include "Core/Storage/TimelineCategory.h"

#include <QList>
#include <QString>

// The starter categories that onboarding puts in place for the role the user picks.
enum class OnboardingCategoryPreset {
    softwareEngineer,
    founderExecutive,
    designer,
    student,
    productManager,
    dataScientist,
    other,
};

struct OnboardingCategoryDefinition {
    QString name;
    QString colorHex;
    QString details;
};

// The preset of a role title, by exact, case-sensitive title; any other title gives `other`.
OnboardingCategoryPreset onboardingCategoryPreset(const QString& roleName);
// "softwareEngineer", "founderExecutive", …
QString onboardingCategoryPresetRawValue(OnboardingCategoryPreset preset);
// The preset's rows, ending with Distraction and Personal.
QList<OnboardingCategoryDefinition> onboardingCategoryDefinitions(OnboardingCategoryPreset preset);
// The rows as categories with new ids, ordered 0, 1, 2, … and stamped `now`.
QList<TimelineCategory> onboardingPresetCategories(OnboardingCategoryPreset preset, const QDateTime& now);
