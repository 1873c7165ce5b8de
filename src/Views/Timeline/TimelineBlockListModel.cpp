#include "Views/Timeline/TimelineBlockListModel.h"

#include "Utilities/TextTrimming.h"

namespace {
QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant(QString());
}
} // namespace

bool TimelineBlockRow::operator==(const TimelineBlockRow& other) const
{
    const PositionedActivity& a = block;
    const PositionedActivity& b = other.block;
    return a.id == b.id && a.columnIndex == b.columnIndex && a.yPosition == b.yPosition && a.height == b.height
        && a.durationMinutes == b.durationMinutes && a.title == b.title && a.timeLabel == b.timeLabel
        && a.categoryName == b.categoryName && a.faviconPrimaryRaw == b.faviconPrimaryRaw
        && a.faviconSecondaryRaw == b.faviconSecondaryRaw && a.faviconPrimaryHost == b.faviconPrimaryHost
        && a.faviconSecondaryHost == b.faviconSecondaryHost && a.failureCount == b.failureCount
        && a.activity.isBackupGenerated == b.activity.isBackupGenerated && accent == other.accent && fill == other.fill
        && muted == other.muted && selected == other.selected && entered == other.entered && entranceDelay == other.entranceDelay && hovered == other.hovered
        && effectiveHeight == other.effectiveHeight && statusLine == other.statusLine && retryActive == other.retryActive
        && showsIcon == other.showsIcon && showsText == other.showsText && compact == other.compact
        && verticalPadding == other.verticalPadding && maxTitleLines == other.maxTitleLines;
}

static_assert(TimelineBlockListModel::LastRole - TimelineBlockListModel::FirstRole < 64, "a row's changed roles are kept as bits");

TimelineBlockListModel::TimelineBlockListModel(QObject* parent) : QAbstractListModel(parent) {}

int TimelineBlockListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TimelineBlockListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    return value(m_rows.at(index.row()), role);
}

QVariant TimelineBlockListModel::value(const TimelineBlockRow& row, int role)
{
    const PositionedActivity& block = row.block;
    switch (role) {
    case BlockIdRole:
        return block.id;
    // A stored title or name may be of any length; the cards lay out a few
    // hundred characters at most.
    case TitleRole:
        return elidedTitle(block.title);
    case DisplayTitleRole:
        return elidedTitle(TimelineCardStyle::displayTitle(block.title, block.failureCount));
    case TimeLabelRole:
        return block.timeLabel;
    case YPositionRole:
        return block.yPosition;
    case BlockHeightRole:
        return block.height;
    case EffectiveHeightRole:
        return row.effectiveHeight;
    case DurationMinutesRole:
        return block.durationMinutes;
    case ColumnIndexRole:
        return block.columnIndex;
    case CategoryNameRole:
        return elidedTitle(block.categoryName);
    case AccentColorRole:
        return row.accent;
    case FillColorRole:
        return row.fill;
    case IsFailedRole:
        return block.activity.isFailed();
    case FailureCountRole:
        return block.failureCount;
    case StatusLineRole:
        return optionalText(row.statusLine);
    case RetryActiveRole:
        return row.retryActive;
    case IsBackupGeneratedRole:
        return block.activity.isBackupGenerated.value_or(false);
    case IsSystemCategoryRole:
        return TimelineCardStyle::isSystemCategory(block.categoryName);
    case FaviconPrimaryRawRole:
        return optionalText(block.faviconPrimaryRaw);
    case FaviconSecondaryRawRole:
        return optionalText(block.faviconSecondaryRaw);
    case FaviconPrimaryHostRole:
        return optionalText(block.faviconPrimaryHost);
    case FaviconSecondaryHostRole:
        return optionalText(block.faviconSecondaryHost);
    case ShowsIconRole:
        return row.showsIcon;
    case ShowsTextRole:
        return row.showsText;
    case CompactRole:
        return row.compact;
    case VerticalPaddingRole:
        return row.verticalPadding;
    case MaxTitleLinesRole:
        return row.maxTitleLines;
    case MutedRole:
        return row.muted;
    case SelectedRole:
        return row.selected;
    case EnteredRole:
        return row.entered;
    case HoveredRole:
        return row.hovered;
    case EntranceDelayRole:
        return row.entranceDelay;
    default:
        return {};
    }
}

