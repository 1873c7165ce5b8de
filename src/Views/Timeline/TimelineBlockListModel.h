#pragma once

#include "Models/Timeline/TimelinePositioning.h"

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>

// One card as the views bind it: the positioned block and what its card
// shows right now (colours, state, the layout its rules chose).
struct TimelineBlockRow {
    PositionedActivity block;
    QColor accent;
    QColor fill;           // week cards
    bool muted = false;
    bool selected = false;
    bool entered = true;   // day cards: the entrance has been released
    int entranceDelay = 0; // day cards: ms from the release to the card's rise
    bool hovered = false;  // week cards
    double effectiveHeight = 0;
    std::optional<QString> statusLine;
    bool retryActive = false;
    bool showsIcon = false;
    bool showsText = true;
    bool compact = false;
    double verticalPadding = 0;
    int maxTitleLines = 0; // week cards while not hovered

    bool operator==(const TimelineBlockRow& other) const;
};

// The blocks of the day canvas or the week grid for QML: one row per block,
// in drawing order, with the block id as a role. A new list updates the rows
// in place (and adds or removes the difference), so cards keep their items.
class TimelineBlockListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The views' models own their block lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        BlockIdRole = Qt::UserRole + 1,
        TitleRole,
        DisplayTitleRole,
        TimeLabelRole,
        YPositionRole,
        BlockHeightRole,
        EffectiveHeightRole,
        DurationMinutesRole,
        ColumnIndexRole,
        CategoryNameRole,
        AccentColorRole,
        FillColorRole,
        IsFailedRole,
        FailureCountRole,
        StatusLineRole,
        RetryActiveRole,
        IsBackupGeneratedRole,
        IsSystemCategoryRole,
        FaviconPrimaryRawRole,
        FaviconSecondaryRawRole,
        FaviconPrimaryHostRole,
        FaviconSecondaryHostRole,
        ShowsIconRole,
        ShowsTextRole,
        CompactRole,
        VerticalPaddingRole,
        MaxTitleLinesRole,
        MutedRole,
        SelectedRole,
        EnteredRole,
        HoveredRole,
        EntranceDelayRole,
        FirstRole = BlockIdRole,
        LastRole = EntranceDelayRole,
    };

    explicit TimelineBlockListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<TimelineBlockRow>& rows() const { return m_rows; }
    void setRows(const QList<TimelineBlockRow>& rows);
    // The row's index, or -1.
    int indexOf(const QString& blockId) const;
    // A property of a row by role name, for tests and QML.
    Q_INVOKABLE QVariant get(int row, const QString& roleName) const;

signals:
    void countChanged();

private:
    // What `role` reads of a row.
    static QVariant value(const TimelineBlockRow& row, int role);

    QList<TimelineBlockRow> m_rows;
};
