#include "Models/Timeline/TimelinePositioning.h"
#include "Utilities/LocalizedDates.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Models/Timeline/TimelineDays.h"
#include "Utilities/ColorHex.h"
#include "Core/Favicons/FaviconService.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

PositionedActivity positioned(const TimelineDisplaySegment& segment, double yPosition, double height, double durationMinutes)
{
    const TimelineActivity& lead = segment.activity;
    PositionedActivity block;
    block.id = lead.id;
    block.activity = lead;
    block.yPosition = yPosition;
    block.height = height;
    block.durationMinutes = durationMinutes;
    block.title = lead.title;
    block.categoryName = lead.category;
    if (lead.appSites) {
        block.faviconPrimaryRaw = lead.appSites->primary;
        block.faviconSecondaryRaw = lead.appSites->secondary;
        block.faviconPrimaryHost = FaviconService::normalizedHost(block.faviconPrimaryRaw);
        block.faviconSecondaryHost = FaviconService::normalizedHost(block.faviconSecondaryRaw);
    }
    block.failureCount = segment.failureCount();
    block.batchIds = segment.batchIds();
    return block;
}

// The logical day's name of an instant. Away from the 04:00 boundary the
// local date (the day before, in the small hours) names it; within an hour of
// the boundary, where a clock change could move it, the careful helper decides.
QString logicalDayString(const QDateTime& instant)
{
    const QDateTime local = instant.toLocalTime();
    const int hour = local.time().hour();
    if (hour == 3 || hour == 4)
        return getDayInfoFor4AMBoundary(instant).dayString;
    return local.date().addDays(hour < 4 ? -1 : 0).toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QColor> colorOf(const QString& hex)
{
    if (const auto colour = colorFromHex(hex))
        return toQColor(*colour);
    return std::nullopt;
}

} // namespace

namespace DayCanvasGeometry {

double yPosition(const QDateTime& instant, double hourHeight)
{
    return TimelineDays::minutesSinceDayStart(instant) * (hourHeight / 60);
}

double durationMinutes(const QDateTime& start, const QDateTime& end)
{
    return std::max(start.msecsTo(end) / 60000.0, 0.0);
}

double blockHeight(const QDateTime& start, const QDateTime& end, double hourHeight)
{
    return std::max(durationMinutes(start, end) * (hourHeight / 60) - 2, kMinimumBlockHeight);
}

QString formatRange(const QDateTime& start, const QDateTime& end)
{
    return TimelineDays::shortTime(start) + QStringLiteral(" - ") + TimelineDays::shortTime(end);
}

QList<PositionedActivity> positionedActivities(const QList<TimelineDisplaySegment>& segments, double hourHeight)
{
    QList<PositionedActivity> blocks;
    blocks.reserve(segments.size());
    for (const TimelineDisplaySegment& segment : segments) {
        PositionedActivity block = positioned(segment, yPosition(segment.start, hourHeight) + 1,
                                              blockHeight(segment.start, segment.end, hourHeight),
                                              durationMinutes(segment.start, segment.end));
        block.timeLabel = formatRange(segment.start, segment.end);
        blocks.append(block);
    }
    return blocks;
}

QString hourLabel(int hour)
{
    const QDateTime today = QDateTime::currentDateTime();
    const QTime time(hour % 24, 0);
    const std::optional<QDateTime> instant = resolveLocalTime(today.date(), time, QTimeZone::systemTimeZone());
    return TimelineDays::shortTime(instant.value_or(today));
}

bool hourLabelIsFuture(int hour, const QDateTime& now)
{
    const int currentSlot = TimelineDays::minutesSinceDayStart(now.toLocalTime().time().hour(), 0) / 60;
    return hour - 4 > currentSlot;
}

int nowCenteredTargetHourIndex(const QDateTime& now)
{
    const int slot = TimelineDays::minutesSinceDayStart(now.toLocalTime().time().hour(), 0) / 60;
    return std::max(slot - 2, 0);
}

double nowScrollY(const QDateTime& now, double hourHeight, double viewportHeight, double contentHeight)
{
    const double target = yPosition(now, hourHeight) - viewportHeight * 3 / 4;
    return std::clamp(target, 0.0, std::max(0.0, contentHeight - viewportHeight));
}

QList<int> entranceDelaysMs(const QList<PositionedActivity>& blocks, double viewTop, double viewHeight)
{
    QList<int> delays;
    delays.reserve(blocks.size());
    int inView = 0;
    for (const PositionedActivity& block : blocks) {
        const bool visible = viewHeight <= 0
            || (block.yPosition < viewTop + viewHeight && block.yPosition + block.height > viewTop);
        delays.append(visible ? std::min(inView++, kStaggeredEntrances - 1) * kEntranceStaggerMs : kEntranceAtOnce);
    }
    return delays;
}

} // namespace DayCanvasGeometry

