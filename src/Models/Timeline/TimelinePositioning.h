#pragma once

#include "Core/Storage/TimelineCategory.h"
#include "Models/Timeline/TimelineActivityLoader.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// A block placed on the day canvas or in the week grid, with what the card
// draws already worked out (time label, normalised icon hosts), so that the
// views only bind. `columnIndex` is 0 on the day canvas; `timeLabel` is empty
// in the week grid.
struct PositionedActivity {
    QString id;
    TimelineActivity activity;
    int columnIndex = 0;
    double yPosition = 0;
    double height = 0;
    double durationMinutes = 0;
    QString title;
    QString timeLabel;
    QString categoryName;
    std::optional<QString> faviconPrimaryRaw;
    std::optional<QString> faviconSecondaryRaw;
    std::optional<QString> faviconPrimaryHost;
    std::optional<QString> faviconSecondaryHost;
    int failureCount = 0;
    QList<qint64> batchIds;
};

// The day canvas: 24 hour slots of `hourHeight` from 04:00, blocks with a
// 1-point gap above and below and at least 10 points high.
namespace DayCanvasGeometry {

inline constexpr double kDefaultHourHeight = 168;
inline constexpr double kMinimumBlockHeight = 10;
inline constexpr double kTimeColumnWidth = 60;

// Where a clock time lies (its calendar day and seconds play no part).
double yPosition(const QDateTime& instant, double hourHeight);
double blockHeight(const QDateTime& start, const QDateTime& end, double hourHeight);
double durationMinutes(const QDateTime& start, const QDateTime& end);
// "9:05 AM - 9:40 AM" in the user's short time style.
QString formatRange(const QDateTime& start, const QDateTime& end);

QList<PositionedActivity> positionedActivities(const QList<TimelineDisplaySegment>& segments, double hourHeight);

// The label of the slot that starts at hour `hour` (4 to 27) in the short time style.
QString hourLabel(int hour);
// Whether the label of `hour` (4 to 27) is later than the current hour, on today's canvas.
bool hourLabelIsFuture(int hour, const QDateTime& now);
// The slot index to scroll to so that now stands a quarter down the view: two hours above now.
int nowCenteredTargetHourIndex(const QDateTime& now);
// Where a view of `viewportHeight` over the day's canvas scrolls so that now
// shows three quarters of the way down it (the hours before it above), within
// the canvas's `contentHeight`.
double nowScrollY(const QDateTime& now, double hourHeight, double viewportHeight, double contentHeight);

inline constexpr int kEntranceStaggerMs = 30;
inline constexpr int kStaggeredEntrances = 5;
// The delay of a card that takes its place without rising.
inline constexpr int kEntranceAtOnce = -1;
// How long after the release each block (in order) waits to rise: the cards
// in the view `viewTop` … `viewTop + viewHeight` follow the first of them
// 30 ms apart, the fifth and later ones together, so the view fills at once
// however far down the day it is; cards out of the view take their places at
// once (`kEntranceAtOnce`: no one sees them, and a day's hundred cards rising
// out of sight would cost every frame of the entrance). An empty view (not
// laid out yet) counts every card as in it.
QList<int> entranceDelaysMs(const QList<PositionedActivity>& blocks, double viewTop, double viewHeight);

} // namespace DayCanvasGeometry

