#pragma once

#include "System/AnalyticsService.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QVariantMap>

// An analytics sink that keeps every event it receives, from any thread.
//
//   auto events = std::make_shared<AnalyticsRecorder>();
//   analytics.setSink(events);
//   …
//   QCOMPARE(events->named("recording_paused"), (QList<QVariantMap>{{{"source", "menu_bar"}, …}}));
class AnalyticsRecorder : public AnalyticsSink {
public:
    void capture(const QString& event, const QVariantMap& properties) override
    {
        QMutexLocker lock(&m_mutex);
        m_events.append({event, properties});
    }

    // The properties of each event of that name, in order.
    QList<QVariantMap> named(const QString& name) const
    {
        QMutexLocker lock(&m_mutex);
        QList<QVariantMap> found;
        for (const auto& event : m_events) {
            if (event.first == name)
                found.append(event.second);
        }
        return found;
    }

    QStringList names() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList list;
        for (const auto& event : m_events)
            list.append(event.first);
        return list;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<QPair<QString, QVariantMap>> m_events;
};
