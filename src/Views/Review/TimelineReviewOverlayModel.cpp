#include "Views/Review/TimelineReviewOverlayModel.h"

#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/SerialQueue.h"
#include "System/AnalyticsService.h"
#include "System/MainQueue.h"
#include "Utilities/ColorHex.h"
#include "Views/Review/TimelineReviewCardModel.h"

#include <QTimer>

#include <cmath>

using namespace TimelineReviewRules;

namespace {

QString directionText(TimelineReviewRating rating)
{
    switch (rating) {
    case TimelineReviewRating::distracted: return QStringLiteral("left");
    case TimelineReviewRating::neutral: return QStringLiteral("up");
    case TimelineReviewRating::focused: return QStringLiteral("right");
    }
    Q_UNREACHABLE();
}

} // namespace

TimelineReviewOverlayModel::TimelineReviewOverlayModel(QObject* parent)
    : TimelineReviewOverlayModel(TimelineReviewServices::installed(), parent)
{
}

TimelineReviewOverlayModel::TimelineReviewOverlayModel(const TimelineReviewServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_scroll({[this](QPointF delta) { return shouldHandleScroll(delta); }, [this] { beginTrackpadDrag(); },
                [this](QPointF delta) { handleTrackpadScroll(delta); }, [this] { endTrackpadDrag(); }})
{
}

TimelineReviewOverlayModel::~TimelineReviewOverlayModel() = default;

QDateTime TimelineReviewOverlayModel::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

void TimelineReviewOverlayModel::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_services.analytics)
        m_services.analytics->capture(event, properties);
}

void TimelineReviewOverlayModel::setSelectedDate(const QDateTime& date)
{
    if (date == m_selectedDate)
        return;
    m_selectedDate = date;
    emit selectedDateChanged();
    if (m_shown)
        loadActivities();
}

void TimelineReviewOverlayModel::setDevicePixelRatio(double ratio)
{
    const double scale = ratio > 0 ? ratio : 2;
    if (scale == m_scale)
        return;
    m_scale = scale;
    emit devicePixelRatioChanged();
}

QString TimelineReviewOverlayModel::state() const
{
    if (m_isLoading)
        return QStringLiteral("loading");
    if (!m_hasAnyActivities)
        return QStringLiteral("empty");
    if (m_currentIndex < m_activities.size())
        return QStringLiteral("review");
    return QStringLiteral("summary");
}

QObject* TimelineReviewOverlayModel::topCard() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_activities.size())
        return nullptr;
    return m_cards.value(m_activities.at(m_currentIndex).id);
}

QObject* TimelineReviewOverlayModel::nextCard() const
{
    if (m_currentIndex < 0 || m_currentIndex + 1 >= m_activities.size())
        return nullptr;
    return m_cards.value(m_activities.at(m_currentIndex + 1).id);
}

QString TimelineReviewOverlayModel::overlayRating() const
{
    return m_overlayRating ? timelineReviewRatingText(*m_overlayRating) : QString();
}

QVariantList TimelineReviewOverlayModel::summaryRatings() const
{
    QVariantList ratings;
    for (const TimelineReviewRating rating : m_summary.nonZeroRatings()) {
        const TimelineReviewRatingStyle style = timelineReviewRatingStyle(rating);
        ratings.append(QVariantMap{{QStringLiteral("rating"), timelineReviewRatingText(rating)},
                                   {QStringLiteral("title"), style.title},
                                   {QStringLiteral("duration"), formatDuration(m_summary.durationByRating.value(rating))},
                                   {QStringLiteral("gradientStart"), style.barGradientStart},
                                   {QStringLiteral("gradientEnd"), style.barGradientEnd},
                                   {QStringLiteral("stroke"), style.barStroke}});
    }
    return ratings;
}

QVariantList TimelineReviewOverlayModel::summaryBarWidths(double rowWidth) const
{
    QVariantList widths;
    for (const double width : TimelineReviewRules::summaryBarWidths(m_summary, rowWidth))
        widths.append(width);
    return widths;
}

