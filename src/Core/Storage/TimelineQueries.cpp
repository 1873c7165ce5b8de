#include "Core/Storage/TimelineQueries.h"

#include "Core/Storage/StorageQueryHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace TimelineQueries {

namespace {

// One plan row picked by `whereSQL` (and `orderSQL`), with its categories.
std::optional<DayGoalPlan> goalPlan(Connection& db, const QString& whereSQL, const SqlArguments& arguments,
                                    const QString& orderSQL)
{
    const std::optional<Row> row = db.fetchOne(
        QStringLiteral("SELECT day, focus_target_minutes, distraction_limit_minutes, is_skipped, created_at, "
                       "updated_at\nFROM day_goals\nWHERE ")
            + whereSQL + QStringLiteral("\n") + orderSQL + QStringLiteral("\nLIMIT 1"),
        arguments);
    if (!row)
        return std::nullopt;
    DayGoalPlan plan;
    plan.day = row->string(QStringLiteral("day"));
    plan.focusTargetMinutes = row->int64(QStringLiteral("focus_target_minutes"));
    plan.distractionLimitMinutes = row->int64(QStringLiteral("distraction_limit_minutes"));
    plan.isSkipped = row->int64(QStringLiteral("is_skipped")) != 0;
    plan.createdAt = row->int64(QStringLiteral("created_at"));
    plan.updatedAt = row->int64(QStringLiteral("updated_at"));

    const QList<Row> categoryRows = db.fetchAll(QStringLiteral("SELECT kind, category_id, category_name, category_color_hex, sort_order\n"
                                                               "FROM day_goal_categories\n"
                                                               "WHERE day = ?\n"
                                                               "ORDER BY kind, sort_order"),
                                                {plan.day});
    for (const Row& categoryRow : categoryRows) {
        const auto kind = dayGoalCategoryKindFromText(categoryRow.string(QStringLiteral("kind")));
        if (!kind)
            continue;
        const DayGoalCategorySnapshot snapshot{categoryRow.string(QStringLiteral("category_id")),
                                               categoryRow.string(QStringLiteral("category_name")),
                                               categoryRow.string(QStringLiteral("category_color_hex")),
                                               categoryRow.int64(QStringLiteral("sort_order"))};
        (*kind == DayGoalCategoryKind::focus ? plan.focusCategories : plan.distractionCategories).append(snapshot);
    }
    return plan;
}

QList<TimelineCardWithTimestamps> cardsOf(const QList<Row>& rows)
{
    QList<TimelineCardWithTimestamps> cards;
    cards.reserve(rows.size());
    for (const Row& row : rows)
        cards.append(cardWithTimestamps(row));
    return cards;
}

} // namespace

CardMetadata cardMetadata(const QVariant& column)
{
    if (column.isNull())
        return {};
    const QByteArray text = column.typeId() == QMetaType::QByteArray ? column.toByteArray() : column.toString().toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const QJsonValue json = document.isObject() ? QJsonValue(document.object())
                                                : document.isArray() ? QJsonValue(document.array()) : QJsonValue();
    if (const auto metadata = TimelineMetadata::fromJson(json))
        return {metadata->distractions, metadata->appSites, metadata->isBackupGenerated};
    if (auto distractions = distractionsFromJson(json))
        return {std::move(distractions), std::nullopt, std::nullopt};
    return {};
}

TimelineCardWithTimestamps cardWithTimestamps(const Row& row)
{
    TimelineCardWithTimestamps card;
    card.id = row.int64(QStringLiteral("id"));
    card.startTimestamp = row.string(QStringLiteral("start"));
    card.endTimestamp = row.string(QStringLiteral("end"));
    card.startTs = row.int64(QStringLiteral("start_ts"));
    card.endTs = row.int64(QStringLiteral("end_ts"));
    card.category = row.string(QStringLiteral("category"));
    card.subcategory = row.string(QStringLiteral("subcategory"));
    card.title = row.string(QStringLiteral("title"));
    card.summary = row.string(QStringLiteral("summary"));
    card.detailedSummary = row.string(QStringLiteral("detailed_summary"));
    card.day = row.string(QStringLiteral("day"));
    card.distractions = cardMetadata(row.value(QStringLiteral("metadata"))).distractions;
    card.videoSummaryURL = row.optionalString(QStringLiteral("video_summary_url"));
    return card;
}

std::optional<TimelineCardWithTimestamps> card(Connection& db, qint64 id)
{
    const auto row = db.fetchOne(QStringLiteral("SELECT * FROM timeline_cards WHERE id = ? AND is_deleted = 0"), {id});
    if (!row)
        return std::nullopt;
    TimelineCardWithTimestamps found = cardWithTimestamps(*row);
    found.id = id;
    return found;
}

std::optional<QList<TimelineCardWithTimestamps>> cardsOfDays(Connection& db, const QString& firstDay, const QString& lastDay)
{
    const auto first = StorageSQL::logicalDayWindow(firstDay);
    const auto last = StorageSQL::logicalDayWindow(lastDay);
    if (!first || !last)
        return std::nullopt;
    return cardsOf(db.fetchAll(QStringLiteral("SELECT * FROM timeline_cards WHERE start_ts >= ? AND start_ts < ? "
                                              "AND is_deleted = 0 ORDER BY start_ts ASC, id ASC"),
                               {first->start, last->end}));
}

QList<TimelineCardWithTimestamps> searchCards(Connection& db, const QString& text, qint64 limit)
{
    QString pattern = text;
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    return cardsOf(db.fetchAll(QStringLiteral("SELECT * FROM timeline_cards WHERE is_deleted = 0 "
                                              "AND (title LIKE ?1 ESCAPE '\\' OR summary LIKE ?1 ESCAPE '\\') "
                                              "ORDER BY start_ts DESC LIMIT ?2"),
                               {pattern, limit}));
}

int countCards(Connection& db, const QString& category)
{
    return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM timeline_cards WHERE category = ? AND is_deleted = 0"),
                          {category})
        .toInt();
}

std::optional<DayGoalPlan> dayGoalPlan(Connection& db, const QString& day)
{
    return goalPlan(db, QStringLiteral("day = ?"), {day}, QString());
}

std::optional<DayGoalPlan> mostRecentDayGoalPlan(Connection& db, const QString& day)
{
    return goalPlan(db, QStringLiteral("day <= ?"), {day}, QStringLiteral("ORDER BY day DESC"));
}

} // namespace TimelineQueries
