#pragma once

#include <QString>
#include <QStringView>

// `text` without the spaces and tabs at either end; other blanks (line
// breaks, no-break spaces) stay.
QString trimSpacesAndTabs(const QString& text);

// `text` with every white-space character taken out (an API key pasted with
// line breaks or blanks in it).
QString withoutWhitespace(const QString& text);

// How much of a stored text the window lays out, in grapheme clusters. A
// model or an outside agent may have written a title of megabytes; laying
// out a long unbroken word costs far more than linearly, so what a view
// shows is cut well before that matters.
namespace DisplayTextLimit {
// Titles, names, labels: one or a few lines.
inline constexpr qsizetype title = 300;
// Summaries and other bodies of text.
inline constexpr qsizetype body = 4000;
} // namespace DisplayTextLimit

// `text` as a view shows it: at most `limit` grapheme clusters; a longer text
// keeps its first `limit` - 1 and ends in "…". Only the start of the text is
// looked at (see graphemeSpan), so a text of megabytes costs as little as a
// short one; a cluster of absurd length may be cut inside.
QString elidedForDisplay(const QString& text, qsizetype limit);
QString elidedForDisplay(QStringView text, qsizetype limit);

inline QString elidedTitle(const QString& text) { return elidedForDisplay(text, DisplayTextLimit::title); }
inline QString elidedBody(const QString& text) { return elidedForDisplay(text, DisplayTextLimit::body); }
