#include "Views/Onboarding/ProgressRingModel.h"

#include <QPointer>
#include <QTimer>

int RingBurstListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

QVariant RingBurstListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const QVariantMap& record = m_records.at(index.row());
    if (role == PieceRole)
        return record;
    if (role == IdRole)
        return record.value(QStringLiteral("id"));
    return {};
}

QHash<int, QByteArray> RingBurstListModel::roleNames() const
{
    return {{PieceRole, "piece"}, {IdRole, "pieceId"}};
}

void RingBurstListModel::append(const QList<QVariantMap>& records)
{
    if (records.isEmpty())
        return;
    const int first = static_cast<int>(m_records.size());
    beginInsertRows({}, first, first + static_cast<int>(records.size()) - 1);
    m_records.append(records);
    endInsertRows();
    emit countChanged();
}

void RingBurstListModel::removeIds(const QSet<QString>& ids)
{
    bool removed = false;
    // From the end, so that the rows still to visit keep their numbers.
    for (int row = static_cast<int>(m_records.size()) - 1; row >= 0; --row) {
        if (!ids.contains(m_records.at(row).value(QStringLiteral("id")).toString()))
            continue;
        beginRemoveRows({}, row, row);
        m_records.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countChanged();
}

QVariantMap RingBurstListModel::get(int row) const
{
    return row >= 0 && row < m_records.size() ? m_records.at(row) : QVariantMap{};
}

ProgressRingModel::ProgressRingModel(QObject* parent)
    : QObject(parent)
    , m_random(QRandomGenerator::global()->generate())
{
    m_clock.start();
}

void ProgressRingModel::setTotalSegments(int total)
{
    total = std::max(0, total);
    if (total == m_total)
        return;
    m_total = total;
    emit totalSegmentsChanged();
}

void ProgressRingModel::setRenderedSegments(int rendered)
{
    if (rendered == m_rendered)
        return;
    m_rendered = rendered;
    emit renderedSegmentsChanged();
}

void ProgressRingModel::setSeed(quint32 seed)
{
    m_seed = seed;
    m_random.seed(seed);
    emit seedChanged();
}

QVariantMap ProgressRingModel::planAdvance(int target) const
{
    const std::optional<ProgressRing::Advance> advance = ProgressRing::planAdvance(m_rendered, target, m_total);
    if (!advance)
        return {{QStringLiteral("valid"), false}};
    return {{QStringLiteral("valid"), true},
            {QStringLiteral("from"), advance->from},
            {QStringLiteral("to"), advance->to},
            {QStringLiteral("count"), advance->newSegments()},
            {QStringLiteral("reachesEnd"), advance->reachesEnd},
            {QStringLiteral("fromPercent"), advance->fromPercent},
            {QStringLiteral("toPercent"), advance->toPercent},
            {QStringLiteral("popScale"), advance->reachesEnd ? 1.08 * 1.15 : 1.08},
            {QStringLiteral("particlesPerSegment"), advance->particlesPerSegment()},
            {QStringLiteral("particleSpread"), advance->particleSpread()}};
}

template <typename Record>
void ProgressRingModel::add(RingBurstListModel& list, const QList<Record>& records, int lifetimeMs)
{
    QList<QVariantMap> rows;
    QSet<QString> ids;
    for (const Record& record : records) {
        rows.append(record.toVariantMap());
        ids.insert(rows.last().value(QStringLiteral("id")).toString());
    }
    list.append(rows);
    // Each burst takes out exactly its own records, whatever else came and went.
    QTimer::singleShot(lifetimeMs, this, [&list, ids] { list.removeIds(ids); });
}

void ProgressRingModel::spawnParticles(int count, double spread, double angle)
{
    add(m_particles, RingBursts::makeParticles(count, spread, angle, m_random), RingBursts::particleLifetimeMs);
}

void ProgressRingModel::spawnConfetti(int count, double spread)
{
    add(m_confetti, RingBursts::makeConfetti(count, spread, m_random), RingBursts::confettiLifetimeMs);
}

void ProgressRingModel::celebrate()
{
    QTimer::singleShot(400, this, [this] { spawnConfetti(30, 160); });
    QTimer::singleShot(800, this, [this] { spawnConfetti(20, 120); });
}
