#include "Core/Focus/FlowSessionTimeline.h"

#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"
#include "Utilities/JsonFields.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace {

QString fileDate(const QDateTime& time) { return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")); }

std::optional<QDateTime> readFileDate(const QJsonValue& value)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

struct StoredFile {
    QDateTime sessionStartedAt;
    QDateTime updatedAt;
    QList<FlowSessionTimeline::Entry> entries;
    QList<FlowSessionTimeline::Observation> observations;
    QList<FlowSessionTimeline::Span> breaks;
};

std::optional<StoredFile> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = document.object();
    if (!document.isObject())
        return std::nullopt;
    StoredFile stored;
    const auto started = readFileDate(root.value(QStringLiteral("sessionStartedAt")));
    const auto updated = readFileDate(root.value(QStringLiteral("updatedAt")));
    if (!started || !updated)
        return std::nullopt;
    stored.sessionStartedAt = *started;
    stored.updatedAt = *updated;
    const QJsonValue entries = root.value(QStringLiteral("entries"));
    const QJsonValue observations = root.value(QStringLiteral("observations"));
    const QJsonValue breaks = root.value(QStringLiteral("breaks"));
    if (!entries.isArray() || !observations.isArray() || !breaks.isArray())
        return std::nullopt;
    for (const QJsonValue& value : entries.toArray()) {
        const QJsonObject object = value.toObject();
        FlowSessionTimeline::Entry entry;
        const auto kind = FlowSessionTimeline::kindFromText(object.value(QStringLiteral("kind")).toString());
        const auto start = readFileDate(object.value(QStringLiteral("startedAt")));
        const auto end = readFileDate(object.value(QStringLiteral("endedAt")));
        if (!value.isObject() || !object.value(QStringLiteral("id")).isString()
            || !object.value(QStringLiteral("title")).isString() || !kind || !start || !end
            || !JsonFields::readOptionalText(object, QLatin1String("iconURL"), entry.iconURL))
            return std::nullopt;
        entry.id = object.value(QStringLiteral("id")).toString();
        entry.title = object.value(QStringLiteral("title")).toString();
        entry.kind = *kind;
        entry.startedAt = *start;
        entry.endedAt = *end;
        stored.entries.append(entry);
    }
    for (const QJsonValue& value : observations.toArray()) {
        const QJsonObject object = value.toObject();
        FlowSessionTimeline::Observation observation;
        const auto at = readFileDate(object.value(QStringLiteral("at")));
        if (!value.isObject() || !at || !object.value(QStringLiteral("offTask")).isBool()
            || !JsonFields::readOptionalText(object, QLatin1String("bundleId"), observation.bundleId)
            || !JsonFields::readOptionalText(object, QLatin1String("appName"), observation.appName)
            || !JsonFields::readOptionalText(object, QLatin1String("reason"), observation.reason))
            return std::nullopt;
        observation.at = *at;
        observation.offTask = object.value(QStringLiteral("offTask")).toBool();
        stored.observations.append(observation);
    }
    for (const QJsonValue& value : breaks.toArray()) {
        const QJsonObject object = value.toObject();
        FlowSessionTimeline::Span span;
        const auto start = readFileDate(object.value(QStringLiteral("start")));
        if (!value.isObject() || !start)
            return std::nullopt;
        span.start = *start;
        const QJsonValue end = object.value(QStringLiteral("end"));
        if (!end.isUndefined() && !end.isNull()) {
            const auto endDate = readFileDate(end);
            if (!endDate)
                return std::nullopt;
            span.end = *endDate;
        }
        stored.breaks.append(span);
    }
    return stored;
}

QMutex& iconCacheLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, QString>& iconCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

} // namespace

