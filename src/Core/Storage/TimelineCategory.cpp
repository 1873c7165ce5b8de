#include "Core/Storage/TimelineCategory.h"

#include "Platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString kIdleName = QStringLiteral("Idle");
const QString kIdleColor = QStringLiteral("#A0AEC0");
const QString kLegacyDefaultColor = QStringLiteral("#E5E7EB");

QString dateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> dateFromJson(const QJsonValue& value)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeSpec(Qt::UTC);
    return date;
}

std::optional<QUuid> uuidFromJson(const QJsonValue& value)
{
    const QString text = value.toString();
    if (!value.isString() || text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<qint64> integerFromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::abs(number) > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<QList<TimelineCategory>> decodeCurrentForm(const QJsonArray& array)
{
    QList<TimelineCategory> categories;
    for (const QJsonValue& element : array) {
        const auto category = TimelineCategory::fromJson(element);
        if (!category)
            return std::nullopt;
        categories.append(*category);
    }
    return categories;
}

// The older form: integer ids, an optional "color" and an optional "isNew".
std::optional<QList<TimelineCategory>> decodeLegacyForm(const QJsonArray& array, const QDateTime& now)
{
    QList<TimelineCategory> categories;
    for (const QJsonValue& element : array) {
        const QJsonObject o = element.toObject();
        const QJsonValue color = o.value(QLatin1String("color"));
        const QJsonValue isNew = o.value(QLatin1String("isNew"));
        if (!element.isObject() || !integerFromJson(o.value(QLatin1String("id")))
            || !o.value(QLatin1String("name")).isString() || !o.value(QLatin1String("details")).isString()
            || !(color.isUndefined() || color.isNull() || color.isString())
            || !(isNew.isUndefined() || isNew.isNull() || isNew.isBool()))
            return std::nullopt;
        categories.append({QUuid::createUuid(), o.value(QLatin1String("name")).toString(),
                           color.isString() ? color.toString() : kLegacyDefaultColor,
                           o.value(QLatin1String("details")).toString(), categories.size(), false, false,
                           isNew.toBool(false), now, now});
    }
    return categories;
}

} // namespace

QJsonObject TimelineCategory::toJson() const
{
    return {
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), name},
        {QStringLiteral("colorHex"), colorHex},
        {QStringLiteral("details"), details},
        {QStringLiteral("order"), order},
        {QStringLiteral("isSystem"), isSystem},
        {QStringLiteral("isIdle"), isIdle},
        {QStringLiteral("isNew"), isNew},
        {QStringLiteral("createdAt"), dateText(createdAt)},
        {QStringLiteral("updatedAt"), dateText(updatedAt)},
    };
}

std::optional<TimelineCategory> TimelineCategory::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const auto id = uuidFromJson(o.value(QLatin1String("id")));
    const auto order = integerFromJson(o.value(QLatin1String("order")));
    const auto createdAt = dateFromJson(o.value(QLatin1String("createdAt")));
    const auto updatedAt = dateFromJson(o.value(QLatin1String("updatedAt")));
    for (const char* key : {"name", "colorHex", "details"})
        if (!o.value(QLatin1String(key)).isString())
            return std::nullopt;
    for (const char* key : {"isSystem", "isIdle", "isNew"})
        if (!o.value(QLatin1String(key)).isBool())
            return std::nullopt;
    if (!id || !order || !createdAt || !updatedAt)
        return std::nullopt;
    return TimelineCategory{*id,
                            o.value(QLatin1String("name")).toString(),
                            o.value(QLatin1String("colorHex")).toString(),
                            o.value(QLatin1String("details")).toString(),
                            *order,
                            o.value(QLatin1String("isSystem")).toBool(),
                            o.value(QLatin1String("isIdle")).toBool(),
                            o.value(QLatin1String("isNew")).toBool(),
                            *createdAt,
                            *updatedAt};
}

namespace CategoryPersistence {

QList<TimelineCategory> loadPersistedCategories(const SettingsStore& settings, const Clock& clock)
{
    const std::optional<QByteArray> data = settings.dataValue(storageKey());
    if (!data)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    if (auto current = decodeCurrentForm(document.array()))
        return ensureIdleCategoryPresent(std::move(*current), clock);
    if (auto legacy = decodeLegacyForm(document.array(), clock.now()))
        return ensureIdleCategoryPresent(std::move(*legacy), clock);
    return {};
}

QList<TimelineCategory> ensureIdleCategoryPresent(QList<TimelineCategory> categories, const Clock& clock)
{
    const bool hasIdle = std::any_of(categories.cbegin(), categories.cend(),
                                     [](const TimelineCategory& c) { return c.isIdle; });
    if (!hasIdle) {
        qint64 nextOrder = 0;
        if (!categories.isEmpty())
            nextOrder = std::max_element(categories.cbegin(), categories.cend(),
                                         [](const auto& a, const auto& b) { return a.order < b.order; })
                            ->order
                        + 1;
        const QDateTime now = clock.now();
        categories.append({QUuid::createUuid(), kIdleName, kIdleColor,
                           QStringLiteral("Mark sessions where the user is idle for most of the time."), nextOrder,
                           true, true, false, now, now});
    }
    return sortedByOrder(std::move(categories));
}

QList<TimelineCategory> defaultCategories(const Clock& clock)
{
    const QDateTime now = clock.now();
    auto make = [&](qint64 order, const QString& name, const QString& color, bool idle, const QString& details) {
        return TimelineCategory{QUuid::createUuid(), name, color, details, order, idle, idle, false, now, now};
    };
    return {
        make(0, QStringLiteral("Work"), QStringLiteral("#B984FF"), false,
             QStringLiteral("Career, school, or productivity-focused activities (projects, emails, assignments, "
                            "video calls, learning skills, etc.)")),
        make(1, QStringLiteral("Personal"), QStringLiteral("#6AADFF"), false,
             QStringLiteral("Purposeful non-work activities or life tasks (paying bills, fitness tracking, meal "
                            "planning, personal research, creative hobbies, etc.)")),
        make(2, QStringLiteral("Distraction"), QStringLiteral("#FF5950"), false,
             QStringLiteral("Passive consumption or aimless browsing (scrolling feeds, watching random videos, "
                            "clicking through news, mindless games, etc.)")),
        make(3, kIdleName, kIdleColor, true, QStringLiteral("For when the user is idle for most of the time.")),
    };
}

QList<TimelineCategory> sortedByOrder(QList<TimelineCategory> categories)
{
    std::stable_sort(categories.begin(), categories.end(),
                     [](const TimelineCategory& a, const TimelineCategory& b) { return a.order < b.order; });
    return categories;
}

QByteArray encode(const QList<TimelineCategory>& categories)
{
    QJsonArray array;
    for (const TimelineCategory& category : categories)
        array.append(category.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace CategoryPersistence
