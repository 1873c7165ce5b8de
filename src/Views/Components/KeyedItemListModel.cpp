#include "Views/Components/KeyedItemListModel.h"

#include <algorithm>

KeyedItemListModel::KeyedItemListModel(QString key, QObject* parent) : QAbstractListModel(parent), m_key(std::move(key)) {}

int KeyedItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant KeyedItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size() || role != Qt::UserRole)
        return {};
    return m_items.at(index.row());
}

QHash<int, QByteArray> KeyedItemListModel::roleNames() const
{
    return {{Qt::UserRole, QByteArrayLiteral("modelData")}};
}

QVariant KeyedItemListModel::keyOf(const QVariant& item) const
{
    return item.toMap().value(m_key);
}

void KeyedItemListModel::setItems(const QVariantList& items)
{
    const qsizetype oldCount = m_items.size();
    const qsizetype newCount = items.size();
    // The items kept at the start and at the end, by key.
    qsizetype head = 0;
    while (head < oldCount && head < newCount && keyOf(m_items[head]) == keyOf(items[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && keyOf(m_items[oldCount - 1 - tail]) == keyOf(items[newCount - 1 - tail]))
        ++tail;

    // A window over a longer list that moved along it: the old middle's first
    // items went and the rest of it begins the new middle, or the other way
    // round. Those going are removed first; what stays is then kept whole.
    const auto runMatches = [&](qsizetype oldFrom, qsizetype newFrom, qsizetype length) {
        for (qsizetype k = 0; k < length; ++k)
            if (keyOf(m_items[oldFrom + k]) != keyOf(items[newFrom + k]))
                return false;
        return true;
    };
    const qsizetype oldMiddle = oldCount - head - tail;
    const qsizetype newMiddle = newCount - head - tail;
    if (oldMiddle > 0 && newMiddle > 0) {
        const QVariant newFirst = keyOf(items[head]);
        for (qsizetype j = 1; j < oldMiddle && oldMiddle - j <= newMiddle; ++j) {
            if (keyOf(m_items[head + j]) == newFirst && runMatches(head + j, head, oldMiddle - j)) {
                beginRemoveRows({}, int(head), int(head + j - 1));
                m_items.remove(head, j);
                endRemoveRows();
                emit countChanged();
                setItems(items);
                return;
            }
        }
        const QVariant oldFirst = keyOf(m_items[head]);
        for (qsizetype i = 1; i < newMiddle && newMiddle - i <= oldMiddle; ++i) {
            if (keyOf(items[head + i]) == oldFirst && runMatches(head, head + i, newMiddle - i)) {
                const qsizetype kept = newMiddle - i;
                if (kept < oldMiddle) {
                    beginRemoveRows({}, int(head + kept), int(head + oldMiddle - 1));
                    m_items.remove(head + kept, oldMiddle - kept);
                    endRemoveRows();
                    emit countChanged();
                }
                beginInsertRows({}, int(head), int(head + i - 1));
                m_items.insert(head, i, QVariant());
                std::copy(items.begin() + head, items.begin() + head + i, m_items.begin() + head);
                endInsertRows();
                emit countChanged();
                setItems(items);
                return;
            }
        }
    }

    if (oldCount - head - tail > 0) {
        beginRemoveRows({}, int(head), int(oldCount - tail - 1));
        m_items.remove(head, oldCount - head - tail);
        endRemoveRows();
    }
    if (newCount - head - tail > 0) {
        beginInsertRows({}, int(head), int(newCount - tail - 1));
        m_items.insert(head, newCount - head - tail, QVariant());
        std::copy(items.begin() + head, items.begin() + (newCount - tail), m_items.begin() + head);
        endInsertRows();
    }
    // The kept items whose maps changed.
    for (qsizetype i = 0; i < newCount; ++i) {
        if (i >= head && i < newCount - tail)
            continue;
        if (m_items[i] != items[i]) {
            m_items[i] = items[i];
            const QModelIndex changed = index(int(i));
            emit dataChanged(changed, changed, {Qt::UserRole});
        }
    }
    if (oldCount != newCount)
        emit countChanged();
}
