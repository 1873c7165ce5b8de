#include "Views/Surveys/SurveyPromptCardModel.h"

#include "Core/Surveys/SurveyCenter.h"
#include "Utilities/TextCounting.h"

#include <QCoreApplication>
#include <QTimer>

SurveyPromptCardModel::SurveyPromptCardModel(SurveyCenter* center, QObject* parent)
    : QObject(parent), m_center(center)
{
    if (m_center)
        connect(m_center, &SurveyCenter::activeSurveyChanged, this, &SurveyPromptCardModel::surveyChanged);
    surveyChanged();
}

void SurveyPromptCardModel::surveyChanged()
{
    const std::optional<Survey> active = m_center ? m_center->activeSurvey() : std::nullopt;
    if (active && m_survey && active->id == m_survey->id)
        return;
    m_survey = active;
    m_questionIndex = 0;
    m_picked.clear();
    m_writtenAnswer.clear();
    m_isFinished = false;
    emit changed();
}

const SurveyQuestion* SurveyPromptCardModel::question() const
{
    if (!m_survey || m_survey->questions.isEmpty())
        return nullptr;
    return &m_survey->questions.at(std::min<qsizetype>(m_questionIndex, m_survey->questions.size() - 1));
}

QString SurveyPromptCardModel::headerText(int index, int count)
{
    const QString title = QCoreApplication::translate("SurveyPromptCard", "Quick question");
    if (count < 2)
        return title;
    return QCoreApplication::translate("SurveyPromptCard", "Quick question · %1 of %2").arg(index + 1).arg(count);
}

QString SurveyPromptCardModel::headerText() const
{
    return m_survey ? headerText(m_questionIndex, int(m_survey->questions.size())) : QString();
}

QString SurveyPromptCardModel::prompt() const
{
    const SurveyQuestion* shown = question();
    return shown ? shown->prompt : QString();
}

QString SurveyPromptCardModel::questionType() const
{
    const SurveyQuestion* shown = question();
    return shown ? SurveyQuestion::kindText(shown->type) : QString();
}

QVariantList SurveyPromptCardModel::choices() const
{
    QVariantList list;
    const SurveyQuestion* shown = question();
    if (!shown || !shown->choices)
        return list;
    for (const QString& choice : *shown->choices)
        list.append(QVariantMap{{QStringLiteral("text"), choice},
                                {QStringLiteral("picked"), shown->type == SurveyQuestion::Kind::multi
                                                               && m_picked.contains(choice)}});
    return list;
}

void SurveyPromptCardModel::setWrittenAnswer(const QString& text)
{
    const QString capped =
        graphemeCount(text) > maxWrittenAnswerLength ? graphemePrefix(text, maxWrittenAnswerLength) : text;
    if (capped == m_writtenAnswer) {
        if (capped != text)
            emit changed(); // the editor shows the cut text
        return;
    }
    m_writtenAnswer = capped;
    emit changed();
}

bool SurveyPromptCardModel::showsSkip() const
{
    const SurveyQuestion* shown = question();
    return shown && shown->type == SurveyQuestion::Kind::open && shown->isOptional();
}

void SurveyPromptCardModel::choose(const QString& choice)
{
    const SurveyQuestion* shown = question();
    if (!shown || m_isFinished || shown->type != SurveyQuestion::Kind::single)
        return;
    submit(SurveyAnswer::choice(choice));
}

void SurveyPromptCardModel::togglePicked(const QString& choice)
{
    if (m_picked.contains(choice))
        m_picked.remove(choice);
    else
        m_picked.insert(choice);
    emit changed();
}

void SurveyPromptCardModel::continueWithPicked()
{
    const SurveyQuestion* shown = question();
    if (!shown || m_isFinished || shown->type != SurveyQuestion::Kind::multi || !canContinue())
        return;
    QStringList ordered;
    for (const QString& choice : shown->choices.value_or(QStringList()))
        if (m_picked.contains(choice))
            ordered.append(choice);
    submit(SurveyAnswer::choiceList(ordered));
}

void SurveyPromptCardModel::rate(int value)
{
    const SurveyQuestion* shown = question();
    if (!shown || m_isFinished || shown->type != SurveyQuestion::Kind::rating || value < 1 || value > 5)
        return;
    submit(SurveyAnswer::ratingValue(value));
}

void SurveyPromptCardModel::send()
{
    const SurveyQuestion* shown = question();
    if (!shown || m_isFinished || shown->type != SurveyQuestion::Kind::open || !canSend())
        return;
    submit(SurveyAnswer::freeText(m_writtenAnswer));
}

void SurveyPromptCardModel::skip()
{
    if (!showsSkip() || m_isFinished)
        return;
    advance();
}

void SurveyPromptCardModel::dismiss()
{
    const SurveyQuestion* shown = question();
    if (!shown || m_isFinished || !m_center)
        return;
    m_center->dismiss(*m_survey, *shown);
}

void SurveyPromptCardModel::submit(const SurveyAnswer& answer)
{
    if (m_center)
        m_center->recordAnswer(answer, *question(), *m_survey);
    advance();
}

void SurveyPromptCardModel::advance()
{
    if (m_questionIndex + 1 >= m_survey->questions.size()) {
        if (m_center)
            m_center->recordCompleted(*m_survey);
        m_isFinished = true;
        emit changed();
        // The close is not tied to the card: it clears whatever survey is up.
        QPointer<SurveyCenter> center = m_center;
        QTimer::singleShot(m_closeDelayMs, qApp, [center] {
            if (center)
                center->close();
        });
        return;
    }
    ++m_questionIndex;
    m_picked.clear();
    m_writtenAnswer.clear();
    emit changed();
}
