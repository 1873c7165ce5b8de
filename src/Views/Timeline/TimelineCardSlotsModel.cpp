#include "Views/Timeline/TimelineCardSlotsModel.h"

TimelineCardSlotsModel::TimelineCardSlotsModel(QAbstractItemModel* source, QObject* parent)
    : QAbstractListModel(parent)
    , m_source(source)
    , m_live(source->rowCount())
{
    m_removal.setSingleShot(true);
    m_removal.setInterval(16); // about a frame
    connect(&m_removal, &QTimer::timeout, this, &TimelineCardSlotsModel::removeSomeRetired);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsAboutToBeRemoved(first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsRemoved(first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsInserted(first, last); });
    connect(source, &QAbstractItemModel::dataChanged, this, &TimelineCardSlotsModel::sourceDataChanged);
    connect(source, &QAbstractItemModel::modelReset, this, &TimelineCardSlotsModel::sourceReset);
    connect(source, &QAbstractItemModel::layoutChanged, this, &TimelineCardSlotsModel::sourceReset);
    connect(source, &QAbstractItemModel::rowsMoved, this, &TimelineCardSlotsModel::sourceReset);
}

int TimelineCardSlotsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_live + int(m_retired.size());
}

QVariant TimelineCardSlotsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || !m_source)
        return {};
    if (index.row() < m_live)
        return role == RetiredRole ? QVariant(false) : m_source->data(m_source->index(index.row(), 0), role);
    if (role == RetiredRole)
        return true;
    return m_retired.at(index.row() - m_live).value(role);
}

QHash<int, QByteArray> TimelineCardSlotsModel::roleNames() const
{
    QHash<int, QByteArray> names = m_source ? m_source->roleNames() : QHash<int, QByteArray>();
    names.insert(RetiredRole, "retired");
    return names;
}

void TimelineCardSlotsModel::sourceRowsAboutToBeRemoved(int first, int last)
{
    m_retiring = last == m_live - 1;
    if (!m_retiring) {
        beginRemoveRows(QModelIndex(), first, last);
        return;
    }
    const QList<int> roles = m_source->roleNames().keys();
    m_captured.clear();
    m_captured.reserve(last - first + 1);
    for (int row = first; row <= last; ++row) {
        QHash<int, QVariant> values;
        const QModelIndex index = m_source->index(row, 0);
        for (int role : roles)
            values.insert(role, m_source->data(index, role));
        m_captured.append(std::move(values));
    }
}

void TimelineCardSlotsModel::sourceRowsRemoved(int first, int last)
{
    if (!m_retiring) {
        m_live -= last - first + 1;
        endRemoveRows();
        return;
    }
    m_retiring = false;
    m_live = first;
    m_retired = m_captured + m_retired;
    m_captured.clear();
    emit dataChanged(index(first), index(last), {RetiredRole});
    m_removal.start();
}

void TimelineCardSlotsModel::sourceRowsInserted(int first, int last)
{
    const int count = last - first + 1;
    if (first != m_live) {
        beginInsertRows(QModelIndex(), first, last);
        m_live += count;
        endInsertRows();
        return;
    }
    // The retired rows right after the live ones become live again.
    const int revived = std::min(count, int(m_retired.size()));
    if (revived > 0) {
        m_retired.erase(m_retired.begin(), m_retired.begin() + revived);
        m_live += revived;
        emit dataChanged(index(first), index(first + revived - 1));
    }
    if (revived < count) {
        beginInsertRows(QModelIndex(), first + revived, last);
        m_live += count - revived;
        endInsertRows();
    }
}

void TimelineCardSlotsModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                               const QList<int>& roles)
{
    const int last = std::min(bottomRight.row(), m_live - 1);
    if (topLeft.row() <= last)
        emit dataChanged(index(topLeft.row()), index(last), roles);
}

void TimelineCardSlotsModel::sourceReset()
{
    beginResetModel();
    m_removal.stop();
    m_retired.clear();
    m_live = m_source ? m_source->rowCount() : 0;
    endResetModel();
}

void TimelineCardSlotsModel::removeSomeRetired()
{
    const int count = std::min(kRetiredRowsPerTurn, int(m_retired.size()));
    if (count == 0)
        return;
    const int end = rowCount();
    beginRemoveRows(QModelIndex(), end - count, end - 1);
    m_retired.resize(m_retired.size() - count);
    endRemoveRows();
    if (!m_retired.isEmpty())
        m_removal.start();
}
