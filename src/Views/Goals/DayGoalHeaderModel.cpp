#include "Views/Goals/DayGoalHeaderModel.h"

#include "Models/Goals/DayGoalHeaderRules.h"
#include "Utilities/ColorHex.h"
#include "Utilities/TextTrimming.h"

#include <QFont>
#include <QFontMetricsF>
#include <QVariantMap>

namespace {

constexpr int firstSegmentDelayMs = 80;
constexpr int nextSegmentDelayMs = 260;

QString colorText(const QString& hex) { return hexColor(hex).name(QColor::HexArgb); }

} // namespace

DayGoalHeaderModel::DayGoalHeaderModel(const Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_loss(clock)
{
    m_segmentTimer.setSingleShot(true);
    connect(&m_segmentTimer, &QTimer::timeout, this, &DayGoalHeaderModel::advanceSegmentWalk);
    m_lossTimer.setSingleShot(true);
    m_lossTimer.setInterval(int(DistractionLossTracker::lifetimeSeconds * 1000));
    connect(&m_lossTimer, &QTimer::timeout, this, [this] {
        setAnimates(false);
        emit displayChanged();
    });
}

// MARK: Inputs

void DayGoalHeaderModel::setFocusCategories(const QList<TargetCategoryProgress>& categories)
{
    if (categories == m_categories)
        return;
    m_categories = categories;
    emit inputsChanged();
    scheduleInputsHandling();
}

QVariantList DayGoalHeaderModel::focusCategoriesList() const
{
    QVariantList list;
    for (const TargetCategoryProgress& category : m_categories)
        list.append(QVariantMap{{QStringLiteral("id"), category.id},
                                {QStringLiteral("name"), elidedTitle(category.name)},
                                {QStringLiteral("colorHex"), category.colorHex},
                                {QStringLiteral("duration"), category.duration}});
    return list;
}

void DayGoalHeaderModel::setFocusCategoriesList(const QVariantList& categories)
{
    QList<TargetCategoryProgress> list;
    for (const QVariant& value : categories) {
        const QVariantMap map = value.toMap();
        list.append({map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("name")).toString(),
                     map.value(QStringLiteral("colorHex")).toString(), map.value(QStringLiteral("duration")).toDouble()});
    }
    setFocusCategories(list);
}

void DayGoalHeaderModel::setRecordingMode(const QString& mode)
{
    if (mode == m_recordingMode)
        return;
    m_recordingMode = mode;
    emit inputsChanged(); // redraw only
}

void DayGoalHeaderModel::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit inputsChanged(); // redraw only
}

void DayGoalHeaderModel::setAppActive(bool active)
{
    if (active == m_appActive)
        return;
    m_appActive = active;
    emit inputsChanged();
    if (active)
        animateToCurrentValues();
}

// Several inputs usually change together (the day panel sets them one by
// one); they are handled as one change.
void DayGoalHeaderModel::scheduleInputsHandling()
{
    if (m_inputsPending)
        return;
    m_inputsPending = true;
    QMetaObject::invokeMethod(this, &DayGoalHeaderModel::handleInputsChanged, Qt::QueuedConnection);
}

void DayGoalHeaderModel::handleInputsChanged()
{
    if (!m_inputsPending)
        return;
    m_inputsPending = false;
    if (!m_initialized)
        initializeIfNeeded();
    else if (m_disabled)
        showImmediately();
    else if (m_appActive)
        animateToCurrentValues();
}

// MARK: Display

void DayGoalHeaderModel::setAnimates(bool animates) { m_animates = animates; }

void DayGoalHeaderModel::initializeIfNeeded()
{
    if (m_initialized)
        return;
    m_shownFocus = m_focus;
    m_shownCategories = m_categories;
    m_shownDistracted = m_distracted;
    m_initialized = true;
    setAnimates(false);
    emit displayChanged();
}

void DayGoalHeaderModel::showImmediately()
{
    m_segmentTimer.stop();
    m_segmentWalk.clear();
    m_lossTimer.stop();
    m_shownFocus = m_focus;
    m_shownCategories = m_categories;
    m_shownDistracted = m_distracted;
    m_loss.clear();
    setAnimates(false);
    emit displayChanged();
}

void DayGoalHeaderModel::appeared()
{
    const bool wasInitialized = m_initialized;
    initializeIfNeeded();
    // The first showing draws the values in place; a later one catches up.
    if (wasInitialized && m_appActive)
        animateToCurrentValues();
}

void DayGoalHeaderModel::disappeared()
{
    m_segmentTimer.stop();
    m_segmentWalk.clear();
    m_lossTimer.stop();
}

void DayGoalHeaderModel::animateToCurrentValues()
{
    m_inputsPending = false;
    initializeIfNeeded();
    if (m_disabled || m_reduceMotion) {
        showImmediately();
        return;
    }
    const double from = m_shownDistracted;

    // New segments start empty and vanished ones go, at once; each segment
    // then moves to its time in turn.
    QList<TargetCategoryProgress> shown;
    for (TargetCategoryProgress category : m_categories) {
        double duration = 0;
        for (const TargetCategoryProgress& old : m_shownCategories)
            if (old.id == category.id)
                duration = old.duration;
        category.duration = duration;
        shown.append(category);
    }
    m_shownCategories = shown;
    setAnimates(false);
    emit displayChanged();
    startSegmentWalk();

    if (m_loss.animate(from, m_distracted, m_limit, m_reduceMotion))
        m_lossTimer.start();
    m_shownDistracted = m_distracted;
    m_shownFocus = m_focus;
    setAnimates(true);
    emit displayChanged();
}

