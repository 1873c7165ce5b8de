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

} // namespace FramePattern
