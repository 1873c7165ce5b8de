#include "Views/Goals/DayGoalFlowModel.h"

#include "Models/FeatureAccessRequirements.h"
#include "Models/Goals/DayGoalCardRules.h"
#include "Utilities/ColorHex.h"
#include "Utilities/TextTrimming.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("DayGoalFlow", text); }

QString durationText(double seconds) { return LocalizedDuration::string(seconds, LocalizedDuration::Style::full); }

// A category's colour, gray when its text names none.
QString chipColor(const QString& hex)
{
    const std::optional<RgbaColor> colour = colorFromHex(hex);
    return colour ? toQColor(*colour).name(QColor::HexArgb) : QStringLiteral("#8E8E93");
}

QString idText(const TimelineCategory& category) { return category.id.toString(QUuid::WithoutBraces).toUpper(); }

DayGoalCategoryKind kindFromText(const QString& text)
{
    return dayGoalCategoryKindFromText(text).value_or(DayGoalCategoryKind::focus);
}

} // namespace

DayGoalFlowModel::DayGoalFlowModel(DayGoalFlowPresentation presentation, const Clock& clock, QObject* parent)
    : QObject(parent), m_presentation(std::move(presentation)), m_clock(clock),
      m_screen(m_presentation.initialScreen), m_draft(m_presentation.plan, m_presentation.categories)
{
}

double DayGoalFlowModel::canvasScale(double width, double height) const
{
    return DayGoalCardRules::canvasScale(width, height);
}

QVariantMap DayGoalFlowModel::reviewCard(DayGoalCategoryKind kind) const
{
    const DayGoalReviewSnapshot& review = m_presentation.review;
    const bool focus = kind == DayGoalCategoryKind::focus;
    const double target = focus ? review.plan.focusTargetDuration() : review.plan.distractionLimitDuration();
    const double actual = focus ? review.focusDuration : review.distractedDuration;
    const bool succeeded = DayGoalCardRules::reviewSucceeded(kind, target, actual);
    QVariantMap card{
        {QStringLiteral("title"), (focus ? tr("Focus target: %1") : tr("Distraction limit: %1")).arg(durationText(target))},
        {QStringLiteral("subtitle"),
         (focus ? tr("Time spent: %1") : tr("Time spent distracted: %1")).arg(durationText(actual))},
        {QStringLiteral("succeeded"), succeeded},
        {QStringLiteral("badge"), succeeded ? tr("NAILED IT") : tr("MISSED")},
        {QStringLiteral("ratio"), DayGoalCardRules::progressRatio(target, actual)},
    };
    QVariantList categories;
    if (focus) {
        QList<double> all;
        for (const DayGoalCategoryResult& result : review.focusCategories)
            all.append(result.duration);
        for (const DayGoalCategoryResult& result : review.focusCategories.mid(0, 4))
            categories.append(QVariantMap{
                {QStringLiteral("id"), result.id},
                {QStringLiteral("name"), elidedTitle(result.name)},
                {QStringLiteral("color"), toQColor(result.color()).name(QColor::HexArgb)},
                {QStringLiteral("barWidth"), DayGoalCardRules::breakdownBarWidth(result.duration, all)},
                {QStringLiteral("durationText"), DayGoalCardRules::reviewDuration(result.duration)},
            });
    }
    card.insert(QStringLiteral("categories"), categories);
    return card;
}

QVariantList DayGoalFlowModel::poolCategories() const
{
    const QSet<QString> focus = m_draft.categoryIDs(DayGoalCategoryKind::focus);
    const QSet<QString> distraction = m_draft.categoryIDs(DayGoalCategoryKind::distraction);
    QVariantList chips;
    for (const TimelineCategory& category : m_draft.unassignedCategories()) {
        const QString id = idText(category);
        const QString status = focus.contains(id)         ? QStringLiteral("focus")
                               : distraction.contains(id) ? QStringLiteral("distraction")
                                                          : QStringLiteral("untracked");
        chips.append(QVariantMap{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), elidedTitle(category.name)},
                                 {QStringLiteral("color"), chipColor(category.colorHex)},
                                 {QStringLiteral("status"), status}});
    }
    return chips;
}

