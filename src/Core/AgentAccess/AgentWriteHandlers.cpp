#include "Core/AgentAccess/AgentWriteHandlers.h"

#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManaging.h"
#include "Platform/Clock.h"
#include "Utilities/NameTrimming.h"
#include "Utilities/TextCounting.h"
#include "Utilities/TextTrimming.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

const QString kInvalid = QStringLiteral("invalid_argument");

[[noreturn]] void refuse(const QString& code, const QString& message)
{
    throw AgentWriteError{code, message};
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Arguments come from JSON: a value of another type counts as absent.
std::optional<QString> textArgument(const QJsonObject& args, const QString& key)
{
    const QJsonValue value = args.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<qint64> integerArgument(const QJsonObject& args, const QString& key)
{
    const QJsonValue value = args.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<QStringList> listArgument(const QJsonObject& args, const QString& key)
{
    const QJsonValue value = args.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        names.append(element.toString());
    }
    return names;
}

QJsonObject message(const QString& text)
{
    return {{QStringLiteral("message"), text}};
}

// The most characters each text argument may hold: far beyond what a person
// writes in that place, and short enough for every view that shows it.
// Category names bound the names that are looked up as well, so that a
// refusal never quotes a text of any length.
qsizetype characterLimit(const QString& key)
{
    if (key == QLatin1String("title"))
        return AgentWriteHandlers::kMaxTitleCharacters;
    if (key == QLatin1String("description"))
        return AgentWriteHandlers::kMaxDescriptionCharacters;
    return AgentWriteHandlers::kMaxNameCharacters; // names, new names, colours and dates
}

// Refuses a text holding a NUL (which would end it early further on) or
// longer than its key's limit; `label` names it in the refusal.
void checkText(const QString& key, const QString& label, const QString& text)
{
    if (text.contains(QChar(u'\0')))
        refuse(kInvalid, label + QStringLiteral(" must not contain NUL characters."));
    const qsizetype limit = characterLimit(key);
    if (exceedsCharacterLimit(text, limit))
        refuse(kInvalid, label + QStringLiteral(" is too long: at most ") + QString::number(limit) + QStringLiteral(" characters."));
}

// Every text an operation reads, and every name of a list, before anything
// else is looked at.
void checkTexts(const QJsonObject& args)
{
    for (auto it = args.constBegin(); it != args.constEnd(); ++it) {
        if (it.value().isString()) {
            checkText(it.key(), it.key(), it.value().toString());
        } else if (it.value().isArray()) {
            for (const QJsonValue& element : it.value().toArray())
                if (element.isString())
                    checkText(it.key(), QStringLiteral("a name in ") + it.key(), element.toString());
        }
    }
}

// Runs `work` on the thread of `context` and waits for it (at once when
// already there); what it throws is thrown here.
template <typename Work>
auto onThreadOf(QObject* context, Work&& work) -> std::invoke_result_t<Work&>
{
    using Result = std::invoke_result_t<Work&>;
    if (!context || QThread::currentThread() == context->thread())
        return work();
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    QMetaObject::invokeMethod(
        context,
        [&] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    result = true;
                } else {
                    result = work();
                }
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    if (!result)
        throw std::runtime_error("The edit did not run.");
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

// A category change the store could not save (it has undone it) is a
// failure, never a success.
void requireSaved(bool saved)
{
    if (!saved)
        throw std::runtime_error("The categories could not be saved to the settings file.");
}

} // namespace

AgentWriteHandlers::AgentWriteHandlers(Dependencies deps)
    : m_deps(std::move(deps))
{
}

QJsonObject AgentWriteHandlers::handle(const QString& operation, const QJsonObject& arguments)
{
    using Handler = QJsonObject (AgentWriteHandlers::*)(const QJsonObject&);
    // The first two touch nothing but the category store and run on its
    // thread; the others reach it there for what they need of it.
    static const std::tuple<QLatin1String, Handler, bool> operations[] = {
        {QLatin1String("category_add"), &AgentWriteHandlers::categoryAdd, true},
        {QLatin1String("category_update"), &AgentWriteHandlers::categoryUpdate, true},
        {QLatin1String("category_remove"), &AgentWriteHandlers::categoryRemove, false},
        {QLatin1String("activity_update"), &AgentWriteHandlers::activityUpdate, false},
        {QLatin1String("activity_delete"), &AgentWriteHandlers::activityDelete, false},
        {QLatin1String("goal_set"), &AgentWriteHandlers::goalSet, false},
    };
    for (const auto& [name, handler, onCategoryThread] : operations) {
        if (operation == name) {
            checkTexts(arguments);
            if (onCategoryThread)
                return onThreadOf(m_deps.categories, [&] { return (this->*handler)(arguments); });
            return (this->*handler)(arguments);
        }
    }
    refuse(QStringLiteral("unknown_operation"), QStringLiteral("Unknown operation: ") + operation);
}

QString AgentWriteHandlers::validateHex(const QString& text)
{
    const QString withHash = text.startsWith(QLatin1Char('#')) ? text : QLatin1Char('#') + text;
    static const QRegularExpression sixDigits(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!sixDigits.match(withHash).hasMatch())
        refuse(kInvalid, quoted(text) + QStringLiteral(" is not a hex color like #F96E00."));
    return withHash.toUpper();
}

TimelineCategory AgentWriteHandlers::resolveCategory(const QString& name) const
{
    return onThreadOf(m_deps.categories, [&] {
        QList<TimelineCategory> matches;
        QStringList names;
        for (const TimelineCategory& category : m_deps.categories->categories()) {
            names.append(category.name);
            if (category.name.compare(name, Qt::CaseInsensitive) == 0)
                matches.append(category);
        }
        if (matches.size() == 1)
            return matches.first();
        if (matches.size() > 1)
            refuse(QStringLiteral("ambiguous"), QStringLiteral("More than one category matches ") + quoted(name) + QLatin1Char('.'));
        refuse(QStringLiteral("not_found"),
               QStringLiteral("No category named ") + quoted(name) + QStringLiteral(". Categories: ") + names.join(QStringLiteral(", ")));
    });
}

QJsonObject AgentWriteHandlers::categoryAdd(const QJsonObject& args)
{
    const QString name = trimmedName(textArgument(args, QStringLiteral("name")).value_or(QString()));
    if (name.isEmpty())
        refuse(kInvalid, QStringLiteral("A category name is required."));
    for (const TimelineCategory& category : m_deps.categories->categories()) {
        if (category.name.compare(name, Qt::CaseInsensitive) == 0)
            refuse(QStringLiteral("already_exists"),
                   QStringLiteral("A category named ") + quoted(name) + QStringLiteral(" already exists."));
    }
    std::optional<QString> color;
    if (const auto given = textArgument(args, QStringLiteral("color")))
        color = validateHex(*given);
    const auto description = textArgument(args, QStringLiteral("description"));

    requireSaved(m_deps.categories->addCategory(name, color));
    if (description) {
        std::optional<TimelineCategory> created;
        try {
            created = resolveCategory(name);
        } catch (const AgentWriteError&) {
            // The category is there; only its description is missing.
        }
        if (created)
            requireSaved(m_deps.categories->updateDetails(*description, created->id));
    }
    return message(QStringLiteral("Created ") + name);
}

QJsonObject AgentWriteHandlers::categoryUpdate(const QJsonObject& args)
{
    const auto name = textArgument(args, QStringLiteral("name"));
    if (!name)
        refuse(kInvalid, QStringLiteral("A category name is required."));
    const TimelineCategory category = resolveCategory(*name);

    // Every argument is checked before the first change.
    std::optional<QString> newName;
    if (const auto given = textArgument(args, QStringLiteral("new_name"))) {
        const QString trimmed = trimmedName(*given);
        if (!trimmed.isEmpty() && trimmed != category.name)
            newName = trimmed;
    }
    std::optional<QString> color;
    if (const auto given = textArgument(args, QStringLiteral("color")))
        color = validateHex(*given);
    const auto description = textArgument(args, QStringLiteral("description"));
    if (!newName && !color && !description)
        refuse(kInvalid, QStringLiteral("Nothing to change. Pass new_name, color, or description."));

    // One change: a save that fails leaves the category as it was.
    requireSaved(m_deps.categories->editCategory(category.id, {newName, color, description}));
    QStringList changes;
    if (newName)
        changes.append(QStringLiteral("renamed to ") + *newName);
    if (color)
        changes.append(QStringLiteral("color ") + *color);
    if (description)
        changes.append(QStringLiteral("description updated"));
    return message(category.name + QStringLiteral(": ") + changes.join(QStringLiteral(", ")));
}

QJsonObject AgentWriteHandlers::categoryRemove(const QJsonObject& args)
{
    const auto name = textArgument(args, QStringLiteral("name"));
    if (!name)
        refuse(kInvalid, QStringLiteral("A category name is required."));
    const TimelineCategory category = resolveCategory(*name);
    if (category.isSystem)
        refuse(QStringLiteral("permission_denied"), quoted(category.name) + QStringLiteral(" is a system category."));
    const int count = m_deps.storage->countTimelineCards(category.name);
    requireSaved(onThreadOf(m_deps.categories, [&] { return m_deps.categories->removeCategory(category.id); }));
    QJsonObject result = message(QStringLiteral("Removed %1. %2 past activities keep the label but lose the color.")
                                     .arg(category.name, QString::number(count)));
    result.insert(QStringLiteral("affected_activities"), count);
    return result;
}

void AgentWriteHandlers::requireLiveCard(qint64 recordId) const
{
    if (!m_deps.storage->fetchTimelineCard(recordId))
        refuse(QStringLiteral("not_found"), QStringLiteral("No activity with record_id %1.").arg(recordId));
}

QJsonObject AgentWriteHandlers::activityUpdate(const QJsonObject& args)
{
    const auto recordId = integerArgument(args, QStringLiteral("record_id"));
    if (!recordId)
        refuse(kInvalid, QStringLiteral("record_id is required."));
    std::optional<QString> title;
    if (const auto given = textArgument(args, QStringLiteral("title"))) {
        const QString trimmed = given->trimmed();
        if (!trimmed.isEmpty())
            title = trimmed;
    }
    std::optional<QString> categoryName;
    if (const auto given = textArgument(args, QStringLiteral("category")))
        categoryName = resolveCategory(*given).name;
    if (!title && !categoryName)
        refuse(kInvalid, QStringLiteral("Nothing to change. Pass title and/or category."));
    requireLiveCard(*recordId);

    // A database error passes on to the bridge.
    m_deps.storage->updateTimelineCard(*recordId, title, categoryName);
    if (m_deps.cardsChangedExternally)
        m_deps.cardsChangedExternally();

    QStringList changes;
    if (title)
        changes.append(QStringLiteral("title"));
    if (categoryName)
        changes.append(QStringLiteral("category → ") + *categoryName);
    return message(QStringLiteral("Updated %1: %2").arg(QString::number(*recordId), changes.join(QStringLiteral(", "))));
}

QJsonObject AgentWriteHandlers::activityDelete(const QJsonObject& args)
{
    const auto recordId = integerArgument(args, QStringLiteral("record_id"));
    if (!recordId)
        refuse(kInvalid, QStringLiteral("record_id is required."));
    requireLiveCard(*recordId);

    const std::optional<QString> videoPath = m_deps.storage->deleteTimelineCard(*recordId);
    // The delete reports no failure of its own: a card still live after it is one.
    if (m_deps.storage->fetchTimelineCard(*recordId))
        throw std::runtime_error("The activity could not be deleted.");
    if (videoPath && !videoPath->isEmpty() && !m_deps.recordingsFolder.isEmpty()) {
        const QString folder = QDir::cleanPath(QFileInfo(m_deps.recordingsFolder).absoluteFilePath()) + QLatin1Char('/');
        const QString file = QDir::cleanPath(QFileInfo(*videoPath).absoluteFilePath());
        if (file.startsWith(folder))
            QFile::remove(file);
    }
    if (m_deps.cardsChangedExternally)
        m_deps.cardsChangedExternally();
    return message(QStringLiteral("Deleted activity %1").arg(*recordId));
}

QString AgentWriteHandlers::resolvedGoalDay(const QJsonObject& args) const
{
    if (!args.contains(QStringLiteral("date")))
        return getDayInfoFor4AMBoundary(m_deps.clock->now()).dayString;
    const QJsonValue value = args.value(QStringLiteral("date"));
    const QString wrongType = QStringLiteral("date must be a YYYY-MM-DD string when provided.");
    if (!value.isString())
        refuse(kInvalid, wrongType);
    const QString day = value.toString().trimmed();
    if (day.isEmpty())
        refuse(kInvalid, QStringLiteral("date cannot be empty when provided."));
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!form.match(day).hasMatch() || !QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
        refuse(kInvalid, wrongType);
    return day;
}

QJsonObject AgentWriteHandlers::goalSet(const QJsonObject& args)
{
    const auto focusMinutes = integerArgument(args, QStringLiteral("focus_minutes"));
    if (!focusMinutes || *focusMinutes <= 0)
        refuse(kInvalid, QStringLiteral("A positive focus_minutes value is required."));
    // Taken as given, 0 and negative limits included.
    const auto givenLimit = integerArgument(args, QStringLiteral("distraction_limit_minutes"));
    const QString day = resolvedGoalDay(args);
    const std::optional<DayGoalPlan> existing = m_deps.storage->fetchDayGoalPlan(day);

    qint64 limit = 60;
    if (givenLimit)
        limit = *givenLimit;
    else if (existing)
        limit = existing->distractionLimitMinutes;

    const auto snapshots = [this](const std::optional<QStringList>& names,
                                  const QList<DayGoalCategorySnapshot>& fallback) {
        if (!names)
            return fallback;
        // A category named twice (in other capitals, say) is kept once, where
        // it first comes: a plan holds each category once in each list.
        QList<DayGoalCategorySnapshot> result;
        QSet<QUuid> seen;
        for (const QString& name : *names) {
            const TimelineCategory category = resolveCategory(name);
            if (seen.contains(category.id))
                continue;
            seen.insert(category.id);
            result.append(DayGoalCategorySnapshot::fromCategory(category, result.size()));
        }
        return result;
    };
    DayGoalPlan plan;
    plan.day = day;
    plan.focusTargetMinutes = *focusMinutes;
    plan.distractionLimitMinutes = limit;
    plan.focusCategories = snapshots(listArgument(args, QStringLiteral("focus_categories")),
                                     existing ? existing->focusCategories : QList<DayGoalCategorySnapshot>());
    plan.distractionCategories = snapshots(listArgument(args, QStringLiteral("distraction_categories")),
                                           existing ? existing->distractionCategories : QList<DayGoalCategorySnapshot>());
    plan.isSkipped = false;
    plan.createdAt = existing ? existing->createdAt : 0;
    plan.updatedAt = 0;
    if (!m_deps.storage->saveDayGoalPlan(plan))
        throw std::runtime_error("The day goal could not be saved.");
    return message(QStringLiteral("%1: %2m focus target, %3m distraction limit")
                       .arg(day, QString::number(*focusMinutes), QString::number(limit)));
}