FlowSessionTimeline::FlowSessionTimeline(QString filePath, const Clock& clock, Environment environment, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)),
      m_writes(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.app.flow-timeline"), QualityOfService::Utility)),
      m_clock(clock), m_environment(std::move(environment)), m_sessionStartedAt(clock.now())
{
}

FlowSessionTimeline::~FlowSessionTimeline() = default;

void FlowSessionTimeline::waitForWrites() const { m_writes->waitUntilIdle(); }

QString FlowSessionTimeline::kindText(Kind kind)
{
    switch (kind) {
    case Kind::focused: return QStringLiteral("focused");
    case Kind::distracted: return QStringLiteral("distracted");
    case Kind::breakTime: return QStringLiteral("break");
    }
    Q_UNREACHABLE();
}

std::optional<FlowSessionTimeline::Kind> FlowSessionTimeline::kindFromText(const QString& text)
{
    for (const Kind kind : {Kind::focused, Kind::distracted, Kind::breakTime})
        if (kindText(kind) == text)
            return kind;
    return std::nullopt;
}

void FlowSessionTimeline::begin(const QDateTime& sessionStartedAt)
{
    // Read after the writes already queued, so the file is read as last saved.
    const QString path = m_filePath;
    if (const auto stored = m_writes->sync([path] { return readFile(path); })) {
        const qint64 apart = std::llabs(stored->sessionStartedAt.msecsTo(sessionStartedAt));
        if (apart < 5000) {
            m_sessionStartedAt = stored->sessionStartedAt;
            m_entries = stored->entries;
            m_observations = stored->observations;
            m_breaks = stored->breaks;
            m_updatedAt = stored->updatedAt;
            m_lastModelUpdateAt = m_entries.isEmpty() ? std::nullopt : std::optional<QDateTime>(stored->updatedAt);
            emit changed();
            return;
        }
    }
    m_sessionStartedAt = sessionStartedAt;
    m_entries.clear();
    m_observations.clear();
    m_breaks.clear();
    m_updatedAt.reset();
    m_lastModelUpdateAt.reset();
    save();
}

void FlowSessionTimeline::beginBreak(const QDateTime& at)
{
    if (!m_breaks.isEmpty() && !m_breaks.last().end)
        return;
    m_breaks.append({at, std::nullopt});
    save();
}

void FlowSessionTimeline::endBreak(const QDateTime& at)
{
    if (m_breaks.isEmpty() || m_breaks.last().end)
        return;
    m_breaks.last().end = at;
    save();
}

void FlowSessionTimeline::finish(const QDateTime& at)
{
    endBreak(at);
    if (m_entries.isEmpty())
        return;
    Entry& last = m_entries.last();
    if (last.endedAt < at && last.endedAt.msecsTo(at) < 900'000) {
        last.endedAt = at;
        save();
    }
}

void FlowSessionTimeline::observe(bool offTask, const FrontApp& front, const std::optional<QString>& reason,
                                  const QDateTime& at)
{
    m_observations.append({at, offTask, front.bundleId, front.name, reason});
    if (m_observations.size() > 2000)
        m_observations.remove(0, m_observations.size() - 2000);
    save();
}

FlowSessionTimeline::FrontApp FlowSessionTimeline::frontmostApp() const
{
    return m_environment.frontmostApp ? m_environment.frontmostApp() : FrontApp{};
}

QVariantList FlowSessionTimeline::bridgePayload() const
{
    const QString form = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'");
    QVariantList list;
    for (const Entry& entry : m_entries) {
        QVariantMap map{{QStringLiteral("id"), entry.id},
                        {QStringLiteral("title"), entry.title},
                        {QStringLiteral("kind"), kindText(entry.kind)},
                        {QStringLiteral("started_at"), entry.startedAt.toUTC().toString(form)},
                        {QStringLiteral("ended_at"), entry.endedAt.toUTC().toString(form)}};
        if (entry.iconURL)
            map.insert(QStringLiteral("icon_url"), *entry.iconURL);
        list.append(map);
    }
    return list;
}

void FlowSessionTimeline::save()
{
    m_updatedAt = m_clock.now();
    QJsonArray entries;
    for (const Entry& entry : m_entries) {
        QJsonObject object{{QStringLiteral("id"), entry.id},
                           {QStringLiteral("title"), entry.title},
                           {QStringLiteral("kind"), kindText(entry.kind)},
                           {QStringLiteral("startedAt"), fileDate(entry.startedAt)},
                           {QStringLiteral("endedAt"), fileDate(entry.endedAt)}};
        if (entry.iconURL)
            object.insert(QStringLiteral("iconURL"), *entry.iconURL);
        entries.append(object);
    }
    QJsonArray observations;
    for (const Observation& observation : m_observations) {
        QJsonObject object{{QStringLiteral("at"), fileDate(observation.at)}, {QStringLiteral("offTask"), observation.offTask}};
        if (observation.bundleId)
            object.insert(QStringLiteral("bundleId"), *observation.bundleId);
        if (observation.appName)
            object.insert(QStringLiteral("appName"), *observation.appName);
        if (observation.reason)
            object.insert(QStringLiteral("reason"), *observation.reason);
        observations.append(object);
    }
    QJsonArray breaks;
    for (const Span& span : m_breaks) {
        QJsonObject object{{QStringLiteral("start"), fileDate(span.start)}};
        if (span.end)
            object.insert(QStringLiteral("end"), fileDate(*span.end));
        breaks.append(object);
    }
    const QJsonObject root{{QStringLiteral("sessionStartedAt"), fileDate(m_sessionStartedAt)},
                           {QStringLiteral("updatedAt"), fileDate(*m_updatedAt)},
                           {QStringLiteral("entries"), entries},
                           {QStringLiteral("observations"), observations},
                           {QStringLiteral("breaks"), breaks}};
    m_writes->async([path = m_filePath, root] {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
            file.commit();
        }
    });
    emit changed();
}

std::optional<QString> FlowSessionTimeline::cachedIcon(const QString& key)
{
    QMutexLocker locker(&iconCacheLock());
    const auto found = iconCache().constFind(key);
    return found == iconCache().constEnd() ? std::nullopt : std::optional<QString>(*found);
}

void FlowSessionTimeline::cacheIcon(const QString& key, const QString& dataURL)
{
    QMutexLocker locker(&iconCacheLock());
    iconCache().insert(key, dataURL);
}

std::optional<QString> FlowSessionTimeline::iconForSpan(const QDateTime& start, const QDateTime& end) const
{
    QHash<QString, int> counts;
    QString best;
    int bestCount = 0;
    for (const Observation& observation : m_observations) {
        if (!observation.bundleId || observation.at < start || observation.at > end)
            continue;
        const int count = ++counts[*observation.bundleId];
        if (count > bestCount) {
            bestCount = count;
            best = *observation.bundleId;
        }
    }
    if (bestCount == 0)
        return std::nullopt;
    if (const auto cached = cachedIcon(best))
        return cached;
    return m_environment.runningAppIcon ? m_environment.runningAppIcon(best) : std::nullopt;
}