void DayGoalHeaderModel::startSegmentWalk()
{
    m_segmentWalk = m_categories;
    m_segmentWalkStarted = false;
    m_segmentTimer.stop();
    if (m_segmentWalk.isEmpty())
        return;
    m_segmentTimer.start(firstSegmentDelayMs);
}

void DayGoalHeaderModel::advanceSegmentWalk()
{
    if (m_segmentWalk.isEmpty())
        return;
    const TargetCategoryProgress next = m_segmentWalk.takeFirst();
    for (TargetCategoryProgress& shown : m_shownCategories)
        if (shown.id == next.id)
            shown = next;
    setAnimates(true);
    emit displayChanged();
    if (!m_segmentWalk.isEmpty())
        m_segmentTimer.start(nextSegmentDelayMs);
}

// MARK: Derived values

QString DayGoalHeaderModel::statusText() const { return DayGoalHeaderRules::statusText(recordingControlModeFromName(m_recordingMode)); }

QString DayGoalHeaderModel::focusValue() const { return DayGoalHeaderRules::formatCompactHours(displayedFocusDuration()); }

QString DayGoalHeaderModel::focusSuffix() const { return DayGoalHeaderRules::focusSummarySuffix(m_focusTarget); }

bool DayGoalHeaderModel::focusProminent() const
{
    return DayGoalHeaderRules::isFocusPastTarget(m_focusTarget, displayedFocusDuration());
}

bool DayGoalHeaderModel::focusFulfilled() const
{
    return m_focusTarget > 0 && displayedFocusDuration() >= m_focusTarget;
}

QVariantList DayGoalHeaderModel::focusSegments() const
{
    const DayGoalHeaderRules::FocusBarLayout layout = DayGoalHeaderRules::focusBar(
        displayedFocusCategories(), m_focusTarget, displayedFocusDuration(), focusBarWidth, 3, 2.55, 3);
    QVariantList segments;
    // Every shown category keeps its place (and its identity in the view);
    // one without time is 0 wide and takes no gap.
    double x = 3;
    for (const TargetCategoryProgress& category : displayedFocusCategories()) {
        const qsizetype index = layout.segments.indexOf(category);
        const double width = index >= 0 ? layout.widths[index] : 0;
        segments.append(QVariantMap{{QStringLiteral("id"), category.id},
                                    {QStringLiteral("color"), colorText(category.colorHex)},
                                    {QStringLiteral("x"), x},
                                    {QStringLiteral("width"), width}});
        if (index >= 0)
            x += width + 2.55;
    }
    return segments;
}

double DayGoalHeaderModel::legendNameWidth(const QString& name)
{
    QFont font(QStringLiteral("Figtree"));
    font.setWeight(QFont::Medium);
    font.setPixelSize(8);
    return QFontMetricsF(font).horizontalAdvance(elidedTitle(name)); // as the legend shows it
}

QVariantList DayGoalHeaderModel::legend() const
{
    QList<double> widths;
    for (const TargetCategoryProgress& category : m_categories)
        widths.append(legendNameWidth(category.name));
    const qsizetype count = DayGoalHeaderRules::visibleLegendCount(widths);
    QVariantList entries;
    for (const TargetCategoryProgress& category : m_categories.mid(0, count))
        entries.append(QVariantMap{{QStringLiteral("id"), category.id},
                                   {QStringLiteral("name"), elidedTitle(category.name)},
                                   {QStringLiteral("color"), colorText(category.colorHex)}});
    return entries;
}

QString DayGoalHeaderModel::distractionValue() const
{
    return DayGoalHeaderRules::distractionSummaryValue(m_limit, displayedDistractedDuration());
}

QString DayGoalHeaderModel::distractionSuffix() const
{
    return DayGoalHeaderRules::distractionSummarySuffix(m_limit, displayedDistractedDuration());
}

bool DayGoalHeaderModel::distractionProminent() const
{
    return DayGoalHeaderRules::isDistractionPastBudget(m_limit, displayedDistractedDuration());
}

double DayGoalHeaderModel::remainingX() const
{
    return DayGoalHeaderRules::distractionBar(distractionBarWidth, distractionBarHeight,
                                              DayGoalHeaderRules::distractionUsedRatio(displayedDistractedDuration(), m_limit))
        .usedEdge;
}

double DayGoalHeaderModel::remainingWidth() const
{
    return DayGoalHeaderRules::distractionBar(distractionBarWidth, distractionBarHeight,
                                              DayGoalHeaderRules::distractionUsedRatio(displayedDistractedDuration(), m_limit))
        .remainingWidth;
}

double DayGoalHeaderModel::lossX() const
{
    const auto loss = m_loss.snapshot();
    return loss ? DayGoalHeaderRules::distractionBar(distractionBarWidth, distractionBarHeight, 0, loss->startRatio,
                                                     loss->endRatio)
                      .lossStart
                : 0;
}

double DayGoalHeaderModel::lossWidth() const
{
    const auto loss = m_loss.snapshot();
    return loss ? DayGoalHeaderRules::distractionBar(distractionBarWidth, distractionBarHeight, 0, loss->startRatio,
                                                     loss->endRatio)
                      .lossWidth
                : 0;
}

double DayGoalHeaderModel::shakeOffset(double value) const
{
    return DayGoalHeaderRules::shakeOffset(m_reduceMotion ? 0 : 1.5, 3, value);
}
