#include "Core/Storage/CategoryStore.h"

#include "Core/Storage/CategoryPresets.h"
#include "Platform/SettingsStore.h"
#include "Utilities/NameTrimming.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcCategoryStore, "ombrix.categories")

namespace {

const QString kDefaultColor = QStringLiteral("#E5E7EB");
const QString kSelectedRoleKey = QStringLiteral("onboardingSelectedRole");
const QString kAppliedPresetKey = QStringLiteral("onboardingAppliedCategoryPreset");
const QString kCustomizedKey = QStringLiteral("onboardingCategoriesCustomized");

} // namespace

// MARK: Descriptors and lookup

QJsonObject LLMCategoryDescriptor::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), name},
        {QStringLiteral("colorHex"), colorHex},
        {QStringLiteral("isSystem"), isSystem},
        {QStringLiteral("isIdle"), isIdle},
    };
    if (description)
        o.insert(QStringLiteral("description"), *description);
    return o;
}

std::optional<LLMCategoryDescriptor> LLMCategoryDescriptor::fromJson(const QJsonValue& json)
{
    const QJsonObject o = json.toObject();
    const QString idText = o.value(QLatin1String("id")).toString();
    const QUuid id = QUuid::fromString(idText);
    const QJsonValue description = o.value(QLatin1String("description"));
    if (!json.isObject() || idText.size() != 36 || (id.isNull() && idText != QUuid().toString(QUuid::WithoutBraces))
        || !o.value(QLatin1String("name")).isString() || !o.value(QLatin1String("colorHex")).isString()
        || !o.value(QLatin1String("isSystem")).isBool() || !o.value(QLatin1String("isIdle")).isBool()
        || !(description.isUndefined() || description.isNull() || description.isString()))
        return std::nullopt;
    return LLMCategoryDescriptor{id,
                                 o.value(QLatin1String("name")).toString(),
                                 o.value(QLatin1String("colorHex")).toString(),
                                 description.isString() ? std::optional(description.toString()) : std::nullopt,
                                 o.value(QLatin1String("isSystem")).toBool(),
                                 o.value(QLatin1String("isIdle")).toBool()};
}

size_t qHash(const LLMCategoryDescriptor& d, size_t seed)
{
    return qHashMulti(seed, d.id, d.name, d.colorHex, d.description.value_or(QString()), d.description.has_value(),
                      d.isSystem, d.isIdle);
}

QHash<QString, TimelineCategory> firstCategoryLookup(const QList<TimelineCategory>& categories,
                                                     const std::function<QString(const QString&)>& normalizedKey)
{
    QHash<QString, TimelineCategory> lookup;
    lookup.reserve(categories.size());
    for (const TimelineCategory& category : categories) {
        const QString key = normalizedKey(category.name);
        if (!lookup.contains(key))
            lookup.insert(key, category);
    }
    return lookup;
}

// MARK: Store

namespace {

CategoryStore::EventCapture& sharedEventCapture()
{
    static CategoryStore::EventCapture capture;
    return capture;
}

} // namespace

void CategoryStore::installSharedEventCapture(EventCapture capture) { sharedEventCapture() = std::move(capture); }

CategoryStore& CategoryStore::shared()
{
    static CategoryStore* store =
        new CategoryStore(SettingsStore::standard(), [](const QString& event, const QVariantMap& properties) {
            if (const EventCapture& capture = sharedEventCapture())
                capture(event, properties);
        });
    return *store;
}

CategoryStore::CategoryStore(SettingsStore& settings, EventCapture capture, const Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_capture(std::move(capture)), m_clock(clock)
{
    load();
}

void CategoryStore::load()
{
    QList<TimelineCategory> loaded = CategoryPersistence::loadPersistedCategories(m_settings, m_clock);
    if (loaded.isEmpty()) {
        if (m_settings.contains(CategoryPersistence::storageKey()))
            m_unreadableStoredValue = m_settings.value(CategoryPersistence::storageKey());
        loaded = CategoryPersistence::defaultCategories(m_clock);
    }
    m_categories = CategoryPersistence::ensureIdleCategoryPresent(std::move(loaded), m_clock);
}

QList<TimelineCategory> CategoryStore::editableCategories() const
{
    QList<TimelineCategory> editable;
    for (const TimelineCategory& category : m_categories)
        if (!category.isSystem)
            editable.append(category);
    return CategoryPersistence::sortedByOrder(std::move(editable));
}

std::optional<TimelineCategory> CategoryStore::idleCategory() const
{
    for (const TimelineCategory& category : m_categories)
        if (category.isIdle)
            return category;
    return std::nullopt;
}

qsizetype CategoryStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_categories.size(); ++i)
        if (m_categories[i].id == id)
            return i;
    return -1;
}

bool CategoryStore::addCategory(const QString& name, const std::optional<QString>& colorHex)
{
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty())
        return true;
    qint64 order = 0;
    for (const TimelineCategory& category : m_categories)
        order = std::max(order, category.order + 1);
    const QDateTime now = m_clock.now();
    QList<TimelineCategory> categories = m_categories;
    categories.append({QUuid::createUuid(), trimmed, colorHex.value_or(kDefaultColor), QString(), order, false, false,
                       true, now, now});
    if (!setCategories(std::move(categories)))
        return false;
    if (!m_settings.boolValue(QStringLiteral("hasUsedApp"), false))
        m_settings.setBool(QStringLiteral("hasUsedApp"), true);
    return true;
}

