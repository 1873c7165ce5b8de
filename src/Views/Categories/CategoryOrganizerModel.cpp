#include "Views/Categories/CategoryOrganizerModel.h"

#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/TimelineCategory.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/ColorHex.h"
#include "Utilities/ColorPalette.h"
#include "Utilities/NameTrimming.h"
#include "Utilities/TextCounting.h"
#include "Utilities/TextTrimming.h"

#include <QCoreApplication>
#include <QTimer>

#include <numbers>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CategoryOrganizer", text); }

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString stageText(CategoryOrganizerModel::Stage stage)
{
    return stage == CategoryOrganizerModel::Stage::details ? QStringLiteral("details") : QStringLiteral("colors");
}

const QString kOnboardingSurface = QStringLiteral("onboarding");
const QString kDefaultSwatchColor = QStringLiteral("#E5E7EB");

} // namespace

CategoryOrganizerModel::CategoryOrganizerModel(CategoryStore& store, SettingsStore& settings,
                                               AnalyticsService* analytics, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(settings)
    , m_analytics(analytics)
    , m_currentAngle(-std::numbers::pi / 2)
    , m_showFirstTimeHints(!settings.boolValue(QStringLiteral("hasUsedApp"), false))
{
    connect(&m_store, &CategoryStore::categoriesChanged, this, &CategoryOrganizerModel::categoriesChanged);
}

// MARK: Configuration

void CategoryOrganizerModel::setPresentationStyle(const QString& style)
{
    if (m_presentationStyle == style)
        return;
    m_presentationStyle = style;
    emit configurationChanged();
}

void CategoryOrganizerModel::setFlowMode(const QString& mode)
{
    if (m_flowMode == mode)
        return;
    m_flowMode = mode;
    emit configurationChanged();
    emit stageChanged();
    emit categoriesChanged();
}

void CategoryOrganizerModel::setCompletionButtonTitle(const QString& title)
{
    if (m_completionButtonTitle == title)
        return;
    m_completionButtonTitle = title;
    emit configurationChanged();
    emit stageChanged();
}

void CategoryOrganizerModel::setShowsTitles(bool shows)
{
    if (m_showsTitles == shows)
        return;
    m_showsTitles = shows;
    emit configurationChanged();
}

void CategoryOrganizerModel::setAnalyticsSurface(const QString& surface)
{
    if (m_analyticsSurface == surface)
        return;
    m_analyticsSurface = surface;
    emit configurationChanged();
}

void CategoryOrganizerModel::setHasBackAction(bool has)
{
    if (m_hasBackAction == has)
        return;
    m_hasBackAction = has;
    emit configurationChanged();
    emit stageChanged();
}

// MARK: Derived state

QString CategoryOrganizerModel::stage() const { return stageText(m_stage); }

bool CategoryOrganizerModel::supportsDetailsStage() const { return m_flowMode != QLatin1String("colorsOnly"); }

bool CategoryOrganizerModel::showsBackButton() const
{
    return m_stage == Stage::colors || (!supportsDetailsStage() && m_hasBackAction);
}

QString CategoryOrganizerModel::continueTitle() const
{
    if (m_stage == Stage::colors && !m_completionButtonTitle.isEmpty())
        return m_completionButtonTitle;
    return tr("Next");
}

bool CategoryOrganizerModel::canContinue() const { return !editableCategories().isEmpty(); }

QList<TimelineCategory> CategoryOrganizerModel::editableCategories() const { return m_store.editableCategories(); }

QVariantList CategoryOrganizerModel::categories() const
{
    QVariantList list;
    for (const TimelineCategory& category : editableCategories()) {
        const QString swatch = category.colorHex.isEmpty() ? kDefaultSwatchColor : category.colorHex;
        const bool hasDetails = !category.details.isEmpty();
        list.append(QVariantMap{
            {QStringLiteral("id"), idText(category.id)},
            {QStringLiteral("name"), elidedTitle(category.name)},
            {QStringLiteral("details"), elidedBody(category.details)},
            {QStringLiteral("isSystem"), category.isSystem},
            // The display card's second line.
            {QStringLiteral("descriptionLine"),
             hasDetails ? elidedBody(category.details) : tr("Add a description to help Ombrix understand your workflow.")},
            // The colour card shows a description with something visible in it.
            {QStringLiteral("showsDescription"), supportsDetailsStage() && !category.details.trimmed().isEmpty()},
            {QStringLiteral("swatchColor"), hexColor(swatch)},
            {QStringLiteral("colorHex"), category.colorHex},
        });
    }
    return list;
}

bool CategoryOrganizerModel::canAddMoreCategories() const
{
    return editableCategories().size() < maximumCategoryCount;
}

QString CategoryOrganizerModel::editingCategoryId() const
{
    return m_editingCategoryID ? idText(*m_editingCategoryID) : QString();
}

void CategoryOrganizerModel::setDraftName(const QString& name)
{
    if (m_draftName == name)
        return;
    m_draftName = name;
    emit draftsChanged();
}

void CategoryOrganizerModel::setDraftDetails(const QString& details)
{
    if (m_draftDetails == details)
        return;
    m_draftDetails = details;
    emit draftsChanged();
}

bool CategoryOrganizerModel::showsDetailsPlaceholder() const { return m_draftDetails.trimmed().isEmpty(); }

QString CategoryOrganizerModel::pendingScrollTarget() const
{
    return m_pendingScrollTarget ? idText(*m_pendingScrollTarget) : QString();
}

QStringList CategoryOrganizerModel::spectrumColors() const
{
    return ColorPalette::spectrumColors(m_currentAngle, m_normalizedRadius);
}

QString CategoryOrganizerModel::hintText() const
{
    return m_isDraggingColor
        ? tr("Drop on a category →")
        : tr("Click and drag on the canvas above to change the color palette. Then drag a color onto a category.");
}

QString CategoryOrganizerModel::defaultCategoryName(const QStringList& existingNames)
{
    QSet<QString> taken;
    for (const QString& name : existingNames)
        taken.insert(name.toLower());
    QString candidate = QStringLiteral("New category");
    for (int n = 2; taken.contains(candidate.toLower()); ++n)
        candidate = QStringLiteral("New category %1").arg(n);
    return candidate;
}

std::optional<TimelineCategory> CategoryOrganizerModel::listedCategory(const QUuid& id) const
{
    for (const TimelineCategory& category : editableCategories())
        if (category.id == id)
            return category;
    return std::nullopt;
}

// MARK: Lifecycle

void CategoryOrganizerModel::appeared() { trackStageViewIfNeeded(); }

void CategoryOrganizerModel::disappeared() { commitPendingEditsIfNeeded(); }

// MARK: Details

void CategoryOrganizerModel::startEditing(const QString& id)
{
    if (const auto category = listedCategory(QUuid::fromString(id)))
        startEditing(*category);
}

void CategoryOrganizerModel::startEditing(const TimelineCategory& category)
{
    if (category.isSystem)
        return;
    if (m_editingCategoryID && *m_editingCategoryID != category.id)
        commitPendingEditsIfNeeded();
    m_editingCategoryID = category.id;
    // The fields start from the texts as shown (a long one elided); such a
    // start left as it is changes nothing.
    m_draftName = elidedTitle(category.name);
    m_draftDetails = elidedBody(category.details);
    emit editingChanged();
    emit draftsChanged();
}

void CategoryOrganizerModel::saveEdits(const QString& id)
{
    if (const auto category = listedCategory(QUuid::fromString(id)))
        saveEdits(*category);
}

void CategoryOrganizerModel::saveEdits(const TimelineCategory& category)
{
    // Trimmed as the store trims a name: one that shows as nothing (zero-width
    // characters, a byte order mark) is no new name, and no rename is counted.
    const QString newName = trimmedName(m_draftName);
    const QString details = m_draftDetails;
    const bool nameChanged = !newName.isEmpty() && newName != category.name
        && newName != elidedTitle(category.name).trimmed();
    const bool detailsChanged = details != category.details && details != elidedBody(category.details);
    if (nameChanged || detailsChanged)
        m_store.markOnboardingCategoriesCustomized();
    if (nameChanged) {
        m_store.renameCategory(category.id, newName);
        ++m_renameCount;
        captureOnboardingEvent(QStringLiteral("onboarding_category_renamed"),
                               {{QStringLiteral("category_name"), newName},
                                {QStringLiteral("previous_name"), category.name},
                                {QStringLiteral("stage"), QStringLiteral("details")}});
    }
    m_store.updateDetails(detailsChanged ? details : category.details, category.id);
    if (detailsChanged) {
        ++m_detailsUpdateCount;
        captureOnboardingEvent(QStringLiteral("onboarding_category_details_updated"),
                               {{QStringLiteral("category_name"), nameChanged ? newName : category.name},
                                {QStringLiteral("details_length"), int(graphemeCount(details))},
                                {QStringLiteral("had_previous_details"), !category.details.isEmpty()},
                                {QStringLiteral("stage"), QStringLiteral("details")}});
    }
    endEditing();
}

void CategoryOrganizerModel::endEditing()
{
    m_editingCategoryID.reset();
    m_draftName.clear();
    m_draftDetails.clear();
    emit editingChanged();
    emit draftsChanged();
}

void CategoryOrganizerModel::commitPendingEditsIfNeeded()
{
    if (!m_editingCategoryID)
        return;
    if (const auto category = listedCategory(*m_editingCategoryID))
        saveEdits(*category);
}

void CategoryOrganizerModel::createNewCategory()
{
    if (!canAddMoreCategories())
        return;
    // What was typed on another card is kept, as when another card is opened.
    commitPendingEditsIfNeeded();
    setStage(Stage::details);
    if (m_showFirstTimeHints) {
        m_showFirstTimeHints = false;
        emit dragChanged();
    }
    QStringList names;
    for (const TimelineCategory& category : editableCategories())
        names.append(category.name);
    const QString name = defaultCategoryName(names);
    m_store.markOnboardingCategoriesCustomized();
    m_store.addCategory(name);
    ++m_addCount;
    const QList<TimelineCategory> categories = editableCategories();
    captureOnboardingEvent(QStringLiteral("onboarding_category_added"),
                           {{QStringLiteral("category_name"), name},
                            {QStringLiteral("total_count"), int(categories.size())},
                            {QStringLiteral("stage"), QStringLiteral("details")}});
    if (categories.isEmpty())
        return;
    const TimelineCategory created = categories.last();
    m_editingCategoryID = created.id;
    m_draftName = created.name;
    m_draftDetails = created.details;
    emit editingChanged();
    emit draftsChanged();
    QTimer::singleShot(100, this, [this, id = created.id] {
        m_pendingScrollTarget = id;
        emit pendingScrollTargetChanged();
    });
}

void CategoryOrganizerModel::scrollHandled()
{
    if (!m_pendingScrollTarget)
        return;
    m_pendingScrollTarget.reset();
    emit pendingScrollTargetChanged();
}

void CategoryOrganizerModel::deleteCategory(const QString& id)
{
    const auto category = listedCategory(QUuid::fromString(id));
    if (!category)
        return;
    if (m_editingCategoryID == category->id)
        endEditing();
    m_store.markOnboardingCategoriesCustomized();
    m_store.removeCategory(category->id);
    ++m_deleteCount;
    captureOnboardingEvent(QStringLiteral("onboarding_category_deleted"),
                           {{QStringLiteral("category_name"), category->name},
                            {QStringLiteral("remaining_count"), int(editableCategories().size())},
                            {QStringLiteral("stage"), stage()}});
}

// MARK: Colours

bool CategoryOrganizerModel::dropColor(const QString& text, const QString& id)
{
    setDragging(false);
    const std::optional<QString> color = storableColorHex(text);
    const auto category = listedCategory(QUuid::fromString(id));
    if (!color || !category)
        return false;
    const QString previous = category->colorHex;
    m_store.markOnboardingCategoriesCustomized();
    m_store.assignColor(*color, category->id);
    if (*color != previous) {
        ++m_colorChangeCount;
        captureOnboardingEvent(QStringLiteral("onboarding_category_color_changed"),
                               {{QStringLiteral("category_name"), category->name},
                                {QStringLiteral("color_hex"), *color},
                                {QStringLiteral("previous_color_hex"), previous},
                                {QStringLiteral("stage"), QStringLiteral("colors")}});
    }
    return true;
}

void CategoryOrganizerModel::swatchDragStarted()
{
    const bool changed = m_showFirstTimeHints || !m_isDraggingColor;
    m_showFirstTimeHints = false;
    m_isDraggingColor = true;
    if (changed)
        emit dragChanged();
}

void CategoryOrganizerModel::swatchDragEnded() { setDragging(false); }

void CategoryOrganizerModel::setDragging(bool dragging)
{
    if (m_isDraggingColor == dragging)
        return;
    m_isDraggingColor = dragging;
    emit dragChanged();
}

void CategoryOrganizerModel::updatePaletteRadius(double radius)
{
    if (ColorPalette::isAdjustment(m_normalizedRadius, radius))
        m_didAdjustPalette = true;
    if (m_normalizedRadius == radius)
        return;
    m_normalizedRadius = radius;
    emit paletteChanged();
}

void CategoryOrganizerModel::updatePaletteAngle(double angle)
{
    if (ColorPalette::isAdjustment(m_currentAngle, angle))
        m_didAdjustPalette = true;
    if (m_currentAngle == angle)
        return;
    m_currentAngle = angle;
    emit paletteChanged();
}

// MARK: Buttons

void CategoryOrganizerModel::continuePressed()
{
    if (!canContinue())
        return;
    if (m_stage == Stage::details) {
        commitPendingEditsIfNeeded();
        captureOnboardingEvent(QStringLiteral("onboarding_categories_details_completed"), completionCounts());
        m_store.persist();
        setStage(Stage::colors);
        return;
    }
    QVariantMap properties = completionCounts();
    properties.insert(QStringLiteral("stage"), QStringLiteral("colors"));
    properties.insert(QStringLiteral("color_changed_count"), m_colorChangeCount);
    properties.insert(QStringLiteral("did_adjust_palette"), m_didAdjustPalette);
    properties.insert(QStringLiteral("palette_radius"), m_normalizedRadius);
    properties.insert(QStringLiteral("palette_angle"), m_currentAngle);
    captureOnboardingEvent(QStringLiteral("onboarding_categories_colors_completed"), properties);
    m_store.persist();
    emit dismissRequested();
}

void CategoryOrganizerModel::backPressed()
{
    if (m_stage == Stage::details) {
        if (!showsBackButton())
            return;
        commitPendingEditsIfNeeded();
        emit backRequested();
        return;
    }
    if (supportsDetailsStage()) {
        setDragging(false);
        setStage(Stage::details);
    } else if (m_hasBackAction) {
        emit backRequested();
    }
}

void CategoryOrganizerModel::closePressed()
{
    commitPendingEditsIfNeeded();
    m_store.persist();
    emit dismissRequested();
}

QVariantMap CategoryOrganizerModel::completionCounts() const
{
    return {{QStringLiteral("stage"), QStringLiteral("details")},
            {QStringLiteral("added_count"), m_addCount},
            {QStringLiteral("renamed_count"), m_renameCount},
            {QStringLiteral("details_updated_count"), m_detailsUpdateCount},
            {QStringLiteral("deleted_count"), m_deleteCount}};
}

void CategoryOrganizerModel::setStage(Stage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    emit stageChanged();
    trackStageViewIfNeeded();
}

// MARK: Analytics

void CategoryOrganizerModel::trackStageViewIfNeeded()
{
    if (m_analyticsSurface != kOnboardingSurface || m_trackedStages.contains(m_stage))
        return;
    m_trackedStages.append(m_stage);
    if (m_analytics)
        m_analytics->screen(QStringLiteral("onboarding_categories_") + stageText(m_stage));
}

void CategoryOrganizerModel::captureOnboardingEvent(const QString& event, const QVariantMap& properties)
{
    if (m_analyticsSurface != kOnboardingSurface || !m_analytics)
        return;
    QVariantMap merged{
        {QStringLiteral("surface"), m_analyticsSurface},
        {QStringLiteral("role"), m_settings.stringValue(QStringLiteral("onboardingSelectedRole")).value_or(QStringLiteral("unknown"))},
        {QStringLiteral("preset"),
         m_settings.stringValue(QStringLiteral("onboardingAppliedCategoryPreset")).value_or(QStringLiteral("unknown"))},
        {QStringLiteral("category_count"), int(editableCategories().size())},
    };
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        merged.insert(it.key(), it.value());
    m_analytics->capture(event, merged);
}
