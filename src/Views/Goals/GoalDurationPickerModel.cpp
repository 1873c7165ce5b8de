#include "Views/Goals/GoalDurationPickerModel.h"

#include <QCoreApplication>

GoalNumberWheelModel::GoalNumberWheelModel(int low, int high, int step, QString label, std::function<int()> read,
                                           std::function<void(int)> write, QObject* parent)
    : QObject(parent), m_wheel(low, high, step, std::move(read), std::move(write)), m_label(std::move(label))
{
}

QStringList GoalNumberWheelModel::rows() const
{
    QStringList rows;
    for (int offset = -2; offset <= 2; ++offset) {
        const std::optional<int> value = m_wheel.valueAtOffset(offset);
        rows.append(value ? m_wheel.formattedValue(*value) : QString());
    }
    return rows;
}

QString GoalNumberWheelModel::tooltip() const
{
    return QCoreApplication::translate("GoalDurationPicker", "Drag or scroll to adjust ") + m_label.toLower();
}

void GoalNumberWheelModel::afterStep()
{
    // The rule leaves the displacement a step starts with; the view takes it
    // from here and springs it back, so the wheel itself is at rest again.
    const double offset = m_wheel.wheelOffset();
    if (offset != 0) {
        m_wheel.settleWheel();
        emit motionStarted(offset);
    }
}

void GoalNumberWheelModel::clickUpperHalf()
{
    m_wheel.clickUpperHalf();
    afterStep();
}

void GoalNumberWheelModel::clickLowerHalf()
{
    m_wheel.clickLowerHalf();
    afterStep();
}

bool GoalNumberWheelModel::pressKey(int key)
{
    constexpr int pageRows = 5;
    int rows = 0;
    switch (key) {
    case Qt::Key_Up: rows = 1; break;
    case Qt::Key_Down: rows = -1; break;
    case Qt::Key_PageUp: rows = pageRows; break;
    case Qt::Key_PageDown: rows = -pageRows; break;
    default: return false;
    }
    m_wheel.stepValue(rows * m_wheel.step());
    afterStep();
    return true;
}

void GoalNumberWheelModel::wheel(QPoint angleDelta, QPoint pixelDelta)
{
    const GoalDurationPicker::Scroll scroll = GoalDurationPicker::scrollFromWheel(angleDelta, pixelDelta);
    m_wheel.applyScroll(scroll.delta, scroll.isPrecise);
    afterStep();
}

void GoalNumberWheelModel::dragChanged(double translationY)
{
    m_wheel.dragChanged(translationY);
    emit wheelOffsetChanged();
}

void GoalNumberWheelModel::dragEnded(double translationY)
{
    m_wheel.dragEnded(translationY);
    emit wheelOffsetChanged();
    emit settleRequested();
}

GoalDurationPickerModel::GoalDurationPickerModel(QObject* parent) : QObject(parent)
{
    using namespace GoalDurationPicker;
    m_hours = std::make_unique<GoalNumberWheelModel>(
        0, 12, 1, QCoreApplication::translate("GoalDurationPicker", "Hours"), [this] { return hours(m_minutes); },
        [this](int value) { write(withHours(m_minutes, value)); });
    m_minutePart = std::make_unique<GoalNumberWheelModel>(
        0, 55, 5, QCoreApplication::translate("GoalDurationPicker", "Mins"), [this] { return minutePart(m_minutes); },
        [this](int value) { write(withMinutes(m_minutes, value)); });
}

void GoalDurationPickerModel::setMinutes(int minutes)
{
    if (minutes == m_minutes)
        return;
    m_minutes = minutes;
    m_hours->notifyValueChanged();
    m_minutePart->notifyValueChanged();
    emit minutesChanged();
}

void GoalDurationPickerModel::write(int minutes)
{
    const bool changed = minutes != m_minutes;
    setMinutes(minutes);
    if (changed)
        emit minutesEdited(minutes);
}

void GoalDurationPickerModel::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    m_hours->setReduceMotion(reduce);
    m_minutePart->setReduceMotion(reduce);
    emit reduceMotionChanged();
}