// The week grid: 1.85 points per minute from 04:00 (111 per hour, 2664 for the
// day), cards at least 16 points high, seven columns behind a 48-point time column.
namespace WeekGridGeometry {

inline constexpr double kPointsPerMinute = 1.85;
inline constexpr double kHourHeight = 111;
inline constexpr double kContentHeight = 2664;
inline constexpr double kMinimumCardHeight = 16;
inline constexpr double kTimeColumnWidth = 48;

double yPosition(const QDateTime& instant);
double cardHeight(double durationMinutes);
double projectionHeight(const TimelineRecordingProjectionWindow& window);
double dayWidth(double offeredWidth);
double cardWidth(double dayWidth);
double cardXPosition(int columnIndex, double dayWidth);

// The week's blocks, ordered by day and then by block order; an activity
// belongs to the column of its start's logical day, and activities starting
// outside the week's days are left out.
QList<PositionedActivity> positionedActivities(const QList<TimelineActivity>& activities, const TimelineWeekRange& week);

// Today's blocks stretched to the span that their drawn cards cover (the
// 16-point minimum included), so the recording window keeps clear of them.
QList<TimelineDisplaySegment> visualBlockingSegments(const QList<TimelineDisplaySegment>& segments);
// Today's window in the loaded week; none when the week does not hold now.
std::optional<TimelineRecordingProjectionWindow> projection(const QList<TimelineActivity>& activities,
                                                            const TimelineWeekRange& week, const QDateTime& now);

// "4:00 AM" … "12:00 PM" … "3:00 AM" for hours 4 to 27.
QString hourLabel(int hour);
// The drawn height of a card: hovered ones grow to their measured content plus 4.
double effectiveHeight(double height, bool hovered, std::optional<double> measuredExpandedHeight);

// The hour row at a content position, `leadingMinutes` above it, within 0…23.
int hourIndex(double contentYPosition, double leadingMinutes);

// The part of the day whose cards are shown while the view shows
// `viewHeight` from `viewTop`: the hours in view and one more above and
// below, on whole hours, so that it moves only when the view crosses an hour.
// A card shows when its top is above the band's bottom and its bottom below
// the band's top.
struct ShownBand {
    double top = 0;
    double bottom = 0;
    bool operator==(const ShownBand&) const = default;
};
ShownBand shownBand(double viewTop, double viewHeight);

// The hour row to scroll to first: the selected day's first content, else
// now on a week that holds today, else the week's first content, else 04:00.
int targetHourIndex(const QList<PositionedActivity>& cards, const std::optional<TimelineRecordingProjectionWindow>& projection,
                    const TimelineWeekRange& week, const QString& selectedDayString, const QString& todayDayString,
                    const QDateTime& now);

} // namespace WeekGridGeometry

// Whether the panel's weekly-hours label covers a drawn block or the
// recording window. Frames in one coordinate space; false while either frame
// is unmeasured (empty).
namespace WeeklyHoursOverlap {

bool dayCanvas(const QRectF& weeklyHoursFrame, const QRectF& cardsLayerFrame, const QList<PositionedActivity>& blocks,
               const std::optional<TimelineRecordingProjectionWindow>& projection, double hourHeight);
// `todayColumn` is the column of today in the shown week, if any.
bool weekGrid(const QRectF& weeklyHoursFrame, const QRectF& cardsLayerFrame, const QList<PositionedActivity>& cards,
              const std::optional<TimelineRecordingProjectionWindow>& projection, std::optional<int> todayColumn);

} // namespace WeeklyHoursOverlap

// The colours and layout rules of the timeline cards.
namespace TimelineCardStyle {

// The filter key of a category name: trimmed, lower case.
QString categoryKey(const QString& name);
// The category a card's name picks: the first of `categories` with the same
// key, else the first of them, else the first default category.
TimelineCategory categoryFor(const QString& categoryName, const QList<TimelineCategory>& categories);
// The day card's accent: the category's colour, else #4F80EB, else system blue.
QColor dayAccent(const QString& categoryName, const QList<TimelineCategory>& categories);
// The week card's accent: the category's colour, else system blue.
QColor weekAccent(const QString& categoryName, const QList<TimelineCategory>& categories);
QColor systemBlue();
// The red of failed cards' borders and of system cards' selection rings.
QColor failureRed();

bool isSystemCategory(const QString& categoryName);
// The title a card shows: a failed card counts its intervals from two on.
QString displayTitle(const QString& title, int failureCount);
double secondaryTextFontSize(double fontSize);

// Day card: no text below 10 minutes; compact (centred, its own padding) below the threshold.
bool dayShowsText(double durationMinutes);
bool dayIsCompact(double durationMinutes, double compactThreshold);
double dayVerticalPadding(bool failed, bool compact, double compactPadding, double normalPadding);

// Week card.
bool weekIsCompact(double durationMinutes, double height);
double weekVerticalPadding(bool compact);
int weekMaxUnhoveredTitleLines(double height, bool compact, bool showsRetryStatus);

// Title weights the panel may set: "regular", "medium", "semibold", "bold"
// (exact text); QML font weights.
std::optional<int> titleFontWeight(const QString& rawValue);

} // namespace TimelineCardStyle