QVariantMap DayGoalFlowModel::panel(DayGoalCategoryKind kind) const
{
    const bool focus = kind == DayGoalCategoryKind::focus;
    QVariantList chips;
    for (const DayGoalCategorySnapshot& snapshot : m_draft.resolvedSnapshots(kind))
        chips.append(QVariantMap{{QStringLiteral("id"), snapshot.categoryID},
                                 {QStringLiteral("name"), elidedTitle(snapshot.name)},
                                 {QStringLiteral("color"), chipColor(snapshot.colorHex)}});
    const GoalSetupStatPair stats = m_draft.setupStats(kind, m_presentation.setupReferenceStats);
    const qint64 scale = stats.scaleMaxMinutes();
    return {
        {QStringLiteral("kind"), dayGoalCategoryKindText(kind)},
        {QStringLiteral("title"), focus ? tr("Focus goal") : tr("Distraction limit")},
        {QStringLiteral("minutes"),
         int(focus ? m_draft.plan().focusTargetMinutes : m_draft.plan().distractionLimitMinutes)},
        {QStringLiteral("chips"), chips},
        {QStringLiteral("leadingTitle"), focus ? tr("Yesterday’s focus") : tr("Yesterday’s Distractions")},
        {QStringLiteral("leadingText"), DayGoalCardRules::statDuration(stats.yesterdayMinutes)},
        {QStringLiteral("leadingBarWidth"), DayGoalCardRules::statBarWidth(stats.yesterdayMinutes, scale)},
        {QStringLiteral("trailingTitle"), focus ? tr("Last week’s Focus average") : tr("Last week’s Distraction average")},
        {QStringLiteral("trailingText"), DayGoalCardRules::statDuration(stats.lastWeekMinutes)},
        {QStringLiteral("trailingBarWidth"), DayGoalCardRules::statBarWidth(stats.lastWeekMinutes, scale)},
    };
}

void DayGoalFlowModel::startSetup()
{
    if (m_finished || m_screen != DayGoalFlowInitialScreen::review)
        return;
    if (m_presentation.onSetupStarted)
        m_presentation.onSetupStarted();
    emit setupStarted();
    m_screen = DayGoalFlowInitialScreen::setup;
    emit screenChanged();
}

void DayGoalFlowModel::setGoalMinutes(const QString& kind, int minutes)
{
    // The wheels keep their writes within 0 … 720; nothing is reported.
    const DayGoalPlan before = m_draft.plan();
    if (kindFromText(kind) == DayGoalCategoryKind::focus)
        m_draft.setFocusTargetMinutes(minutes);
    else
        m_draft.setDistractionLimitMinutes(minutes);
    if (!(m_draft.plan() == before))
        emit draftChanged();
}

void DayGoalFlowModel::report(const DayGoalDraft::Change& change)
{
    emit draftChanged();
    if (m_presentation.onCategoryToggled)
        m_presentation.onCategoryToggled(change.kind, change.action, m_draft.plan());
    emit categoryToggled(dayGoalCategoryKindText(change.kind), change.action);
}

void DayGoalFlowModel::cycleCategory(const QString& categoryID)
{
    for (const TimelineCategory& category : m_draft.selectableCategories()) {
        if (idText(category) == categoryID) {
            report(m_draft.cycleCategoryAssignment(category));
            return;
        }
    }
}

void DayGoalFlowModel::removeFromPanel(const QString& kind, const QString& categoryID)
{
    if (const auto change = m_draft.removeCategoryFromPanel(categoryID, kindFromText(kind)))
        report(*change);
}

void DayGoalFlowModel::dropOnPanel(const QString& kind, const QString& text)
{
    if (const auto change = m_draft.moveCategoryFromDrop(text, kindFromText(kind)))
        report(*change);
}

void DayGoalFlowModel::skip()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_presentation.onSkip)
        m_presentation.onSkip();
    emit skipped();
    emit finished();
}

void DayGoalFlowModel::confirm()
{
    if (m_finished)
        return;
    m_finished = true;
    DayGoalPlan plan = m_draft.plan();
    plan.isSkipped = false;
    const auto now = static_cast<qint64>(std::trunc(m_clock.absoluteTime()));
    if (plan.createdAt <= 0)
        plan.createdAt = now;
    plan.updatedAt = now;
    if (m_presentation.onConfirm)
        m_presentation.onConfirm(plan);
    emit confirmed(plan);
    emit finished();
}
