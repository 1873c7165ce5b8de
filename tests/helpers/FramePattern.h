#pragma once

#include <QColor>
#include <QImage>

// Test frames that say which frame they are: frame k is filled with a colour
// of its own and carries a bright bar whose position depends on k, so a
// decoded frame can be matched to its index despite lossy compression.
namespace FramePattern {

QColor colour(int k);
QImage image(int k, int width, int height);
// The frame index whose pattern `decoded` shows best among 0..candidates-1,
// or -1 when none is close.
int identify(const QImage& decoded, int candidates);

// A screen of work: still lines of "text" on the left two thirds and, on the
// right third, a terminal full of text that frame k shows scrolled by k rows
// (each frame codes to about a third of a key frame).
QImage scrollingPage(int k, int width, int height);
// The k among 0..candidates-1 whose page `decoded` shows (nearest over every
// pixel of the terminal), or -1 when none is close.
int identifyScrolling(const QImage& decoded, int candidates);

// Busy work: three terminals side by side under their title bars, their
// text scrolled so far between frames that every line is new (most of the
// screen changes at every frame; the title bars and the blank ends of the
// lines stay).
QImage busyPage(int k, int width, int height);
// The k among 0..candidates-1 whose page `decoded` shows, or -1.
int identifyBusy(const QImage& decoded, int candidates);

} // namespace FramePattern
