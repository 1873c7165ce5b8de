#include "Views/Chat/ChatTranscriptListModel.h"

QVariant ChatTranscriptListModel::data(const QModelIndex& index, int role) const
{
    if (role != RowRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    return m_rows.at(index.row());
}

void ChatTranscriptListModel::setRows(const QList<QVariantMap>& rows)
{
    const auto id = [](const QVariantMap& row) { return row.value(QStringLiteral("id")); };
    const qsizetype common = std::min(rows.size(), m_rows.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (id(rows.at(i)) != id(m_rows.at(i))) {
            beginResetModel();
            m_rows = rows;
            endResetModel();
            emit countChanged();
            return;
        }
    }
    for (qsizetype i = 0; i < common; ++i) {
        if (rows.at(i) != m_rows.at(i)) {
            m_rows[i] = rows.at(i);
            emit dataChanged(index(int(i)), index(int(i)), {RowRole});
        }
    }
    if (rows.size() > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(rows.size() - 1));
        for (qsizetype i = m_rows.size(); i < rows.size(); ++i)
            m_rows.append(rows.at(i));
        endInsertRows();
        emit countChanged();
    } else if (rows.size() < m_rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size() - 1));
        m_rows.resize(rows.size());
        endRemoveRows();
        emit countChanged();
    }
}
