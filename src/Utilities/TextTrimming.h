#pragma once

#include <QString>

// `text` without the spaces and tabs at either end; other blanks (line
// breaks, no-break spaces) stay.
QString trimSpacesAndTabs(const QString& text);
