#include "Views/Daily/DailyBulletListModel.h"

#include "Utilities/TextTrimming.h"

namespace {

bool sameIds(const QList<DailyBulletItem>& a, qsizetype aFrom, const QList<DailyBulletItem>& b, qsizetype bFrom,
             qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (a.at(aFrom + i).id != b.at(bFrom + i).id)
            return false;
    return true;
}

} // namespace

int DailyBulletListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant DailyBulletListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const DailyBulletItem& item = m_items.at(index.row());
    switch (role) {
    case ItemIdRole: return item.id.toString(QUuid::WithoutBraces);
    // Stored text may be longer than any row should lay out.
    case ItemTextRole: return elidedBody(item.text);
    default: return {};
    }
}

QHash<int, QByteArray> DailyBulletListModel::roleNames() const
{
    return {{ItemIdRole, "itemId"}, {ItemTextRole, "itemText"}};
}

void DailyBulletListModel::sync(const QList<DailyBulletItem>& next)
{
    const qsizetype before = m_items.size();
    if (next.size() == before && sameIds(next, 0, m_items, 0, before)) {
        syncTexts(next);
        return;
    }
    if (!syncInsertion(next) && !syncRemoval(next) && !syncMove(next)) {
        beginResetModel();
        m_items = next;
        endResetModel();
    }
    syncTexts(next);
    if (m_items.size() != before)
        emit countChanged();
}

bool DailyBulletListModel::syncInsertion(const QList<DailyBulletItem>& next)
{
    const qsizetype size = m_items.size();
    if (next.size() != size + 1)
        return false;
    qsizetype at = 0;
    while (at < size && next.at(at).id == m_items.at(at).id)
        ++at;
    if (!sameIds(next, at + 1, m_items, at, size - at))
        return false;
    beginInsertRows({}, int(at), int(at));
    m_items.insert(at, next.at(at));
    endInsertRows();
    return true;
}

bool DailyBulletListModel::syncRemoval(const QList<DailyBulletItem>& next)
{
    const qsizetype size = m_items.size();
    if (next.size() + 1 != size)
        return false;
    qsizetype at = 0;
    while (at < next.size() && next.at(at).id == m_items.at(at).id)
        ++at;
    if (!sameIds(next, at, m_items, at + 1, size - at - 1))
        return false;
    beginRemoveRows({}, int(at), int(at));
    m_items.removeAt(at);
    endRemoveRows();
    return true;
}

bool DailyBulletListModel::syncMove(const QList<DailyBulletItem>& next)
{
    const qsizetype size = m_items.size();
    if (next.size() != size)
        return false;
    qsizetype first = 0;
    while (first < size && next.at(first).id == m_items.at(first).id)
        ++first;
    qsizetype last = size - 1;
    while (last > first && next.at(last).id == m_items.at(last).id)
        --last;
    if (first >= last)
        return false;
    const qsizetype span = last - first;
    if (next.at(last).id == m_items.at(first).id && sameIds(next, first, m_items, first + 1, span)) {
        // Down: the row at `first` now stands at `last`.
        beginMoveRows({}, int(first), int(first), {}, int(last + 1));
        m_items.move(first, last);
        endMoveRows();
        return true;
    }
    if (next.at(first).id == m_items.at(last).id && sameIds(next, first + 1, m_items, first, span)) {
        // Up: the row at `last` now stands at `first`.
        beginMoveRows({}, int(last), int(last), {}, int(first));
        m_items.move(last, first);
        endMoveRows();
        return true;
    }
    return false;
}

void DailyBulletListModel::syncTexts(const QList<DailyBulletItem>& next)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).text == next.at(i).text)
            continue;
        m_items[i].text = next.at(i).text;
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed, {ItemTextRole});
    }
}
