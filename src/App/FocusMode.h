#pragma once

#include <QObject>

#include <functional>
#include <memory>

class Clock;
class FlowAgentSettings;
class FlowCreaturePlayer;
class FlowDistractionAgent;
class FlowOverlayController;
class FlowOverlayModel;
class FlowSessionMirror;
class FlowSessionTimeline;
class QtFlowTimers;
class ScreenCapturer;
class SettingsStore;

// Focus mode as the application runs it: the settings, the session timeline in
// the application folder, the distraction agent over the real codex and
// screen, the session mirror and the floating overlay. start() restores a
// stored session (restarting its agent) and follows the overlay.
class FocusMode : public QObject {
    Q_OBJECT
public:
    FocusMode(SettingsStore& settings, const Clock& clock, std::function<void()> showFlowTab, QObject* parent = nullptr);
    ~FocusMode() override;

    void start();
    // The menu's "Flow: Simulate Distraction".
    void simulateDistraction();
    FlowSessionMirror& mirror() { return *m_mirror; }
    FlowSessionTimeline& timeline() { return *m_timeline; }

private:
    std::unique_ptr<ScreenCapturer> m_frontCapturer;
    std::unique_ptr<ScreenCapturer> m_shotCapturer;
    std::unique_ptr<FlowAgentSettings> m_settings;
    std::unique_ptr<FlowSessionTimeline> m_timeline;
    std::unique_ptr<QtFlowTimers> m_timers;
    std::unique_ptr<FlowDistractionAgent> m_agent;
    std::unique_ptr<FlowSessionMirror> m_mirror;
    std::unique_ptr<FlowCreaturePlayer> m_creature;
    std::unique_ptr<FlowOverlayModel> m_overlayModel;
    std::unique_ptr<FlowOverlayController> m_overlay;
};