QColor TimelineReviewOverlayModel::categoryColor(const QString& name) const
{
    if (m_services.categoryStore) {
        for (const TimelineCategory& category : m_services.categoryStore->categories()) {
            if (category.name == name)
                return hexColor(category.colorHex);
        }
    }
    return hexColor(QStringLiteral("#B984FF"));
}

// MARK: Showing and loading

void TimelineReviewOverlayModel::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    m_lastCloseSource.reset();
    capture(QStringLiteral("timeline_review_opened"));
    loadActivities();
}

void TimelineReviewOverlayModel::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_scroll.stop();
    capture(QStringLiteral("timeline_review_closed"),
            {{QStringLiteral("source"),
              m_lastCloseSource ? timelineReviewInputText(*m_lastCloseSource) : QStringLiteral("unknown")}});
}

void TimelineReviewOverlayModel::dismiss(const QString& source)
{
    m_lastCloseSource = timelineReviewInputFromText(source);
    emit closeRequested();
}

void TimelineReviewOverlayModel::loadActivities()
{
    if (!m_isLoading) {
        m_isLoading = true;
        emit stateChanged();
    }
    const TimelineReviewDayBounds bounds = TimelineReviewDayBounds::of(m_selectedDate, now());
    const int summaryGeneration = ++m_summaryGeneration;
    StorageManager* storage = m_services.storage;
    m_loads.run(
        [=] { return storage ? TimelineReviewDay::load(*storage, bounds) : TimelineReviewDayLoad{}; },
        [this, summaryGeneration](const TimelineReviewDayLoad& loaded) {
            m_activities = loaded.activities;
            m_currentIndex = 0;
            m_isPointerOverSummary = false;
            m_hasAnyActivities = loaded.hasAnyActivities;
            resetDragState(true);
            applySummary(summaryGeneration, loaded.summary);
            m_isLoading = false;
            rebuildCards();
            emit stateChanged();
        });
}

void TimelineReviewOverlayModel::applySummary(int generation, const TimelineReviewSummary& summary)
{
    if (generation != m_summaryGeneration)
        return;
    m_summary = summary;
    emit summaryChanged();
}

void TimelineReviewOverlayModel::refreshRatingSummary()
{
    const TimelineReviewDayBounds bounds = TimelineReviewDayBounds::of(m_selectedDate, now());
    const int generation = ++m_summaryGeneration;
    StorageManager* storage = m_services.storage;
    if (!storage)
        return;
    QPointer<TimelineReviewOverlayModel> self(this);
    // After the writes queued before it, so that it sees them.
    storage->dbWriteQueue().async([=] {
        const QList<TimelineReviewRatingSegment> segments =
            bounds.startTs < bounds.endTs ? storage->fetchReviewRatingSegments(bounds.startTs, bounds.endTs)
                                          : QList<TimelineReviewRatingSegment>{};
        const TimelineReviewSummary summary = TimelineReviewSummary::make(segments, bounds.startTs, bounds.endTs);
        MainQueue::async([=] {
            if (self)
                self->applySummary(generation, summary);
        });
    });
}

void TimelineReviewOverlayModel::layoutCards(double overlayWidth, double areaHeight)
{
    const double scale = TimelineReviewRules::cardScale(overlayWidth, areaHeight);
    if (scale == m_cardScale)
        return;
    m_cardScale = scale;
    emit cardScaleChanged();
}

