#pragma once

#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Core/Focus/FlowSessionTimeline.h"
#include "Core/Focus/FlowTimers.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Timers that fire only when a test moves the manual clock past them.
class ManualFlowTimers final : public FlowTimers {
public:
    explicit ManualFlowTimers(ManualClock& clock) : m_clock(clock) {}

    Handle schedule(double seconds, std::function<void()> action) override
    {
        const Handle handle = ++m_next;
        m_pending.insert(handle, {m_clock.absoluteTime() + seconds, std::move(action)});
        m_delays.append(seconds);
        return handle;
    }
    void cancel(Handle handle) override { m_pending.remove(handle); }

    // Moves the clock forward, firing each timer that comes due, in time order.
    void advance(double seconds)
    {
        const double end = m_clock.absoluteTime() + seconds;
        while (true) {
            Handle due = 0;
            double dueAt = end;
            for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
                if (it->at <= dueAt) {
                    due = it.key();
                    dueAt = it->at;
                }
            if (!due)
                break;
            m_clock.set(std::max(dueAt, m_clock.absoluteTime()));
            const auto action = m_pending.take(due).action;
            action();
        }
        m_clock.set(end);
    }
    int pendingCount() const { return m_pending.size(); }
    QList<double> delays() const { return m_delays; }

private:
    struct Pending {
        double at;
        std::function<void()> action;
    };
    ManualClock& m_clock;
    Handle m_next = 0;
    QMap<Handle, Pending> m_pending;
    QList<double> m_delays;
};

// An agent that records what the mirror asked of it.
class RecordingFlowAgent final : public FlowAgentControl {
public:
    void start(const FlowNativeSnapshot&) override { calls.append(QStringLiteral("start")); }
    void stop() override { calls.append(QStringLiteral("stop")); }
    void pause() override { calls.append(QStringLiteral("pause")); }
    void resume() override { calls.append(QStringLiteral("resume")); }
    void goalsChanged(const FlowNativeSnapshot&) override { calls.append(QStringLiteral("goals")); }
    void noteUserEvent(const QString& text, bool markRefocused) override
    {
        calls.append(QStringLiteral("note"));
        notes.append({text, markRefocused});
    }
    QStringList calls;
    QList<std::pair<QString, bool>> notes;
};

// A page that records the events the mirror sent it.
class RecordingBridge final : public FlowBridgeForwarding {
public:
    void sendEvent(const QString& name, const QVariantMap& payload) override { events.append({name, payload}); }
    QStringList names() const
    {
        QStringList list;
        for (const auto& event : events)
            list.append(event.first);
        return list;
    }
    QList<std::pair<QString, QVariantMap>> events;
};

// A mirror over a manual clock and timers and a recording agent, with its
// settings and timeline in a temporary folder.
struct ManualMirrorStack {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock{1'700'000'000.0};
    ManualFlowTimers timers{clock};
    RecordingFlowAgent agent;
    FlowAgentSettings agentSettings{settings};
    FlowSessionTimeline timeline{dir.filePath(FlowSessionTimeline::fileName()), clock};
    FlowSessionMirror mirror{{settings, agentSettings, clock, timers, agent, timeline, {}, {}}};
};

// What a page was told: each script a bridge asked its web view to run,
// decoded from "window.__ombrixFlow && window.__ombrixFlow.receive(…)".
struct FlowPageMessages {
    QList<QJsonObject> received;

    void record(const QString& script)
    {
        const QString prefix = QStringLiteral("window.__ombrixFlow && window.__ombrixFlow.receive(");
        QVERIFY2(script.startsWith(prefix) && script.endsWith(QLatin1Char(')')), qPrintable(script));
        received.append(QJsonDocument::fromJson(script.mid(prefix.size(), script.size() - prefix.size() - 1).toUtf8()).object());
    }
    // The answer to a request; empty when none came within 5 s.
    QJsonObject answer(const QString& id)
    {
        QJsonObject found;
        QTest::qWaitFor([&] {
            for (const QJsonObject& message : received)
                if (message.value(QStringLiteral("id")).toString() == id)
                    found = message;
            return !found.isEmpty();
        }, 5000);
        return found;
    }
};
