#include "Views/Onboarding/ReferralSurveyModel.h"

ReferralSurveyModel::ReferralSurveyModel(QObject* parent)
    : QObject(parent)
{
    QRandomGenerator random = QRandomGenerator::securelySeeded();
    m_shuffled = Referral::randomizedConcreteOptions(random);
}

QList<ReferralOption> ReferralSurveyModel::orderedOptions() const
{
    return m_shuffled + QList<ReferralOption>{ReferralOption::other};
}

QVariantList ReferralSurveyModel::rows() const
{
    QVariantList rows;
    QVariantList row;
    for (ReferralOption option : orderedOptions()) {
        row.append(QVariantMap{{QStringLiteral("value"), Referral::analyticsValue(option)},
                               {QStringLiteral("displayName"), Referral::displayName(option)}});
        if (row.size() == 2) {
            rows.append(QVariant(row));
            row.clear();
        }
    }
    if (!row.isEmpty())
        rows.append(QVariant(row));
    return rows;
}

QString ReferralSurveyModel::selectedOption() const
{
    return m_selected ? Referral::analyticsValue(*m_selected) : QString();
}

void ReferralSurveyModel::select(const QString& option)
{
    const std::optional<ReferralOption> chosen = Referral::fromAnalyticsValue(option);
    if (!chosen)
        return;
    const bool changed = chosen != m_selected;
    m_selected = chosen;
    setHasSubmitted(false);
    if (changed)
        emit selectedOptionChanged();
    // An answer without a detail drops what was typed; one with a detail
    // keeps it, even when it was typed for another answer.
    if (!Referral::requiresDetail(*chosen))
        setDetail(QString());
    updateCanSubmit();
}

void ReferralSurveyModel::setDetail(const QString& detail)
{
    if (detail == m_detail)
        return;
    m_detail = detail;
    setHasSubmitted(false);
    emit detailChanged();
    updateCanSubmit();
}

bool ReferralSurveyModel::detailShown() const { return m_selected && Referral::requiresDetail(*m_selected); }

QString ReferralSurveyModel::detailPlaceholder() const
{
    return m_selected ? Referral::detailPlaceholder(*m_selected) : QString();
}

bool ReferralSurveyModel::canSubmit() const { return Referral::isComplete(m_selected, m_detail); }

void ReferralSurveyModel::setSeed(quint32 seed)
{
    m_seed = seed;
    QRandomGenerator random(seed);
    m_shuffled = Referral::randomizedConcreteOptions(random);
    emit rowsChanged();
}

QString ReferralSurveyModel::reportedDetail() const
{
    if (!m_selected)
        return {};
    return Referral::reportedDetail(*m_selected, m_detail).value_or(QString());
}

void ReferralSurveyModel::submit()
{
    if (!canSubmit())
        return;
    emit submitted(selectedOption(), reportedDetail());
    setHasSubmitted(true);
}

void ReferralSurveyModel::setHasSubmitted(bool submitted)
{
    if (submitted == m_hasSubmitted)
        return;
    m_hasSubmitted = submitted;
    emit hasSubmittedChanged();
}

void ReferralSurveyModel::updateCanSubmit()
{
    const bool can = canSubmit();
    if (can == m_canSubmit)
        return;
    m_canSubmit = can;
    emit canSubmitChanged();
}
