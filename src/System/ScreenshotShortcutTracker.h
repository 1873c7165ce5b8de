#pragma once

#include <QObject>
#include <QString>

#include <optional>

class AnalyticsService;

// Counts, for usage analytics, the screenshot shortcuts of Linux desktops
// pressed while Ombrix is in front ("screenshot_taken"). It only looks at key
// presses addressed to the application and hands them on unchanged; it never
// takes or reads a screenshot. Desktops that grab these keys globally send
// the application none, and nothing is counted there. Main thread only.
class ScreenshotShortcutTracker : public QObject {
    Q_OBJECT
public:
    struct Match {
        QString shortcut;
        bool copiesToClipboard = false;
        bool operator==(const Match&) const = default;
    };

    static ScreenshotShortcutTracker& shared();
    explicit ScreenshotShortcutTracker(AnalyticsService& analytics, QObject* parent = nullptr);
    ~ScreenshotShortcutTracker() override;

    // Starts or stops watching; both may be called again safely.
    void start();
    void stop();
    bool isStarted() const { return m_started; }

    // The shortcut a key with exactly these modifiers is, if any: Print alone
    // or with Shift, Ctrl (to the clipboard), Ctrl+Shift, Alt or Super, and
    // Super+Shift+Print and Super+Shift+S (region to the clipboard).
    static std::optional<Match> match(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AnalyticsService& m_analytics;
    bool m_started = false;
};
