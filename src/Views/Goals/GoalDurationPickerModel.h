#pragma once

#include "Models/Goals/GoalDurationPicker.h"

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <memory>
#include <QtQml/qqmlregistration.h>

// One wheel of the duration picker as its view sees it: the five rows around
// the selected number, and the wheel's motion. After a step the view is told
// where the number stack starts (`motionStarted`) and springs it back to
// rest; while dragging it follows `wheelOffset`.
class GoalNumberWheelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A duration picker makes its wheels.")
    // The rows for the offsets −2 … +2; empty where the range ends.
    Q_PROPERTY(QStringList rows READ rows NOTIFY valueChanged)
    // The number shown in the middle, and the range it moves in.
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
    Q_PROPERTY(int low READ low CONSTANT)
    Q_PROPERTY(int high READ high CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString tooltip READ tooltip CONSTANT)
    Q_PROPERTY(int step READ step CONSTANT)
    Q_PROPERTY(double wheelOffset READ wheelOffset NOTIFY wheelOffsetChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY wheelOffsetChanged)

public:
    GoalNumberWheelModel(int low, int high, int step, QString label, std::function<int()> read,
                         std::function<void(int)> write, QObject* parent = nullptr);

    QStringList rows() const;
    QString label() const { return m_label; }
    QString tooltip() const;
    int step() const { return m_wheel.step(); }
    double wheelOffset() const { return m_wheel.wheelOffset(); }
    bool dragging() const { return m_wheel.isDragging(); }
    int value() const { return m_wheel.value(); }
    int low() const { return m_wheel.low(); }
    int high() const { return m_wheel.high(); }
    double scrollAccumulator() const { return m_wheel.scrollAccumulator(); }
    void setReduceMotion(bool reduce) { m_wheel.reduceMotion = reduce; }

    Q_INVOKABLE void clickUpperHalf();
    Q_INVOKABLE void clickLowerHalf();
    // A wheel event's deltas as Qt gives them.
    Q_INVOKABLE void wheel(QPoint angleDelta, QPoint pixelDelta);
    // A key pressed on the focused wheel (a Qt::Key): Up raises the value a
    // step and Down lowers it, Page Up and Page Down by the five rows the
    // wheel shows. Whether the wheel takes the key.
    Q_INVOKABLE bool pressKey(int key);
    // The drag's vertical travel, positive downwards.
    Q_INVOKABLE void dragChanged(double translationY);
    Q_INVOKABLE void dragEnded(double translationY);

    void notifyValueChanged() { emit valueChanged(); }

signals:
    void valueChanged();
    void wheelOffsetChanged();
    // A step moved the value: the stack starts `offset` away and settles.
    void motionStarted(double offset);
    // A drag ended: the stack settles from where it is.
    void settleRequested();

private:
    void afterStep();

    GoalNumberWheel m_wheel;
    QString m_label;
};

// The picker behind the duration view: one duration in whole minutes
// (0 … 720), an hours wheel and a five-minute wheel. The view sets `minutes`
// from its owner; the wheels' writes come back as `minutesEdited`.
class GoalDurationPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int minutes READ minutes WRITE setMinutes NOTIFY minutesChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(GoalNumberWheelModel* hoursWheel READ hoursWheel CONSTANT)
    Q_PROPERTY(GoalNumberWheelModel* minutesWheel READ minutesWheel CONSTANT)

public:
    explicit GoalDurationPickerModel(QObject* parent = nullptr);

    int minutes() const { return m_minutes; }
    void setMinutes(int minutes);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    GoalNumberWheelModel* hoursWheel() const { return m_hours.get(); }
    GoalNumberWheelModel* minutesWheel() const { return m_minutePart.get(); }

signals:
    void minutesChanged();
    void minutesEdited(int minutes);
    void reduceMotionChanged();

private:
    void write(int minutes);

    int m_minutes = 0;
    bool m_reduceMotion = false;
    std::unique_ptr<GoalNumberWheelModel> m_hours;
    std::unique_ptr<GoalNumberWheelModel> m_minutePart;
};
