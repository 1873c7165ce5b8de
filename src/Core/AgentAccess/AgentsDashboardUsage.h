#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// How long the person looks at a working Agents dashboard. A session runs
// only while the tab is shown, the application is active and the page has
// loaded; its end is reported with its length and why it ended. Nothing is
// sent while usage analytics are off. GUI thread only.
class AgentsDashboardUsage {
public:
    using Now = std::function<double()>;   // seconds on a monotonic clock
    using Enabled = std::function<bool()>; // usage analytics may be sent now
    using Capture = std::function<void(const QString& event, const QVariantMap& properties)>;

    enum class EndReason { TabClosed, Background, Unavailable, AppExit };
    static QString reasonText(EndReason reason);

    AgentsDashboardUsage(Now now, Enabled enabled, Capture capture);

    void appear(bool foreground);
    void disappear();
    void setForeground(bool foreground);
    void setReady(bool ready);
    void consentChanged();
    void terminate();

    bool isRunning() const { return m_startedAt.has_value(); }

    // Seconds rounded to one decimal, halves away from zero, never negative.
    static double roundedDuration(double seconds);

private:
    void beginIfNeeded();
    void end(EndReason reason);

    Now m_now;
    Enabled m_enabled;
    Capture m_capture;
    bool m_selected = false;
    bool m_foreground = false;
    bool m_ready = false;
    std::optional<double> m_startedAt;
};
