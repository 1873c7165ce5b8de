#pragma once

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

// The layout and text rules shared by the slideshow's and the video's
// scrubbers and players.
namespace PlaybackRules {

constexpr double filmstripHeight = 64;
constexpr double aspect = 16.0 / 9.0;
constexpr double sideGutter = 30;
constexpr double chipRowHeight = 28;

// Inner width of a scrubber `width` wide, never below 1.
double innerWidth(double width);
// Tiles that cover the inner width.
int tileCount(double width);
// The play head's place on the inner width, snapped to the pixel grid.
double playheadX(double time, double duration, double innerWidth, double scale);
// The time a press at `x` (scrubber coordinates) seeks to.
double seekTime(double x, double width, double duration, double minimumDuration);
// The chip's text: the card's clock time at that point when both ends are
// known, else "m:ss" of the time.
QString timeLabel(double time, double duration, const std::optional<QDateTime>& start,
                  const std::optional<QDateTime>& end);
// "9:05 AM" in the user's locale.
QString shortTime(const QDateTime& instant);

// A path or "file://" text as a URL; invalid when it does not parse.
QUrl videoFileUrl(const QString& stored);
// The video box fitted into an area, keeping the aspect (at least 0.1).
QSizeF fittedVideoSize(QSizeF area, double videoAspect);
// Speeds of the video player and the multiplier its badge shows (20x per 1).
double nextVideoSpeed(double current);
QString videoSpeedBadge(double speed);

} // namespace PlaybackRules
