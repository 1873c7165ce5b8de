#pragma once

#include <QString>

// The characters a user sees (grapheme clusters), not UTF-16 units: an emoji
// or a letter with a combining accent counts once.
qsizetype graphemeCount(const QString& text);

// The first `limit` grapheme clusters of `text` (all of it when shorter).
QString graphemePrefix(const QString& text, qsizetype limit);

// Whether `text` holds more than `limit` characters as a person counts them,
// or is made of so many code units that it would take a view as long to lay
// out (more than eight per character allowed).
bool exceedsCharacterLimit(const QString& text, qsizetype limit);