bool CategoryStore::renameCategory(const QUuid& id, const QString& name)
{
    return editCategory(id, {name, std::nullopt, std::nullopt});
}

bool CategoryStore::updateDetails(const QString& details, const QUuid& id)
{
    return editCategory(id, {std::nullopt, std::nullopt, details});
}

bool CategoryStore::assignColor(const QString& colorHex, const QUuid& id)
{
    return editCategory(id, {std::nullopt, colorHex, std::nullopt});
}

bool CategoryStore::editCategory(const QUuid& id, const CategoryEdit& edit)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return true;
    // A name that is empty once trimmed is no change of name.
    std::optional<QString> name = edit.name ? std::optional(trimmedName(*edit.name)) : std::nullopt;
    if (name && name->isEmpty())
        name.reset();
    if (!name && !edit.colorHex && !edit.details)
        return true;
    const TimelineCategory previous = m_categories[index];
    if (!update(id, [&](TimelineCategory& category) {
            if (name)
                category.name = *name;
            if (edit.colorHex)
                category.colorHex = *edit.colorHex;
            if (edit.details)
                category.details = *edit.details;
        }))
        return false;
    if (!edit.colorHex || previous.colorHex == *edit.colorHex)
        return true;
    if (m_capture)
        m_capture(QStringLiteral("category_color_changed"), {{QStringLiteral("category_name"), name.value_or(previous.name)},
                                                             {QStringLiteral("color_hex"), *edit.colorHex},
                                                             {QStringLiteral("previous_color_hex"), previous.colorHex}});
    return true;
}

bool CategoryStore::removeCategory(const QUuid& id)
{
    const qsizetype index = indexOf(id);
    if (index < 0 || m_categories[index].isSystem)
        return true;
    QList<TimelineCategory> categories = m_categories;
    categories.removeIf([&](const TimelineCategory& category) { return category.id == id; });
    return setCategories(std::move(categories));
}

bool CategoryStore::persist()
{
    return save();
}

bool CategoryStore::update(const QUuid& id, const std::function<void(TimelineCategory&)>& mutate)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return true;
    QList<TimelineCategory> categories = m_categories;
    TimelineCategory copy = categories[index];
    mutate(copy);
    copy.updatedAt = m_clock.now();
    copy.isNew = false;
    categories[index] = copy;
    return setCategories(std::move(categories));
}

bool CategoryStore::setCategories(QList<TimelineCategory> categories)
{
    QList<TimelineCategory> previous = std::exchange(m_categories, std::move(categories));
    emit categoriesChanged();
    if (save())
        return true;
    qCWarning(lcCategoryStore) << "[CategoryStore] The categories could not be saved; the change is undone";
    m_categories = std::move(previous);
    emit categoriesChanged();
    return false;
}

bool CategoryStore::save()
{
    if (m_unreadableStoredValue) {
        // The unreadable list is never replaced before it is kept aside.
        if (!m_settings.setValue(CategoryPersistence::unreadableBackupKey(), *m_unreadableStoredValue))
            return false;
        qCWarning(lcCategoryStore).noquote()
            << "[CategoryStore] The stored category list could not be read; kept it under"
            << CategoryPersistence::unreadableBackupKey();
        m_unreadableStoredValue.reset();
    }
    return m_settings.setData(CategoryPersistence::storageKey(), m_encoder.encode(m_categories));
}

// MARK: Onboarding presets

void CategoryStore::setOnboardingRole(const QString& roleName)
{
    m_settings.setString(kSelectedRoleKey, roleName);
    applyOnboardingPresetIfNeeded();
}

void CategoryStore::applyOnboardingPresetIfNeeded()
{
    const std::optional<QString> role = m_settings.stringValue(kSelectedRoleKey);
    if (!role || m_settings.boolValue(kCustomizedKey, false))
        return;
    const OnboardingCategoryPreset preset = onboardingCategoryPreset(*role);
    const QString rawValue = onboardingCategoryPresetRawValue(preset);
    if (m_settings.stringValue(kAppliedPresetKey) == rawValue && !m_categories.isEmpty())
        return;
    setCategories(CategoryPersistence::ensureIdleCategoryPresent(onboardingPresetCategories(preset, m_clock.now()),
                                                                 m_clock));
    m_settings.setString(kAppliedPresetKey, rawValue);
    m_settings.setBool(kCustomizedKey, false);
}

void CategoryStore::markOnboardingCategoriesCustomized()
{
    m_settings.setBool(kCustomizedKey, true);
}

QList<LLMCategoryDescriptor> CategoryStore::descriptorsForLLM(const SettingsStore& settings)
{
    QList<TimelineCategory> categories = CategoryPersistence::loadPersistedCategories(settings);
    if (categories.isEmpty())
        categories = CategoryPersistence::defaultCategories();
    QList<LLMCategoryDescriptor> descriptors;
    for (const TimelineCategory& category : CategoryPersistence::sortedByOrder(std::move(categories))) {
        std::optional<QString> description;
        if (category.isIdle)
            description = QStringLiteral("Use when the user is idle for more than half of this period.");
        else if (const QString details = category.details.trimmed(); !details.isEmpty())
            description = details;
        descriptors.append({category.id, category.name, category.colorHex, description, category.isSystem,
                            category.isIdle});
    }
    return descriptors;
}
