#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

// The process-wide pause state of recording: paused until a moment, or paused
// without an end. Main thread only.
class PauseManager : public QObject {
    Q_OBJECT
public:
    static PauseManager& shared();
    explicit PauseManager(QObject* parent = nullptr);

    std::optional<QDateTime> pauseEndTime() const { return m_pauseEndTime; }
    bool isPausedIndefinitely() const { return m_isPausedIndefinitely; }

    // A pause that ends at `endTime`.
    void pauseUntil(const QDateTime& endTime);
    // A pause without an end.
    void pauseIndefinitely();
    // No pause any more: clears the end time and the indefinite flag.
    void clearPauseState();

signals:
    void changed();

private:
    void setState(std::optional<QDateTime> endTime, bool indefinitely);

    std::optional<QDateTime> m_pauseEndTime;
    bool m_isPausedIndefinitely = false;
};