namespace WeekGridGeometry {

double yPosition(const QDateTime& instant)
{
    return TimelineDays::minutesSinceDayStart(instant) * kPointsPerMinute;
}

double cardHeight(double durationMinutes)
{
    return std::max(durationMinutes * kPointsPerMinute - 2, kMinimumCardHeight);
}

double projectionHeight(const TimelineRecordingProjectionWindow& window)
{
    return cardHeight(DayCanvasGeometry::durationMinutes(window.start, window.end));
}

double dayWidth(double offeredWidth)
{
    return std::max(0.0, offeredWidth - kTimeColumnWidth) / 7;
}

double cardWidth(double dayWidth)
{
    return std::max(0.0, dayWidth - 3 - 5);
}

double cardXPosition(int columnIndex, double dayWidth)
{
    return dayWidth * columnIndex + 3;
}

QList<PositionedActivity> positionedActivities(const QList<TimelineActivity>& activities, const TimelineWeekRange& week)
{
    QHash<QString, QList<TimelineActivity>> byDay;
    for (const TimelineActivity& activity : activities)
        byDay[logicalDayString(activity.startTime)].append(activity);

    QList<PositionedActivity> cards;
    cards.reserve(activities.size());
    for (int column = 0; column < week.days.size(); ++column) {
        const auto found = byDay.constFind(week.days.at(column).dayString);
        if (found == byDay.cend())
            continue;
        for (const TimelineDisplaySegment& segment : TimelineActivityLoader::resolveDisplaySegments(*found)) {
            const double minutes = DayCanvasGeometry::durationMinutes(segment.start, segment.end);
            PositionedActivity card = positioned(segment, yPosition(segment.start) + 1, cardHeight(minutes), minutes);
            card.columnIndex = column;
            cards.append(card);
        }
    }
    return cards;
}

QList<TimelineDisplaySegment> visualBlockingSegments(const QList<TimelineDisplaySegment>& segments)
{
    QList<TimelineDisplaySegment> stretched;
    stretched.reserve(segments.size());
    for (const TimelineDisplaySegment& segment : segments) {
        const double drawn = cardHeight(DayCanvasGeometry::durationMinutes(segment.start, segment.end));
        const QDateTime visualEnd = segment.start.addSecs(qint64(std::ceil(drawn / kPointsPerMinute)) * 60);
        stretched.append(TimelineDisplaySegment(segment.activity, segment.start, std::max(visualEnd, segment.end)));
    }
    return stretched;
}

std::optional<TimelineRecordingProjectionWindow> projection(const QList<TimelineActivity>& activities,
                                                            const TimelineWeekRange& week, const QDateTime& now)
{
    if (!TimelineDays::weekContains(week, now))
        return std::nullopt;
    const QDateTime today = timelineDisplayDate(now, now);
    const QString todayString = DateFormatter::yyyyMMdd().string(today);
    QList<TimelineActivity> todays;
    for (const TimelineActivity& activity : activities) {
        if (logicalDayString(activity.startTime) == todayString)
            todays.append(activity);
    }
    const QList<TimelineDisplaySegment> segments
        = visualBlockingSegments(TimelineActivityLoader::resolveDisplaySegments(todays));
    return TimelineActivityLoader::recordingProjectionWindow(today, segments, now);
}

QString hourLabel(int hour)
{
    return ClockText::time(hour % 24, 0);
}

double effectiveHeight(double height, bool hovered, std::optional<double> measuredExpandedHeight)
{
    if (!hovered)
        return height;
    return std::max(height, measuredExpandedHeight.value_or(height) + 4);
}

int hourIndex(double contentYPosition, double leadingMinutes)
{
    const double value = std::max(contentYPosition - leadingMinutes * kPointsPerMinute, 0.0) / kHourHeight;
    return std::clamp(int(std::round(value)), 0, 23);
}

ShownBand shownBand(double viewTop, double viewHeight)
{
    const double top = (std::floor(viewTop / kHourHeight) - 1) * kHourHeight;
    return {top, top + (std::ceil(std::max(viewHeight, 0.0) / kHourHeight) + 3) * kHourHeight};
}

int targetHourIndex(const QList<PositionedActivity>& cards, const std::optional<TimelineRecordingProjectionWindow>& projection,
                    const TimelineWeekRange& week, const QString& selectedDayString, const QString& todayDayString,
                    const QDateTime& now)
{
    std::optional<int> todayColumn;
    std::optional<int> selectedColumn;
    for (int i = 0; i < week.days.size(); ++i) {
        if (!todayColumn && week.days.at(i).dayString == todayDayString)
            todayColumn = i;
        if (!selectedColumn && week.days.at(i).dayString == selectedDayString)
            selectedColumn = i;
    }
    const std::optional<double> projectionTop
        = projection ? std::optional<double>(yPosition(projection->start)) : std::nullopt;
    auto earliest = [&](std::optional<int> column) {
        std::optional<double> top;
        for (const PositionedActivity& card : cards) {
            if ((!column || card.columnIndex == *column) && (!top || card.yPosition < *top))
                top = card.yPosition;
        }
        if (projectionTop && (!column || column == todayColumn) && (!top || *projectionTop < *top))
            top = projectionTop;
        return top;
    };
    if (selectedColumn) {
        if (const auto top = earliest(selectedColumn))
            return hourIndex(*top, 60);
    }
    if (TimelineDays::weekContains(week, now))
        return hourIndex(yPosition(now), 60);
    if (const auto top = earliest(std::nullopt))
        return hourIndex(*top, 60);
    return 0;
}

} // namespace WeekGridGeometry

