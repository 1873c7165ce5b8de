#pragma once

#include <QDateTime>

#include <functional>

// The notice that the Weekly view is ready ("weekly.unlock"), as the Weekly
// page needs it: asked for at a due time, withdrawn once the page unlocks.
// The notification service provides the real one; tests hand in their own.
class WeeklyUnlockNotifier {
public:
    enum class Result { scheduled, denied, failed };
    // Whether the desktop takes notices: unknown until asked, denied when no
    // notification server answers.
    enum class Authorization { notDetermined, authorized, denied };

    virtual ~WeeklyUnlockNotifier() = default;

    // Keeps the notice for `due` (at least a second ahead) and calls `done`
    // once on the GUI thread with the outcome.
    virtual void schedule(const QDateTime& due, std::function<void(Result)> done) = 0;
    // Drops a kept notice; nothing happens when none is kept.
    virtual void cancel() = 0;
    virtual Authorization authorization() const = 0;
};
