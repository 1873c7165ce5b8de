#pragma once

#include "Core/Onboarding/RingBursts.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// The particles or confetti pieces that the progress ring shows, oldest
// first, one row per record. Rows are only appended and removed, so the view
// of a record keeps flying while others come and go.
class RingBurstListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ProgressRingModel")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { PieceRole = Qt::UserRole + 1, IdRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QList<QVariantMap>& records);
    void removeIds(const QSet<QString>& ids);
    // The record in row `row` (empty when there is none).
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

private:
    QList<QVariantMap> m_records;
};

// The state and the numbers behind the onboarding progress ring: the
// segments it shows, one advance at a time, and its bursts of particles and
// confetti, each removed again once it has flown. The ring's QML runs the
// animations; random draws come from a generator that a test can seed.
class ProgressRingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int totalSegments READ totalSegments WRITE setTotalSegments NOTIFY totalSegmentsChanged)
    Q_PROPERTY(int renderedSegments READ renderedSegments WRITE setRenderedSegments NOTIFY renderedSegmentsChanged)
    Q_PROPERTY(double segmentFraction READ segmentFraction NOTIFY totalSegmentsChanged)
    Q_PROPERTY(quint32 seed READ seed WRITE setSeed NOTIFY seedChanged)
    Q_PROPERTY(QObject* particles READ particles CONSTANT)
    Q_PROPERTY(QObject* confetti READ confetti CONSTANT)
public:
    explicit ProgressRingModel(QObject* parent = nullptr);

    int totalSegments() const { return m_total; }
    void setTotalSegments(int total);
    int renderedSegments() const { return m_rendered; }
    void setRenderedSegments(int rendered);
    double segmentFraction() const { return ProgressRing::segmentFraction(m_total); }
    quint32 seed() const { return m_seed; }
    void setSeed(quint32 seed);
    RingBurstListModel* particles() { return &m_particles; }
    RingBurstListModel* confetti() { return &m_confetti; }

    Q_INVOKABLE double segmentRotation(int index) const { return ProgressRing::segmentRotation(index, m_total); }
    Q_INVOKABLE double segmentMidAngle(int index) const { return ProgressRing::segmentMidAngle(index, m_total); }
    Q_INVOKABLE int percent(int filled) const { return ProgressRing::percent(filled, m_total); }
    Q_INVOKABLE int counterValue(int from, int to, double progress) const
    {
        return ProgressRing::counterValue(from, to, progress);
    }
    // Seconds on a monotonic clock, for the count-up.
    Q_INVOKABLE double clock() const { return m_clock.nsecsElapsed() / 1e9; }

    // What an advance to `target` does from the segments shown now: "valid"
    // false when the ring would not grow; else "from", "to", "count",
    // "reachesEnd", "fromPercent", "toPercent", "popScale",
    // "particlesPerSegment" and "particleSpread".
    Q_INVOKABLE QVariantMap planAdvance(int target) const;

    // Adds `count` particles flying towards `angle` and removes them 0.9 s later.
    Q_INVOKABLE void spawnParticles(int count, double spread, double angle);
    // Adds `count` confetti pieces and removes them 1.6 s later.
    Q_INVOKABLE void spawnConfetti(int count, double spread);
    // Two more confetti waves: 30 pieces 0.4 s from now, 20 pieces 0.8 s from now.
    Q_INVOKABLE void celebrate();

signals:
    void totalSegmentsChanged();
    void renderedSegmentsChanged();
    void seedChanged();

private:
    template <typename Record> void add(RingBurstListModel& list, const QList<Record>& records, int lifetimeMs);

    int m_total = 6;
    int m_rendered = 0;
    quint32 m_seed = 0;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    RingBurstListModel m_particles;
    RingBurstListModel m_confetti;
};
