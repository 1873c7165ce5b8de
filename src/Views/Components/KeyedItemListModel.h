#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A list of items (maps that each hold a key) for a Repeater or a ListView:
// one role, "modelData", the item's map, so delegates read it as they read
// an entry of a plain list. A new list changes only what differs: items kept
// at both ends (by key) are updated in place when their map changed, and
// only the items between are removed and inserted. A change of one item, or
// one item added or removed, thus touches one delegate instead of making all
// of them again.
class KeyedItemListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Views hand out their item lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit KeyedItemListModel(QString key, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const QVariantList& items() const { return m_items; }
    void setItems(const QVariantList& items);

signals:
    void countChanged();

private:
    QVariant keyOf(const QVariant& item) const;

    QString m_key;
    QVariantList m_items;
};
