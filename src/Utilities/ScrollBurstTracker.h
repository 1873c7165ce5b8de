#pragma once

#include <QObject>
#include <QTimer>

// Turns the steps of a scrolling panel into bursts and reports the start of
// each, with the direction of its first step. Steps of 0.5 points or less are
// dropped, the first second after the panel appears reports nothing (its
// offset is still followed), and a burst ends 0.6 s after its last step.
class ScrollBurstTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString panelName READ panelName WRITE setPanelName NOTIFY panelNameChanged)
public:
    explicit ScrollBurstTracker(QObject* parent = nullptr);

    QString panelName() const { return m_panelName; }
    void setPanelName(const QString& name);

    // The panel entered (or left) a window: forget the offset and wait again.
    Q_INVOKABLE void reset();
    // The panel's content offset, whenever it changes.
    Q_INVOKABLE void offsetChanged(double offset);

    bool isScrolling() const { return m_scrolling; }
    bool isReady() const { return m_isReady; }
    void setTimings(int readyDelayMs, int burstEndMs);

signals:
    // "up" or "down", once per burst.
    void scrollStarted(const QString& direction);
    void panelNameChanged();

private:
    QString m_panelName;
    QTimer m_ready;
    QTimer m_burstEnd;
    bool m_isReady = false;
    bool m_hasOffset = false;
    double m_lastOffset = 0;
    bool m_scrolling = false;
};
