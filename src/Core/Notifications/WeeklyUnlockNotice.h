#pragma once

#include "Core/Weekly/WeeklyUnlockNotifier.h"

#include <QObject>
#include <QTimer>

#include <functional>

class Clock;
class NotificationService;
class SettingsStore;

// "Weekly view is ready" ("weekly.unlock") at the time the Weekly page asks
// for. Desktop notifications cannot be scheduled, so the due time is kept in
// the settings store and posted from a timer of ours, also after a restart;
// when it comes, the notice is posted only if the page is still locked.
// Cancelling drops the kept time; a notice already shown stays. GUI thread only.
class WeeklyUnlockNotice : public QObject, public WeeklyUnlockNotifier {
    Q_OBJECT
public:
    static inline const QString kDueKey = QStringLiteral("weeklyUnlockNotificationDue");
    static inline const QString kIdentifier = QStringLiteral("weekly.unlock");
    static QString title() { return QStringLiteral("Weekly view is ready"); }
    static QString body() { return QStringLiteral("Click to open your weekly review."); }

    struct Dependencies {
        NotificationService* service = nullptr;
        SettingsStore* settings = nullptr;
        const Clock* clock = nullptr;
        // Answers on the GUI thread whether the Weekly page is still locked
        // (it reads the storage off the GUI thread). Unset: locked.
        std::function<void(std::function<void(bool locked)> answer)> checkLocked;
    };

    explicit WeeklyUnlockNotice(Dependencies dependencies, QObject* parent = nullptr);

    // Arms the timer for a due time kept by an earlier run (a past one posts a second from now).
    void start();

    void schedule(const QDateTime& due, std::function<void(Result)> done) override;
    void cancel() override;
    Authorization authorization() const override { return m_authorization; }

    // The due time kept, if any.
    std::optional<QDateTime> dueTime() const;

signals:
    // The notice was posted (true) or the server refused it (false).
    void posted(bool accepted);

private:
    void arm(const QDateTime& due);
    void fire();

    Dependencies m_deps;
    QTimer m_timer;
    Authorization m_authorization = Authorization::notDetermined;
};
