#pragma once

#include <QString>

// A name as it is stored (a category's, say): `text` without, at either end,
// any Unicode white space (line breaks, no-break spaces, line and paragraph
// separators included) or zero-width character (U+200B–U+200D, U+2060,
// U+FEFF, U+180E). One rule for every place that takes a name, so that a name
// accepted is never one that shows as nothing.
QString trimmedName(const QString& text);