void TimelineReviewOverlayModel::rebuildCards()
{
    QHash<QString, TimelineReviewCardModel*> kept;
    const int count = int(m_activities.size());
    for (int index = m_currentIndex; index < std::min(count, m_currentIndex + 2); ++index) {
        const TimelineActivity& activity = m_activities.at(index);
        TimelineReviewCardModel* card = m_cards.take(activity.id);
        if (!card) {
            card = new TimelineReviewCardModel(activity, categoryColor(activity.category), m_services, m_scale, this);
            card->syncPlaybackMode();
        }
        card->setProgressText(progressText(index + 1, count));
        kept.insert(activity.id, card);
    }
    for (TimelineReviewCardModel* gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = kept;
    // The card on top plays; the one under it shows its still.
    for (int index = m_currentIndex; index < std::min(count, m_currentIndex + 2); ++index)
        m_cards.value(m_activities.at(index).id)->setActive(index == m_currentIndex);
    emit cardsChanged();
}

// MARK: Drag state

void TimelineReviewOverlayModel::setMotion(const QString& motion, int durationMs)
{
    m_motion = motion;
    m_motionDuration = durationMs;
}

void TimelineReviewOverlayModel::resetDragState(bool animated)
{
    setMotion(animated ? QStringLiteral("spring") : QStringLiteral("none"), animated ? undoSettleMs : 0);
    m_dragOffset = {};
    m_dragRotation = 0;
    m_overlayRating.reset();
    m_cardOpacity = 1;
    m_trackpadTranslation = {};
    m_lastTrackpadDelta = {};
    emit dragStateChanged();
}

void TimelineReviewOverlayModel::setPreview(QPointF translation)
{
    setMotion(QStringLiteral("none"));
    m_dragOffset = translation;
    m_dragRotation = TimelineReviewRules::dragRotation(translation);
    m_overlayRating = ratingForGesture(translation, false);
    emit dragStateChanged();
}

QPointF TimelineReviewOverlayModel::predictedEndTranslation(QPointF translation, QPointF velocity)
{
    return translation + velocity * 0.25;
}

void TimelineReviewOverlayModel::dragChanged(double dx, double dy)
{
    const QPointF translation(dx, dy);
    if (m_isAnimatingOut)
        return;
    if (m_isPointerOverSummary && !m_isTrackpadDragging && !isClearlySideways(translation))
        return;
    if (!topCard())
        return;
    setPreview(translation);
}

void TimelineReviewOverlayModel::dragEnded(double dx, double dy, double vx, double vy)
{
    const QPointF translation(dx, dy);
    if (m_isAnimatingOut)
        return;
    if (m_isPointerOverSummary && !m_isTrackpadDragging && !isClearlySideways(translation))
        return;
    if (!topCard())
        return;
    const auto rating = ratingForGesture(translation, true);
    if (!rating) {
        resetDragState(true);
        return;
    }
    commitRating(*rating, predictedEndTranslation(translation, {vx, vy}), TimelineReviewInput::drag);
}

bool TimelineReviewOverlayModel::shouldHandleScroll(QPointF delta) const
{
    if (m_isTrackpadDragging)
        return true;
    if (m_isPointerOverSummary)
        return isClearlySideways(delta);
    return true;
}

void TimelineReviewOverlayModel::beginTrackpadDrag()
{
    if (m_isAnimatingOut || !topCard())
        return;
    m_isTrackpadDragging = true;
    m_trackpadTranslation = m_dragOffset;
    m_lastTrackpadDelta = {};
}

void TimelineReviewOverlayModel::handleTrackpadScroll(QPointF delta)
{
    if (!m_isTrackpadDragging || m_isAnimatingOut)
        return;
    m_trackpadTranslation += delta;
    m_lastTrackpadDelta = delta;
    if (std::abs(m_trackpadTranslation.x() - m_dragOffset.x()) < 2.5
        && std::abs(m_trackpadTranslation.y() - m_dragOffset.y()) < 2.5)
        return;
    setPreview(m_trackpadTranslation);
}

void TimelineReviewOverlayModel::endTrackpadDrag()
{
    if (!m_isTrackpadDragging)
        return;
    m_isTrackpadDragging = false;
    const auto rating = ratingForGesture(m_trackpadTranslation, true);
    if (!rating) {
        resetDragState(true);
        return;
    }
    commitRating(*rating, m_trackpadTranslation + 6 * m_lastTrackpadDelta, TimelineReviewInput::trackpad);
}

void TimelineReviewOverlayModel::setSummaryHover(QObject* card, bool hovered)
{
    if (card && card == topCard())
        m_isPointerOverSummary = hovered;
}

// MARK: Ratings and undo

void TimelineReviewOverlayModel::rate(const QString& rating)
{
    if (const auto chosen = timelineReviewRatingFromText(rating))
        commitRating(*chosen, std::nullopt, TimelineReviewInput::button);
}

void TimelineReviewOverlayModel::undo()
{
    goBackOneCard(TimelineReviewInput::button);
}

bool TimelineReviewOverlayModel::handleKey(int key, const QString& text)
{
    const auto rateBy = [this](TimelineReviewRating rating) {
        commitRating(rating, timelineReviewRatingStyle(rating).swipeOffset, TimelineReviewInput::keyboard);
    };
    switch (keyAction(key, text)) {
    case KeyAction::none: return false;
    case KeyAction::back: goBackOneCard(TimelineReviewInput::keyboard); return true;
    case KeyAction::close: dismiss(QStringLiteral("keyboard")); return true;
    case KeyAction::rateLeft: rateBy(TimelineReviewRating::distracted); return true;
    case KeyAction::rateUp: rateBy(TimelineReviewRating::neutral); return true;
    case KeyAction::rateRight: rateBy(TimelineReviewRating::focused); return true;
    case KeyAction::togglePlayback:
        if (auto* card = qobject_cast<TimelineReviewCardModel*>(topCard()))
            card->togglePlayback();
        return true;
    }
    return false;
}

void TimelineReviewOverlayModel::commitRating(TimelineReviewRating rating, std::optional<QPointF> predicted,
                                              TimelineReviewInput input)
{
    if (m_isAnimatingOut || m_currentIndex < 0 || m_currentIndex >= m_activities.size())
        return;
    const TimelineActivity activity = m_activities.at(m_currentIndex);
    m_isAnimatingOut = true;
    m_isTrackpadDragging = false;
    m_overlayRating = rating;
    capture(QStringLiteral("timeline_review_swipe"),
            {{QStringLiteral("direction"), directionText(rating)},
             {QStringLiteral("input"), timelineReviewInputText(input)}});

    const qint64 startTs = activity.startTime.toSecsSinceEpoch();
    const qint64 endTs = activity.endTime.toSecsSinceEpoch();
    if (startTs < endTs && m_services.storage) {
        StorageManager* storage = m_services.storage;
        const QString text = timelineReviewRatingText(rating);
        // On the storage's serial write queue: the writes land in the order
        // they were given, and the summary refresh below reads after this one.
        storage->dbWriteQueue().async([storage, startTs, endTs, text] { storage->applyReviewRating(startTs, endTs, text); });
    }
    refreshRatingSummary();

    const QPointF exitOffset = swipeExitOffset(rating, predicted, cardSize());
    const double exitRotation = swipeExitRotation(rating, predicted, m_dragRotation);
    const int durationMs = int(std::lround(swipeExitDuration(predicted) * 1000));
    setMotion(QStringLiteral("exit"), durationMs);
    m_dragOffset = exitOffset;
    m_dragRotation = exitRotation;
    m_cardOpacity = 0;
    emit dragStateChanged();

    QTimer::singleShot(durationMs, this, [this] {
        m_isPointerOverSummary = false;
        ++m_currentIndex;
        resetDragState(false);
        m_isAnimatingOut = false;
        rebuildCards();
        emit stateChanged();
    });
}

void TimelineReviewOverlayModel::goBackOneCard(TimelineReviewInput input)
{
    if (m_isAnimatingOut || m_isBackAnimating || m_currentIndex < 1)
        return;
    capture(QStringLiteral("timeline_review_undo"), {{QStringLiteral("input"), timelineReviewInputText(input)}});
    m_isBackAnimating = true;
    --m_currentIndex;
    m_isPointerOverSummary = false;
    m_isTrackpadDragging = false;
    m_trackpadTranslation = {};
    m_lastTrackpadDelta = {};
    m_overlayRating.reset();
    m_dragRotation = 0;
    m_cardOpacity = 1;
    setMotion(QStringLiteral("none"));
    m_dragOffset = QPointF(0, cardSize().height() + 160);
    rebuildCards();
    emit stateChanged();
    emit dragStateChanged();
    // The card slides up into place from just under the stack.
    QTimer::singleShot(0, this, [this] {
        if (m_isAnimatingOut)
            return;
        setMotion(QStringLiteral("spring"), undoSettleMs);
        m_dragOffset = {};
        emit dragStateChanged();
    });
    QTimer::singleShot(undoSettleMs, this, [this] { m_isBackAnimating = false; });
}
