#pragma once

#include "Platform/ScreenCapturer.h"
#include "Platform/SerialQueue.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class Clock;

// Tells the recorder which display the user works on: the display under the
// pointer, sampled on a background queue, accepted once two samples at least
// the debounce time apart agree, and published on the main thread.
class ActiveDisplayTracker : public QObject {
    Q_OBJECT
public:
    // Where samples come from; the recorder passes its screen capturer.
    struct Source {
        std::function<std::optional<QPoint>()> pointerPosition;
        std::function<QList<CaptureDisplay>()> displays;
    };

    // The recorder uses pollHz 0.1, debounceMs 400 and hysteresisInset 10.
    ActiveDisplayTracker(Source source, double pollHz, double debounceMs, double hysteresisInset,
                         const Clock& clock, QObject* parent = nullptr);
    ~ActiveDisplayTracker() override;

    // Read on the main thread; none until a display has been accepted.
    std::optional<quint32> activeDisplayID() const { return m_activeDisplayID; }

    double pollHz() const { return m_pollHz; }
    double debounceSeconds() const { return m_debounceSeconds; }

    // After a change of the screen arrangement: forget the candidate and sample
    // again at once. Call on the main thread.
    void handleDisplayChange();

    // Runs one sample on the state queue and waits for it (what a timer
    // firing does); used by tests.
    void sampleNow();

signals:
    void activeDisplayIDChanged(quint32 displayID);

private:
    void start();
    void pollDisplayOnBackground();
    void publish(quint32 displayID);

    Source m_source;
    const Clock& m_clock;
    double m_pollHz;
    double m_debounceSeconds;
    double m_hysteresisInset;
    std::optional<quint32> m_activeDisplayID;

    // Touched only on the state queue.
    std::optional<quint32> m_candidateID;
    std::optional<double> m_candidateSince;

    std::unique_ptr<SerialQueue> m_stateQueue;
    std::unique_ptr<RepeatingTimer> m_timer;
};
