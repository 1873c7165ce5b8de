#include "App/FocusMode.h"

#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowCreature.h"
#include "Core/Focus/FlowDistractionAgent.h"
#include "Core/Focus/FlowScreen.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Core/Focus/FlowSessionTimeline.h"
#include "Core/Focus/FlowTimers.h"
#include "Platform/AppPaths.h"
#include "Platform/ScreenCapturer.h"
#include "Platform/SettingsStore.h"
#include "Platform/TextRecognizer.h"
#include "System/AnalyticsService.h"
#include "Views/Focus/FlowOverlayController.h"
#include "Views/Focus/FlowOverlayModel.h"

#include <QDir>
#include <QImage>

#include <mutex>

FocusMode::FocusMode(SettingsStore& settings, const Clock& clock, std::function<void()> showFlowTab, QObject* parent)
    : QObject(parent), m_frontCapturer(ScreenCapturer::createDefault()), m_shotCapturer(ScreenCapturer::createDefault())
{
    const auto capture = [](const QString& event, const QVariantMap& properties) {
        AnalyticsService::shared().capture(event, properties);
    };
    m_settings = std::make_unique<FlowAgentSettings>(settings);
    ScreenCapturer* front = m_frontCapturer.get();
    // Checks ask for the application in front one at a time, off the main thread.
    auto frontLock = std::make_shared<std::mutex>();
    m_timeline = std::make_unique<FlowSessionTimeline>(
        QDir(AppPaths::applicationFolder()).filePath(FlowSessionTimeline::fileName()), clock,
        FlowSessionTimeline::Environment{[front, frontLock] {
                                             std::lock_guard lock(*frontLock);
                                             return FlowScreen::frontmostApp(*front);
                                         },
                                         {}});
    m_timers = std::make_unique<QtFlowTimers>();
    ScreenCapturer* shots = m_shotCapturer.get();
    FlowDistractionAgent::sweepStaleWorkDirectories(qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath()));
    m_agent = std::make_unique<FlowDistractionAgent>(FlowDistractionAgent::Dependencies{
        *m_settings, *m_timeline, clock, capture,
        [shots, &settings](const QString& path, int height, double quality) {
            return FlowScreen::captureJPEG(*shots, settings, path, height, quality);
        },
        [](const QString& path) {
            QList<FlowScreenTextBlock> blocks;
            for (const RecognizedTextLine& line : TextRecognizer::recognizeLines(QImage(path)))
                blocks.append({line.text, line.confidence});
            return blocks;
        },
        {}});
    m_mirror = std::make_unique<FlowSessionMirror>(FlowSessionMirror::Dependencies{
        settings, *m_settings, clock, *m_timers, *m_agent, *m_timeline, capture, std::move(showFlowTab)});
    m_agent->setMirror(m_mirror.get());
    m_creature = std::make_unique<FlowCreaturePlayer>(*m_timers);
    m_overlayModel = std::make_unique<FlowOverlayModel>(*m_mirror, clock, *m_creature);
    m_overlay = std::make_unique<FlowOverlayController>(*m_mirror, *m_settings, *m_overlayModel, *m_creature);
}

FocusMode::~FocusMode()
{
    m_overlay.reset();
    m_agent->setMirror(nullptr);
    m_agent->stop();
}

void FocusMode::start()
{
    m_mirror->restore();
    m_overlay->start();
}

void FocusMode::simulateDistraction() { m_mirror->simulateDistraction(); }
