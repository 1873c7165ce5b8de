#pragma once

#include <QFont>
#include <QList>
#include <QString>

// Where each line of `text` starts when a wrapping view of `width` lays it
// out in `font`: line breaks in the text count, long words break anywhere.
QList<int> wrappedLineStarts(const QString& text, const QFont& font, qreal width);

// `text` as such a view shows it in at most `maxLines` lines: unchanged when
// it fits, else its first lines with the last of them ending in "…".
QString elidedToLines(const QString& text, const QFont& font, qreal width, int maxLines);
