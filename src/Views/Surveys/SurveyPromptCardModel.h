#pragma once

#include "Core/Surveys/SurveyModels.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>

class SurveyCenter;

// The survey card's state: one question at a time of the centre's active
// survey, each answer handed to the centre as it is given, thanks after the
// last one and a close two seconds later. A new survey starts at its first
// question with nothing picked or typed. Main thread only.
class SurveyPromptCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isShowing READ isShowing NOTIFY changed)
    Q_PROPERTY(QString surveyId READ surveyId NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(QString questionType READ questionType NOTIFY changed)
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(QString writtenAnswer READ writtenAnswer WRITE setWrittenAnswer NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY changed)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY changed)

public:
    static constexpr int maxWrittenAnswerLength = 2000;

    explicit SurveyPromptCardModel(SurveyCenter* center, QObject* parent = nullptr);

    bool isShowing() const { return m_survey.has_value(); }
    QString surveyId() const { return m_survey ? m_survey->id : QString(); }
    // "Quick question", or "Quick question · 2 of 3" for longer surveys.
    QString headerText() const;
    static QString headerText(int index, int count);
    QString prompt() const;
    QString questionType() const;
    // {text, picked} per choice, in the question's order.
    QVariantList choices() const;
    bool canContinue() const { return !m_picked.isEmpty(); }
    QString writtenAnswer() const { return m_writtenAnswer; }
    // Longer texts keep their first 2000 characters.
    void setWrittenAnswer(const QString& text);
    bool canSend() const { return !m_writtenAnswer.trimmed().isEmpty(); }
    bool showsSkip() const;
    bool isFinished() const { return m_isFinished; }
    void setCloseDelayMs(int ms) { m_closeDelayMs = ms; }

    Q_INVOKABLE void choose(const QString& choice);
    Q_INVOKABLE void togglePicked(const QString& choice);
    Q_INVOKABLE void continueWithPicked();
    Q_INVOKABLE void rate(int value);
    Q_INVOKABLE void send();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    void surveyChanged();
    const SurveyQuestion* question() const;
    void submit(const SurveyAnswer& answer);
    void advance();

    QPointer<SurveyCenter> m_center;
    std::optional<Survey> m_survey;
    int m_questionIndex = 0;
    QSet<QString> m_picked;
    QString m_writtenAnswer;
    bool m_isFinished = false;
    int m_closeDelayMs = 2000;
};
