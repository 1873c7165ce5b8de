#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>

// The rows of a card list as the view builds its card items from them: the
// source's rows, followed by the rows the source removed from its end a
// moment ago ("retired": the view hides their cards). Those go a few at a
// time over the next frames instead of all at once, so that a shorter week
// after a full one does not delete hundreds of card items before its first
// frame; rows the source adds again take the retired rows' places and keep
// their items. A retired row keeps the data it had when it was removed.
class TimelineCardSlotsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int RetiredRole = Qt::UserRole + 1000;
    // How many retired rows go each time, about once a frame.
    static constexpr int kRetiredRowsPerTurn = 40;

    explicit TimelineCardSlotsModel(QAbstractItemModel* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int liveCount() const { return m_live; }
    int retiredCount() const { return int(m_retired.size()); }

private:
    void sourceRowsAboutToBeRemoved(int first, int last);
    void sourceRowsRemoved(int first, int last);
    void sourceRowsInserted(int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void sourceReset();
    void removeSomeRetired();

    QPointer<QAbstractItemModel> m_source;
    int m_live = 0;
    // Retired rows in order, each as role → value.
    QList<QHash<int, QVariant>> m_retired;
    // Removing rows at the source's end (captured before they go), or not.
    bool m_retiring = false;
    QList<QHash<int, QVariant>> m_captured;
    QTimer m_removal;
};
