#pragma once

#include "Core/AI/LLMLogger.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "helpers/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A settings file of its own in a temporary folder.
struct TempSettings {
    QTemporaryDir dir;
    SettingsStore store{QDir(dir.path()).filePath(QStringLiteral("settings.json"))};
};

// Makes a real settings store silently drop writes of the given keys: every
// change of such a key is put back to what it was before.
class SettingsWriteRefuser : public QObject {
public:
    SettingsWriteRefuser(SettingsStore& store, QSet<QString> keys) : m_store(store), m_keys(std::move(keys))
    {
        m_snapshot = store.snapshot();
        connect(&store, &SettingsStore::changed, this, [this](const QString& key) {
            if (m_restoring || !m_keys.contains(key))
                return;
            m_restoring = true;
            const QJsonValue before = m_snapshot.value(key);
            if (before.isUndefined())
                m_store.remove(key);
            else
                m_store.setValue(key, before);
            m_restoring = false;
        });
    }

private:
    SettingsStore& m_store;
    QSet<QString> m_keys;
    QJsonObject m_snapshot;
    bool m_restoring = false;
};

// Analytics events as the analytics service passed them on.
class RecordingAnalyticsSink : public AnalyticsClient {
public:
    struct Event {
        QString name;
        QVariantMap properties;
    };
    void capture(const QString& event, const QVariantMap& properties) override
    {
        QMutexLocker locker(&m_mutex);
        m_events.append({event, properties});
    }
    QList<Event> events() const
    {
        QMutexLocker locker(&m_mutex);
        return m_events;
    }
    QStringList names() const
    {
        QStringList names;
        for (const Event& event : events())
            names.append(event.name);
        return names;
    }

private:
    mutable QMutex m_mutex;
    QList<Event> m_events;
};

// An analytics service over its own settings with a recording sink.
struct RecordedAnalytics {
    TempSettings settings;
    AnalyticsService service{settings.store};
    std::shared_ptr<RecordingAnalyticsSink> sink = std::make_shared<RecordingAnalyticsSink>();
    RecordedAnalytics() { service.setClient(sink); }
};

// A model-call logger that keeps its rows in memory, with recorded
// analytics.
struct RecordedCallLog {
    RecordedAnalytics analytics;
    std::shared_ptr<QList<LLMCallDBRecord>> rows = std::make_shared<QList<LLMCallDBRecord>>();
    std::shared_ptr<QMutex> rowsMutex = std::make_shared<QMutex>();
    LLMLogger logger{LLMLoggerEnvironment{[rows = rows, mutex = rowsMutex](const LLMCallDBRecord& record) {
                                              QMutexLocker locker(mutex.get());
                                              rows->append(record);
                                          },
                                          &analytics.service, {}, {}}};

    QList<LLMCallDBRecord> callRows() const
    {
        QMutexLocker locker(rowsMutex.get());
        return *rows;
    }

    QList<RecordingAnalyticsSink::Event> events(const QString& name) const
    {
        QList<RecordingAnalyticsSink::Event> found;
        for (const auto& event : analytics.sink->events()) {
            if (event.name == name)
                found.append(event);
        }
        return found;
    }
};

inline QByteArray readFixture(const QString& name)
{
    QFile file(TestPaths::source("/fixtures/ai/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}
