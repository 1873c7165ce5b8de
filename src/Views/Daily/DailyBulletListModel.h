#pragma once

#include "Core/Daily/DailyRecapModels.h"

#include <QAbstractListModel>

// One stand-up list (highlights or tasks) as rows for the card's list view:
// roles "itemId" and "itemText". The page hands it each new state of the
// list; a change that is one insertion, one removal, one move or only texts
// is passed on as exactly that, so the rows that stay keep their fields (and
// the keyboard focus, and a running drag). Anything else resets the rows.
class DailyBulletListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ItemIdRole = Qt::UserRole + 1, ItemTextRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const QList<DailyBulletItem>& items() const { return m_items; }
    void sync(const QList<DailyBulletItem>& next);

signals:
    void countChanged();

private:
    bool syncInsertion(const QList<DailyBulletItem>& next);
    bool syncRemoval(const QList<DailyBulletItem>& next);
    bool syncMove(const QList<DailyBulletItem>& next);
    void syncTexts(const QList<DailyBulletItem>& next);

    QList<DailyBulletItem> m_items;
};
