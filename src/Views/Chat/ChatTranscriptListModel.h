#pragma once

#include <QAbstractListModel>
#include <QVariantMap>

// The transcript's rows for the view: one map per message ("id", "role",
// "content", "omittedCharacters", "showsFooter", "selectedDirection",
// "showsThanks", "toolLook").
// A new list updates the rows in place where the ids stay, so a streaming
// answer changes one row instead of rebuilding the whole transcript.
class ChatTranscriptListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    enum Role { RowRole = Qt::UserRole + 1 };
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{RowRole, "row"}}; }
    int count() const { return int(m_rows.size()); }

    void setRows(const QList<QVariantMap>& rows);

signals:
    void countChanged();

private:
    QList<QVariantMap> m_rows;
};
