#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Minutes since midnight (0 to 1439) of a card clock text: an hour of the
// 12-hour clock (1 to 12, one or two digits), a colon, two-digit minutes, at
// most one blank and the marker AM or PM in any letter case, with white space
// around it ignored ("9:05 AM", "09:05pm"). Anything else gives none.
std::optional<qint64> parseTimeHMMA(const QString& timeString);

// The local clock text of a point in time in the card form "h:mm a" with the
// English markers: "9:05 AM", "12:00 AM".
QString formatClockTime(const QDateTime& time);