namespace WeeklyHoursOverlap {

namespace {
bool measured(const QRectF& weeklyHoursFrame, const QRectF& cardsLayerFrame)
{
    return !weeklyHoursFrame.isEmpty() && !cardsLayerFrame.isEmpty() && weeklyHoursFrame.intersects(cardsLayerFrame);
}
} // namespace

bool dayCanvas(const QRectF& weeklyHoursFrame, const QRectF& cardsLayerFrame, const QList<PositionedActivity>& blocks,
               const std::optional<TimelineRecordingProjectionWindow>& projection, double hourHeight)
{
    if (!measured(weeklyHoursFrame, cardsLayerFrame))
        return false;
    for (const PositionedActivity& block : blocks) {
        const QRectF rect(cardsLayerFrame.x(), cardsLayerFrame.y() + block.yPosition, cardsLayerFrame.width(), block.height);
        if (rect.intersects(weeklyHoursFrame))
            return true;
    }
    if (projection) {
        const QRectF rect(cardsLayerFrame.x(),
                          cardsLayerFrame.y() + DayCanvasGeometry::yPosition(projection->start, hourHeight) + 1,
                          cardsLayerFrame.width(), DayCanvasGeometry::blockHeight(projection->start, projection->end, hourHeight));
        return rect.intersects(weeklyHoursFrame);
    }
    return false;
}

bool weekGrid(const QRectF& weeklyHoursFrame, const QRectF& cardsLayerFrame, const QList<PositionedActivity>& cards,
              const std::optional<TimelineRecordingProjectionWindow>& projection, std::optional<int> todayColumn)
{
    if (!measured(weeklyHoursFrame, cardsLayerFrame))
        return false;
    const double dayWidth = cardsLayerFrame.width() / 7;
    const double cardWidth = WeekGridGeometry::cardWidth(dayWidth);
    for (const PositionedActivity& card : cards) {
        const QRectF rect(cardsLayerFrame.x() + WeekGridGeometry::cardXPosition(card.columnIndex, dayWidth),
                          cardsLayerFrame.y() + card.yPosition, cardWidth, card.height);
        if (rect.intersects(weeklyHoursFrame))
            return true;
    }
    if (!projection || !todayColumn)
        return false;
    const QRectF rect(cardsLayerFrame.x() + WeekGridGeometry::cardXPosition(*todayColumn, dayWidth),
                      cardsLayerFrame.y() + WeekGridGeometry::yPosition(projection->start) + 1, cardWidth,
                      WeekGridGeometry::projectionHeight(*projection));
    return rect.intersects(weeklyHoursFrame);
}

} // namespace WeeklyHoursOverlap

