#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

// The goal duration picker: an hours wheel and a minutes wheel over one
// duration in whole minutes, 0 to 720. A wheel moves by dragging (29 points
// a step), by clicking its upper or lower half, or by scrolling: a line
// scroll is one step, precise scrolling one step per 22 points with the rest
// carried from event to event.
namespace GoalDurationPicker {

constexpr int maximumMinutes = 720;

// The two wheels' values of a duration, and the duration after a wheel is
// written (the other part kept, the total within 0...720).
int hours(int minutes);
int minutePart(int minutes);
int withHours(int minutes, int hours);
int withMinutes(int minutes, int minutePart);

// A wheel scroll of Qt's wheel event: the vertical delta (positive raises
// the value) and whether it is precise. Pixel deltas, and angle deltas
// that are not whole 120s (touchpads under X11), are precise; whole 120s
// are line scrolls.
struct Scroll {
    double delta = 0;
    bool isPrecise = false;
};
Scroll scrollFromWheel(QPoint angleDelta, QPoint pixelDelta);

} // namespace GoalDurationPicker

// One wheel: a value within [low, high] moved in `step`s, read and written
// through its owner (which may limit the total). `wheelOffset` is the number
// stack's extra displacement: ±29 when a step starts its motion (the view
// then settles it to 0), the pointer's unabsorbed travel while dragging.
class GoalNumberWheel {
public:
    static constexpr double rowStride = 29;
    static constexpr double preciseStepDistance = 22;

    GoalNumberWheel(int low, int high, int step, std::function<int()> read, std::function<void(int)> write);

    int value() const { return m_read(); }
    int low() const { return m_low; }
    int high() const { return m_high; }
    int step() const { return m_step; }
    std::optional<int> valueAtOffset(int offset) const;
    int clamped(int value) const;
    // Zero-filled to two digits on the five-minute wheel.
    QString formattedValue(int value) const;

    bool reduceMotion = false;
    double wheelOffset() const { return m_wheelOffset; }
    double scrollAccumulator() const { return m_scrollAccumulator; }
    bool isDragging() const { return m_dragStartValue.has_value(); }

    // Moves the value by `delta` within the range; whether it moved.
    bool stepValue(int delta, bool resetsAccumulator = true, bool showsWheelMotion = true);
    void clickUpperHalf() { stepValue(-m_step); }
    void clickLowerHalf() { stepValue(m_step); }
    void applyScroll(double delta, bool isPrecise);
    // The drag's vertical travel, positive downwards (dragging up raises).
    void dragChanged(double translationY);
    void dragEnded(double translationY);
    // The view settled the stack back to rest.
    void settleWheel() { m_wheelOffset = 0; }

private:
    int stepsForDrag(double translationY) const;
    void startWheelMotion(int direction);

    int m_low;
    int m_high;
    int m_step;
    std::function<int()> m_read;
    std::function<void(int)> m_write;
    std::optional<int> m_dragStartValue;
    double m_scrollAccumulator = 0;
    double m_wheelOffset = 0;
};
