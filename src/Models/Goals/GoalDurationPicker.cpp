#include "Models/Goals/GoalDurationPicker.h"

#include <algorithm>
#include <cmath>

namespace GoalDurationPicker {

int hours(int minutes) { return minutes < 0 ? 0 : minutes / 60; }

int minutePart(int minutes) { return minutes % 60; }

int withHours(int minutes, int hours) { return std::min(maximumMinutes, std::max(0, hours * 60 + minutes % 60)); }

int withMinutes(int minutes, int minutePart)
{
    return std::min(maximumMinutes, std::max(0, (minutes / 60) * 60 + minutePart));
}

Scroll scrollFromWheel(QPoint angleDelta, QPoint pixelDelta)
{
    if (pixelDelta.y() != 0)
        return {double(pixelDelta.y()), true};
    if (angleDelta.y() % 120 != 0)
        return {angleDelta.y() / 8.0, true};
    return {double(angleDelta.y()), false};
}

} // namespace GoalDurationPicker

GoalNumberWheel::GoalNumberWheel(int low, int high, int step, std::function<int()> read, std::function<void(int)> write)
    : m_low(low), m_high(high), m_step(step), m_read(std::move(read)), m_write(std::move(write))
{
}

std::optional<int> GoalNumberWheel::valueAtOffset(int offset) const
{
    const int candidate = value() + offset * m_step;
    if (candidate < m_low || candidate > m_high)
        return std::nullopt;
    return candidate;
}

int GoalNumberWheel::clamped(int value) const { return std::min(std::max(value, m_low), m_high); }

QString GoalNumberWheel::formattedValue(int value) const
{
    return m_step == 5 ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString::number(value);
}

bool GoalNumberWheel::stepValue(int delta, bool resetsAccumulator, bool showsWheelMotion)
{
    const int current = value();
    const int next = clamped(current + delta);
    if (resetsAccumulator)
        m_scrollAccumulator = 0;
    if (next == current) {
        settleWheel();
        return false;
    }
    m_write(next);
    if (showsWheelMotion)
        startWheelMotion(next > current ? 1 : -1);
    return true;
}

void GoalNumberWheel::startWheelMotion(int direction)
{
    m_wheelOffset = reduceMotion ? 0 : (direction > 0 ? rowStride : -rowStride);
}

void GoalNumberWheel::applyScroll(double delta, bool isPrecise)
{
    if (delta == 0)
        return;
    if (!isPrecise) {
        stepValue(delta > 0 ? m_step : -m_step);
        return;
    }
    m_scrollAccumulator += delta;
    while (std::abs(m_scrollAccumulator) >= preciseStepDistance) {
        const bool up = m_scrollAccumulator > 0;
        if (!stepValue(up ? m_step : -m_step, false, true)) {
            m_scrollAccumulator = 0;
            return;
        }
        m_scrollAccumulator += up ? -preciseStepDistance : preciseStepDistance;
    }
}

int GoalNumberWheel::stepsForDrag(double translationY) const
{
    return int(std::round(-translationY / rowStride));
}

void GoalNumberWheel::dragChanged(double translationY)
{
    if (!m_dragStartValue) {
        m_dragStartValue = value();
        m_scrollAccumulator = 0;
    }
    const int target = clamped(*m_dragStartValue + stepsForDrag(translationY) * m_step);
    m_write(target);
    const double offset = translationY + rowStride * ((target - *m_dragStartValue) / m_step);
    const bool pastEnd = (target == m_low && offset > 0) || (target == m_high && offset < 0);
    m_wheelOffset = pastEnd ? offset * 0.35 : offset;
}

void GoalNumberWheel::dragEnded(double translationY)
{
    if (m_dragStartValue)
        m_write(clamped(*m_dragStartValue + stepsForDrag(translationY) * m_step));
    m_dragStartValue.reset();
    m_scrollAccumulator = 0;
    settleWheel();
}
