#pragma once

#include "Core/Storage/TimelineCategory.h"
#include "Platform/Clock.h"
#include "Utilities/ColorHex.h"

#include <QList>
#include <QString>

#include <optional>

class SettingsStore;

// Which of a plan's two lists a category belongs to; the raw texts are stored.
enum class DayGoalCategoryKind { focus, distraction };

// "focus" / "distraction"
inline QString dayGoalCategoryKindText(DayGoalCategoryKind kind)
{
    return kind == DayGoalCategoryKind::focus ? QStringLiteral("focus") : QStringLiteral("distraction");
}

inline std::optional<DayGoalCategoryKind> dayGoalCategoryKindFromText(const QString& text)
{
    for (const auto kind : {DayGoalCategoryKind::focus, DayGoalCategoryKind::distraction})
        if (dayGoalCategoryKindText(kind) == text)
            return kind;
    return std::nullopt;
}

// A copy of a category inside a plan, refreshed when the plan is re-resolved
// against the current categories. Its identity is `categoryID`.
struct DayGoalCategorySnapshot {
    QString categoryID; // upper-case hyphenated UUID text, or whatever an older plan or agent gave
    QString name;
    QString colorHex;
    qint64 sortOrder = 0;

    static DayGoalCategorySnapshot fromCategory(const TimelineCategory& category, qint64 sortOrder);

    bool operator==(const DayGoalCategorySnapshot& other) const = default;
};

// The user's targets for one logical day. Times are Unix seconds; a plan
// carried to another day and not yet stored there has both at 0.
struct DayGoalPlan {
    QString day;
    qint64 focusTargetMinutes = 0;
    qint64 distractionLimitMinutes = 0;
    QList<DayGoalCategorySnapshot> focusCategories;
    QList<DayGoalCategorySnapshot> distractionCategories;
    bool isSkipped = false;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    bool operator==(const DayGoalPlan& other) const = default;

    double focusTargetDuration() const { return focusTargetMinutes * 60.0; }
    double distractionLimitDuration() const { return distractionLimitMinutes * 60.0; }
    const QList<DayGoalCategorySnapshot>& categorySnapshots(DayGoalCategoryKind kind) const
    {
        return kind == DayGoalCategoryKind::distraction ? distractionCategories : focusCategories;
    }

    // 270 minutes of focus, 120 of distraction; categories named "distraction"
    // or "distractions" (trimmed, any case) are the distraction list, every
    // other non-system, non-idle category the focus list.
    static DayGoalPlan defaultPlan(const QString& day, const QList<TimelineCategory>& categories,
                                   const Clock& clock = Clock::system());

    // The plan for `day` with both lists re-resolved against `categories`.
    DayGoalPlan carriedForward(const QString& day, const QList<TimelineCategory>& categories) const;
    // The plan for another day: unchanged for its own day, otherwise not
    // skipped and not yet stored (both times 0).
    DayGoalPlan forDay(const QString& day) const;

private:
    static QList<DayGoalCategorySnapshot> resolvedSnapshots(const QList<DayGoalCategorySnapshot>& snapshots,
                                                            const QList<TimelineCategory>& categories);
    static QString normalizedCategoryName(const QString& name);
};

// The time one goal category took up on a reviewed day.
struct DayGoalCategoryResult {
    QString id;
    QString name;
    QString colorHex;
    double duration = 0;

    bool operator==(const DayGoalCategoryResult& other) const = default;
    // The colour of `colorHex`, or the system gray when it names none.
    RgbaColor color() const;
};

// The review of one past day's goals.
struct DayGoalReviewSnapshot {
    QString day;
    DayGoalPlan plan;
    double focusDuration = 0;
    double distractedDuration = 0;
    QList<DayGoalCategoryResult> focusCategories;

    bool operator==(const DayGoalReviewSnapshot& other) const = default;

    static DayGoalReviewSnapshot empty(const QString& day, const DayGoalPlan& plan) { return {day, plan, 0, 0, {}}; }
};

// Per-category progress under the focus target.
struct TargetCategoryProgress {
    QString id;
    QString name;
    QString colorHex;
    double duration = 0;

    bool operator==(const TargetCategoryProgress& other) const = default;
};

// Whether the daily goal prompt may open by itself ("showDailyGoalPopups",
// true unless a false flag is stored).
namespace DayGoalPreferences {
bool showDailyGoalPopups(const SettingsStore& settings);
void setShowDailyGoalPopups(SettingsStore& settings, bool show);
} // namespace DayGoalPreferences