QHash<int, QByteArray> TimelineBlockListModel::roleNames() const
{
    return {
        {BlockIdRole, "blockId"},
        {TitleRole, "title"},
        {DisplayTitleRole, "displayTitle"},
        {TimeLabelRole, "timeLabel"},
        {YPositionRole, "yPosition"},
        {BlockHeightRole, "blockHeight"},
        {EffectiveHeightRole, "effectiveHeight"},
        {DurationMinutesRole, "durationMinutes"},
        {ColumnIndexRole, "columnIndex"},
        {CategoryNameRole, "categoryName"},
        {AccentColorRole, "accentColor"},
        {FillColorRole, "fillColor"},
        {IsFailedRole, "isFailed"},
        {FailureCountRole, "failureCount"},
        {StatusLineRole, "statusLine"},
        {RetryActiveRole, "retryActive"},
        {IsBackupGeneratedRole, "isBackupGenerated"},
        {IsSystemCategoryRole, "isSystemCategory"},
        {FaviconPrimaryRawRole, "faviconPrimaryRaw"},
        {FaviconSecondaryRawRole, "faviconSecondaryRaw"},
        {FaviconPrimaryHostRole, "faviconPrimaryHost"},
        {FaviconSecondaryHostRole, "faviconSecondaryHost"},
        {ShowsIconRole, "showsIcon"},
        {ShowsTextRole, "showsText"},
        {CompactRole, "compact"},
        {VerticalPaddingRole, "verticalPadding"},
        {MaxTitleLinesRole, "maxTitleLines"},
        {MutedRole, "muted"},
        {SelectedRole, "selected"},
        {EnteredRole, "entered"},
        {HoveredRole, "hovered"},
        {EntranceDelayRole, "entranceDelay"},
    };
}

void TimelineBlockListModel::setRows(const QList<TimelineBlockRow>& rows)
{
    // Rows are updated in place and only the difference in count is inserted
    // or removed, so the views keep (and re-fill) their card items instead of
    // building a new one per block on every load. A changed run of rows is
    // announced once, with the roles that changed in it: a card then
    // re-evaluates only the bindings that read them (a new week changes the
    // titles of hundreds of cards and leaves their places and colours).
    const qsizetype common = std::min(rows.size(), m_rows.size());
    qsizetype runStart = -1;
    quint64 runRoles = 0;
    auto flush = [&](qsizetype end) {
        if (runStart < 0)
            return;
        QList<int> roles;
        for (int role = FirstRole; role <= LastRole; ++role) {
            if (runRoles & (quint64(1) << (role - FirstRole)))
                roles.append(role);
        }
        emit dataChanged(index(int(runStart)), index(int(end - 1)), roles);
        runStart = -1;
        runRoles = 0;
    };
    for (qsizetype i = 0; i < common; ++i) {
        const TimelineBlockRow& row = rows.at(i);
        if (row == m_rows.at(i)) {
            flush(i);
            continue;
        }
        quint64 changed = 0;
        for (int role = FirstRole; role <= LastRole; ++role) {
            if (value(row, role) != value(m_rows.at(i), role))
                changed |= quint64(1) << (role - FirstRole);
        }
        m_rows[i] = row;
        // A change no role shows (the activity behind the card) is kept quietly.
        if (changed == 0) {
            flush(i);
            continue;
        }
        runRoles |= changed;
        if (runStart < 0)
            runStart = i;
    }
    flush(common);
    if (rows.size() > m_rows.size()) {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(rows.size() - 1));
        m_rows.append(rows.mid(common));
        endInsertRows();
        emit countChanged();
    } else if (rows.size() < m_rows.size()) {
        beginRemoveRows(QModelIndex(), int(rows.size()), int(m_rows.size() - 1));
        m_rows.resize(rows.size());
        endRemoveRows();
        emit countChanged();
    }
}

int TimelineBlockListModel::indexOf(const QString& blockId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).block.id == blockId)
            return int(i);
    }
    return -1;
}

QVariant TimelineBlockListModel::get(int row, const QString& roleName) const
{
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == roleName.toUtf8())
            return data(index(row), it.key());
    }
    return {};
}
