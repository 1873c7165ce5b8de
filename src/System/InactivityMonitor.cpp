#include "System/InactivityMonitor.h"

#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QEvent>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

InactivityMonitor& InactivityMonitor::shared()
{
    static InactivityMonitor* monitor = new InactivityMonitor(SettingsStore::standard(), Clock::system());
    return *monitor;
}

InactivityMonitor::InactivityMonitor(SettingsStore& settings, const Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock), m_lastInteractionAt(clock.now())
{
    connect(&m_checkTimer, &QTimer::timeout, this, &InactivityMonitor::checkIdle);
}

InactivityMonitor::~InactivityMonitor()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

double InactivityMonitor::thresholdSeconds() const
{
    if (const double seconds = m_settings.doubleValue(secondsOverrideKey()).value_or(0); seconds > 0)
        return seconds;
    if (const qint64 minutes = m_settings.int64Value(legacyMinutesKey()).value_or(0); minutes > 0)
        return double(minutes) * 60.0;
    return defaultThresholdSeconds;
}

int InactivityMonitor::checkIntervalSeconds(double thresholdSeconds)
{
    return int(std::clamp(thresholdSeconds / 2.0, 5.0, 60.0));
}

void InactivityMonitor::start()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Installing again would only move the filter to the front.
    app->removeEventFilter(this);
    app->installEventFilter(this);
    disconnect(m_stateObserver);
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        m_stateObserver = connect(gui, &QGuiApplication::applicationStateChanged, this,
                                  &InactivityMonitor::applicationStateChanged);
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            startTimer();
    }
}

bool InactivityMonitor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        // Input reaching a window of an inactive application brings it back
        // (the press comes before the activation): what the time away asks
        // for is decided first.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            checkIdle();
        handleInteraction();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event); // handed on unchanged
}

void InactivityMonitor::handleInteraction()
{
    m_lastInteractionAt = m_clock.now();
    m_lastResetAt.reset();
}

void InactivityMonitor::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        // Catches up on the time spent in the background before the periodic check resumes.
        checkIdle();
        startTimer();
    } else {
        stopTimer();
    }
}

void InactivityMonitor::startTimer()
{
    stopTimer();
    m_checkTimer.start(checkIntervalSeconds(thresholdSeconds()) * 1000);
}

void InactivityMonitor::stopTimer()
{
    m_checkTimer.stop();
}

void InactivityMonitor::checkIdle()
{
    if (m_pendingReset)
        return;
    const double threshold = thresholdSeconds();
    const QDateTime now = m_clock.now();
    auto secondsSince = [&](const QDateTime& then) { return double(then.msecsTo(now)) / 1000.0; };
    if (secondsSince(m_lastInteractionAt) < threshold)
        return;
    if (m_lastResetAt && secondsSince(*m_lastResetAt) < threshold)
        return;
    m_lastResetAt = now;
    setPendingReset(true);
}

void InactivityMonitor::markHandledIfPending()
{
    if (m_pendingReset)
        setPendingReset(false);
}

void InactivityMonitor::setPendingReset(bool value)
{
    m_pendingReset = value;
    emit pendingResetChanged();
}
