#pragma once

#include "Core/Goals/DayGoalDraft.h"
#include "Models/DayGoalFlowPresentation.h"
#include "Platform/Clock.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The day-goal flow behind its overlay: yesterday's review, then today's
// set-up over a working copy of the plan (the draft). Every figure, text and
// list the two screens show comes from here; the screens' controls call back
// in. The flow stores nothing: "Confirm" hands the finished draft out
// through the presentation's `onConfirm` and `confirmed`, "Skip today" calls
// `onSkip` and `skipped`; both then say `finished`, on which the owner closes
// the overlay. Main thread only.
class DayGoalFlowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view makes the goal flow.")
    // "review" or "setup".
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    // The review cards: title, subtitle, succeeded, badge, ratio and, for
    // focus, categories [{id, name, color, barWidth, durationText}].
    Q_PROPERTY(QVariantMap focusReview READ focusReview CONSTANT)
    Q_PROPERTY(QVariantMap distractionReview READ distractionReview CONSTANT)
    // The pool's chips: [{id, name, color, status}].
    Q_PROPERTY(QVariantList poolCategories READ poolCategories NOTIFY draftChanged)
    // A set-up panel: kind, title, minutes, chips [{id, name, color}],
    // leadingTitle, leadingText, leadingBarWidth and the same for trailing.
    Q_PROPERTY(QVariantMap focusPanel READ focusPanel NOTIFY draftChanged)
    Q_PROPERTY(QVariantMap distractionPanel READ distractionPanel NOTIFY draftChanged)

public:
    DayGoalFlowModel(DayGoalFlowPresentation presentation, const Clock& clock = Clock::system(),
                     QObject* parent = nullptr);

    QString screen() const { return dayGoalFlowInitialScreenText(m_screen); }
    QVariantMap focusReview() const { return reviewCard(DayGoalCategoryKind::focus); }
    QVariantMap distractionReview() const { return reviewCard(DayGoalCategoryKind::distraction); }
    QVariantList poolCategories() const;
    QVariantMap focusPanel() const { return panel(DayGoalCategoryKind::focus); }
    QVariantMap distractionPanel() const { return panel(DayGoalCategoryKind::distraction); }
    const DayGoalDraft& draft() const { return m_draft; }
    bool isFinished() const { return m_finished; }

    // The design canvas's scale in a space of that size.
    Q_INVOKABLE double canvasScale(double width, double height) const;

    // "Set today’s goals" on the review screen.
    Q_INVOKABLE void startSetup();
    // A goal's duration picked on its wheels ("focus" or "distraction").
    Q_INVOKABLE void setGoalMinutes(const QString& kind, int minutes);
    // A click on a chip of the pool, by the category's id text.
    Q_INVOKABLE void cycleCategory(const QString& categoryID);
    // A chip's remove mark in a panel.
    Q_INVOKABLE void removeFromPanel(const QString& kind, const QString& categoryID);
    // Plain text dropped on a panel: a category's id text, or anything else
    // (which changes nothing).
    Q_INVOKABLE void dropOnPanel(const QString& kind, const QString& text);
    Q_INVOKABLE void skip();
    Q_INVOKABLE void confirm();

signals:
    void screenChanged();
    void draftChanged();
    void setupStarted();
    void categoryToggled(const QString& kind, const QString& action);
    void skipped();
    void confirmed(const DayGoalPlan& plan);
    void finished();

private:
    QVariantMap reviewCard(DayGoalCategoryKind kind) const;
    QVariantMap panel(DayGoalCategoryKind kind) const;
    void report(const DayGoalDraft::Change& change);

    DayGoalFlowPresentation m_presentation;
    const Clock& m_clock;
    DayGoalFlowInitialScreen m_screen;
    DayGoalDraft m_draft;
    bool m_finished = false;
};