namespace TimelineCardStyle {

QString categoryKey(const QString& name)
{
    return name.trimmed().toLower();
}

TimelineCategory categoryFor(const QString& categoryName, const QList<TimelineCategory>& categories)
{
    const QString key = categoryKey(categoryName);
    for (const TimelineCategory& category : categories) {
        if (categoryKey(category.name) == key)
            return category;
    }
    if (!categories.isEmpty())
        return categories.constFirst();
    return CategoryPersistence::defaultCategories().constFirst();
}

QColor systemBlue()
{
    return QColor(0x00, 0x7A, 0xFF);
}

QColor failureRed()
{
    return QColor::fromRgbF(1.0f, 0.16f, 0.11f);
}

QColor dayAccent(const QString& categoryName, const QList<TimelineCategory>& categories)
{
    if (const auto colour = colorOf(categoryFor(categoryName, categories).colorHex))
        return *colour;
    return colorOf(QStringLiteral("#4F80EB")).value_or(systemBlue());
}

QColor weekAccent(const QString& categoryName, const QList<TimelineCategory>& categories)
{
    return colorOf(categoryFor(categoryName, categories).colorHex).value_or(systemBlue());
}

bool isSystemCategory(const QString& categoryName)
{
    return categoryName.trimmed().compare(QLatin1String("System"), Qt::CaseInsensitive) == 0;
}

QString displayTitle(const QString& title, int failureCount)
{
    if (title != TimelineActivity::failedTitle())
        return title;
    const QString failed = QObject::tr("Processing failed");
    if (failureCount >= 2)
        return failed + QStringLiteral(" \u00B7 ") + QString::number(failureCount) + QStringLiteral(" intervals");
    return failed;
}

double secondaryTextFontSize(double fontSize)
{
    return std::max(fontSize - 3, 8.0);
}

bool dayShowsText(double durationMinutes)
{
    return durationMinutes >= 10; // false for NaN too
}

bool dayIsCompact(double durationMinutes, double compactThreshold)
{
    return durationMinutes < compactThreshold;
}

double dayVerticalPadding(bool failed, bool compact, double compactPadding, double normalPadding)
{
    if (failed)
        return 0;
    return compact ? compactPadding : normalPadding;
}

bool weekIsCompact(double durationMinutes, double height)
{
    return durationMinutes < 24 || height < 40;
}

double weekVerticalPadding(bool compact)
{
    return compact ? 2 : 4;
}

int weekMaxUnhoveredTitleLines(double height, bool compact, bool showsRetryStatus)
{
    const double reserve = showsRetryStatus ? 14 : 0;
    const double lines = (height - 2 * weekVerticalPadding(compact) - reserve) / 12;
    return std::max(1, int(std::trunc(lines)));
}

std::optional<int> titleFontWeight(const QString& rawValue)
{
    if (rawValue == QLatin1String("regular"))
        return 400;
    if (rawValue == QLatin1String("medium"))
        return 500;
    if (rawValue == QLatin1String("semibold"))
        return 600;
    if (rawValue == QLatin1String("bold"))
        return 700;
    return std::nullopt;
}

} // namespace TimelineCardStyle
