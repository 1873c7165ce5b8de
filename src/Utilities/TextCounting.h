#pragma once

#include <QString>
#include <QStringView>

// The characters a user sees (grapheme clusters), not UTF-16 units: an emoji
// or a letter with a combining accent counts once.
qsizetype graphemeCount(const QString& text);

// The first `limit` grapheme clusters of `text` (all of it when shorter).
QString graphemePrefix(const QString& text, qsizetype limit);

// Whether `text` holds more than `limit` characters as a person counts them,
// or is made of so many code units that it would take a view as long to lay
// out (more than eight per character allowed).
bool exceedsCharacterLimit(const QString& text, qsizetype limit);

// The longest start of `text` made of at most `limit` whole grapheme
// clusters: its length in UTF-16 units and its number of clusters. Only the
// first 16 units per cluster are looked at, so the cost follows `limit`,
// not the length of the text; a cluster of absurd length (hundreds of
// combining marks) ends the span before it.
struct GraphemeSpan {
    qsizetype length = 0;
    qsizetype clusters = 0;
};
GraphemeSpan graphemeSpan(QStringView text, qsizetype limit);

// The number of Unicode code points (a surrogate pair counts once): a cheap
// count of characters where clusters would cost too much.
qsizetype codePointCount(QStringView text);
