#pragma once

#include <QString>

// `text` without the spaces and tabs at either end; other blanks (line
// breaks, no-break spaces) stay.
QString trimSpacesAndTabs(const QString& text);

// `text` with every white-space character taken out (an API key pasted with
// line breaks or blanks in it).
QString withoutWhitespace(const QString& text);
