#pragma once

#include "Core/Onboarding/ReferralOption.h"

#include <QObject>
#include <QRandomGenerator>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The state of the referral survey: the answers in their drawn order (six
// shuffled once, "Other" last) laid out in rows of two, the selection, the
// detail text and whether the answer can be submitted. Options are named by
// their analytics value ("" for none).
class ReferralSurveyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString selectedOption READ selectedOption WRITE select NOTIFY selectedOptionChanged)
    Q_PROPERTY(QString detail READ detail WRITE setDetail NOTIFY detailChanged)
    Q_PROPERTY(bool detailShown READ detailShown NOTIFY selectedOptionChanged)
    Q_PROPERTY(QString detailPlaceholder READ detailPlaceholder NOTIFY selectedOptionChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(bool hasSubmitted READ hasSubmitted NOTIFY hasSubmittedChanged)
    Q_PROPERTY(quint32 seed READ seed WRITE setSeed NOTIFY rowsChanged)
public:
    explicit ReferralSurveyModel(QObject* parent = nullptr);

    QList<ReferralOption> orderedOptions() const;
    QVariantList rows() const;
    QString selectedOption() const;
    std::optional<ReferralOption> selection() const { return m_selected; }
    // Selects an option by its analytics value; an unknown value is ignored.
    Q_INVOKABLE void select(const QString& option);
    QString detail() const { return m_detail; }
    void setDetail(const QString& detail);
    bool detailShown() const;
    QString detailPlaceholder() const;
    bool canSubmit() const;
    bool hasSubmitted() const { return m_hasSubmitted; }
    quint32 seed() const { return m_seed; }
    // Draws the order again from this seed.
    void setSeed(quint32 seed);

    // The detail reported with the answer: trimmed for an option that asks
    // for one, empty otherwise.
    Q_INVOKABLE QString reportedDetail() const;
    // Reports the answer through `submitted` when it is complete.
    Q_INVOKABLE void submit();

signals:
    void rowsChanged();
    void selectedOptionChanged();
    void detailChanged();
    void canSubmitChanged();
    void hasSubmittedChanged();
    void submitted(const QString& option, const QString& detail);

private:
    void setHasSubmitted(bool submitted);
    void updateCanSubmit();

    quint32 m_seed = 0;
    QList<ReferralOption> m_shuffled;
    std::optional<ReferralOption> m_selected;
    QString m_detail;
    bool m_hasSubmitted = false;
    bool m_canSubmit = false;
};
