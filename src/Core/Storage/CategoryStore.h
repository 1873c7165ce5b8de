#pragma once

#include "Core/Storage/CategoryListEncoder.h"
#include "Core/Storage/TimelineCategory.h"
#include "Platform/Clock.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <optional>

class SettingsStore;

// A category as the language model is told about it.
struct LLMCategoryDescriptor {
    QUuid id;
    QString name;
    QString colorHex;
    std::optional<QString> description;
    bool isSystem = false;
    bool isIdle = false;

    bool operator==(const LLMCategoryDescriptor& other) const = default;

    QJsonObject toJson() const;
    static std::optional<LLMCategoryDescriptor> fromJson(const QJsonValue& json);
};

size_t qHash(const LLMCategoryDescriptor& descriptor, size_t seed = 0);

// The first category of `categories`, in list order, for each key that
// `normalizedKey` gives a name.
QHash<QString, TimelineCategory> firstCategoryLookup(const QList<TimelineCategory>& categories,
                                                     const std::function<QString(const QString&)>& normalizedKey);

// The owner of the user's category list. It loads the list once, tells views
// of every change through `categoriesChanged` (one per operation that changes
// the list, before the save) and writes the whole list back to the settings
// after each change. Used from the GUI thread only; worker threads use the
// static `descriptorsForLLM`, which reads the settings store and never the
// instance.
class CategoryStore : public QObject {
    Q_OBJECT
public:
    // Sends one analytics event with its properties.
    using EventCapture = std::function<void(const QString& event, const QVariantMap& properties)>;

    // The process's store, over the standard settings; its events go to the
    // capture the application installs (none until then).
    static CategoryStore& shared();
    static void installSharedEventCapture(EventCapture capture);

    CategoryStore(SettingsStore& settings, EventCapture capture, const Clock& clock = Clock::system(),
                  QObject* parent = nullptr);

    const QList<TimelineCategory>& categories() const { return m_categories; }
    // The non-system categories, by order.
    QList<TimelineCategory> editableCategories() const;
    std::optional<TimelineCategory> idleCategory() const;

    // Each change is saved at once. A change that could not be saved is
    // undone (the list is what the settings hold) and gives false; one that
    // changes nothing gives true.
    //
    // A name that is empty once trimmed is ignored; no colour gives "#E5E7EB".
    bool addCategory(const QString& name, const std::optional<QString>& colorHex = std::nullopt);
    bool renameCategory(const QUuid& id, const QString& name);
    bool updateDetails(const QString& details, const QUuid& id);
    // Sends "category_color_changed" when the colour of a known category changes.
    bool assignColor(const QString& colorHex, const QUuid& id);
    // Several of the above on one category as one change: all of it is saved,
    // or none of it.
    struct CategoryEdit {
        std::optional<QString> name;
        std::optional<QString> colorHex;
        std::optional<QString> details;
    };
    bool editCategory(const QUuid& id, const CategoryEdit& edit);
    // System categories stay.
    bool removeCategory(const QUuid& id);
    bool persist();

    // Onboarding: the chosen role seeds its preset once, unless the user has
    // customised the categories since the last preset.
    void setOnboardingRole(const QString& roleName);
    void applyOnboardingPresetIfNeeded();
    void markOnboardingCategoriesCustomized();

    // The stored list (or fresh defaults) as the model sees it. Any thread.
    static QList<LLMCategoryDescriptor> descriptorsForLLM(const SettingsStore& settings);

signals:
    void categoriesChanged();

private:
    void load();
    // Runs `mutate` on a copy of the category, refreshes its stamps and saves.
    bool update(const QUuid& id, const std::function<void(TimelineCategory&)>& mutate);
    bool setCategories(QList<TimelineCategory> categories);
    bool save();
    qsizetype indexOf(const QUuid& id) const;

    SettingsStore& m_settings;
    EventCapture m_capture;
    const Clock& m_clock;
    QList<TimelineCategory> m_categories;
    // Keeps each category's stored text between saves of the whole list.
    CategoryPersistence::ListEncoder m_encoder;
    // The stored value found unreadable at start, kept aside by the first save.
    std::optional<QJsonValue> m_unreadableStoredValue;
};
