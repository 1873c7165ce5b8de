#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include "Utilities/LocalizedDates.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <functional>

namespace WeeklyDashboardBuilder {

namespace {

// Groups in the order of their first member.
template <typename Key>
QList<QList<WeeklyCardFact>> groupedBy(const QList<WeeklyCardFact>& facts, const std::function<Key(const WeeklyCardFact&)>& key)
{
    QList<QList<WeeklyCardFact>> groups;
    QHash<Key, qsizetype> indexByKey;
    for (const WeeklyCardFact& fact : facts) {
        const Key k = key(fact);
        const auto found = indexByKey.constFind(k);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(k, groups.size());
            groups.append({fact});
        } else {
            groups[*found].append(fact);
        }
    }
    return groups;
}

const WeeklyCardFact& faviconSource(const QList<WeeklyCardFact>& group)
{
    for (const WeeklyCardFact& fact : group) {
        if (fact.hasFaviconLookupSource())
            return fact;
    }
    return group.first();
}

struct Bucket {
    QString key;
    QString name;
    QString colorHex;
    qint64 minutes = 0;
};

struct VisibleBuckets {
    QList<Bucket> buckets;
    QSet<QString> visibleKeys;
    QString bucketKey(const QString& key) const { return visibleKeys.contains(key) ? key : QStringLiteral("other"); }
};

VisibleBuckets visibleBuckets(const QList<WeeklyCardFact>& facts,
                              const std::function<Bucket(const WeeklyCardFact&)>& bucketOf, qsizetype maxVisible)
{
    QList<Bucket> buckets;
    QHash<QString, qsizetype> indexByKey;
    for (const WeeklyCardFact& fact : facts) {
        const Bucket bucket = bucketOf(fact);
        const auto found = indexByKey.constFind(bucket.key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(bucket.key, buckets.size());
            buckets.append({bucket.key, bucket.name, bucket.colorHex, fact.durationMinutes});
        } else {
            buckets[*found].minutes += fact.durationMinutes;
        }
    }
    std::stable_sort(buckets.begin(), buckets.end(), [](const Bucket& lhs, const Bucket& rhs) {
        if (lhs.minutes != rhs.minutes)
            return lhs.minutes > rhs.minutes;
        return WeeklyText::nameBefore(lhs.name, rhs.name, lhs.key, rhs.key);
    });
    VisibleBuckets result;
    if (buckets.size() <= maxVisible) {
        result.buckets = buckets;
    } else {
        QList<Bucket> head = buckets.mid(0, maxVisible - 1);
        qint64 overflow = 0;
        for (qsizetype i = maxVisible - 1; i < buckets.size(); ++i)
            overflow += buckets.at(i).minutes;
        const auto other = std::find_if(head.begin(), head.end(),
                                        [](const Bucket& b) { return b.key == QLatin1String("other"); });
        if (other != head.end()) {
            overflow += other->minutes;
            head.erase(other);
        }
        head.append({QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("BFB6AE"), overflow});
        result.buckets = head;
    }
    for (const Bucket& bucket : result.buckets)
        result.visibleKeys.insert(bucket.key);
    return result;
}

} // namespace

std::optional<WeeklyTreemapChange> treemapChange(qint64 currentMinutes, qint64 previousMinutes)
{
    if (previousMinutes < 1)
        return std::nullopt;
    const qint64 difference = currentMinutes - previousMinutes;
    if (difference >= 1)
        return WeeklyTreemapChange::positive(difference);
    if (difference == 0)
        return WeeklyTreemapChange::neutral(0);
    return WeeklyTreemapChange::negative(-difference);
}

WeeklyTreemapSnapshot buildTreemap(const QList<WeeklyCardFact>& facts, const QList<WeeklyCardFact>& previousFacts)
{
    QHash<QString, qint64> previousIndex;
    for (const WeeklyCardFact& fact : countedFacts(previousFacts))
        previousIndex[fact.categoryKey + u'|' + fact.appKey] += fact.durationMinutes;

    const std::function<QString(const WeeklyCardFact&)> byCategory = [](const WeeklyCardFact& f) { return f.categoryKey; };
    const std::function<QString(const WeeklyCardFact&)> byApp = [](const WeeklyCardFact& f) { return f.appKey; };

    WeeklyTreemapSnapshot snapshot;
    for (const QList<WeeklyCardFact>& group : groupedBy(countedFacts(facts), byCategory)) {
        const WeeklyCardFact& first = group.first();
        QList<WeeklyTreemapApp> apps;
        for (const QList<WeeklyCardFact>& appGroup : groupedBy(group, byApp)) {
            qint64 minutes = 0;
            for (const WeeklyCardFact& fact : appGroup)
                minutes += fact.durationMinutes;
            const WeeklyCardFact& source = faviconSource(appGroup);
            WeeklyTreemapApp app;
            app.id = first.categoryKey + u'-' + appGroup.first().appKey;
            app.name = appGroup.first().appName;
            app.duration = double(minutes * 60);
            app.change = treemapChange(minutes, previousIndex.value(first.categoryKey + u'|' + appGroup.first().appKey));
            app.faviconPrimaryRaw = source.faviconPrimaryRaw;
            app.faviconSecondaryRaw = source.faviconSecondaryRaw;
            app.faviconPrimaryHost = source.faviconPrimaryHost;
            app.faviconSecondaryHost = source.faviconSecondaryHost;
            apps.append(app);
        }
        std::stable_sort(apps.begin(), apps.end(), WeeklyTreemapApp::displayOrder);
        if (apps.isEmpty())
            continue;
        if (apps.size() > 8)
            apps.resize(8);
        snapshot.categories.append({first.categoryKey, first.categoryName,
                                    WeeklyTreemapPalette::category(first.categoryColorHex), apps});
    }
    std::stable_sort(snapshot.categories.begin(), snapshot.categories.end(), WeeklyTreemapCategory::displayOrder);
    snapshot.title = QCoreApplication::translate("WeeklyDashboard", "Most used per category");
    if (snapshot.categories.size() > 5)
        snapshot.categories.resize(5);
    return snapshot;
}

QString sankeySourceName(const WeeklyDateRange& weekRange)
{
    static const SkeletonDateFormatter formatter(QStringLiteral("MMMd"));
    const QDate first = weekRange.weekStart.toLocalTime().date();
    const QString start = formatter.format(QDateTime(first, QTime(12, 0)));
    const QString end = formatter.format(QDateTime(first.addDays(6), QTime(12, 0)));
    return QCoreApplication::translate("WeeklyDashboard", "%1-%2").arg(start, end);
}

WeeklySankeySnapshot buildSankey(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange)
{
    const QList<WeeklyCardFact> counted = countedFacts(facts);
    if (counted.isEmpty())
        return WeeklySankeySnapshot::empty(sankeySourceName(weekRange));

    const VisibleBuckets categories = visibleBuckets(
        counted, [](const WeeklyCardFact& f) { return Bucket{f.categoryKey, f.categoryName, f.categoryColorHex, 0}; }, 6);
    const VisibleBuckets apps = visibleBuckets(
        counted, [](const WeeklyCardFact& f) { return Bucket{f.appKey, f.appName, f.appColorHex, 0}; }, 10);

    const std::function<QString(const WeeklyCardFact&)> byApp = [](const WeeklyCardFact& f) { return f.appKey; };
    QHash<QString, WeeklyCardFact> faviconSources;
    for (const QList<WeeklyCardFact>& group : groupedBy(counted, byApp))
        faviconSources.insert(group.first().appKey, faviconSource(group));

    QStringList linkOrder;
    QHash<QString, qint64> linkMinutes;
    for (const WeeklyCardFact& fact : counted) {
        const QString key = categories.bucketKey(fact.categoryKey) + u'|' + apps.bucketKey(fact.appKey);
        if (!linkMinutes.contains(key))
            linkOrder.append(key);
        linkMinutes[key] += fact.durationMinutes;
    }
    WeeklySankeySnapshot snapshot;
    for (const QString& key : linkOrder) {
        const QStringList pieces = key.split(QLatin1Char('|'));
        const qint64 minutes = linkMinutes.value(key);
        if (pieces.size() != 2 || minutes <= 0)
            continue;
        snapshot.links.append({pieces.at(0) + u'-' + pieces.at(1), pieces.at(0), pieces.at(1), minutes});
    }
    // By source in plain text order, then more minutes first; equal pairs by target.
    std::stable_sort(snapshot.links.begin(), snapshot.links.end(),
                     [](const WeeklySankeySnapshotLink& lhs, const WeeklySankeySnapshotLink& rhs) {
                         const QString lhsFrom = lhs.from.normalized(QString::NormalizationForm_C);
                         const QString rhsFrom = rhs.from.normalized(QString::NormalizationForm_C);
                         if (lhsFrom != rhsFrom)
                             return lhsFrom < rhsFrom;
                         if (lhs.minutes != rhs.minutes)
                             return lhs.minutes > rhs.minutes;
                         return lhs.to < rhs.to;
                     });

    snapshot.id = QStringLiteral("weekly-sankey-") + WeeklyDays::dayKey(weekRange.weekStart);
    snapshot.seedLabel = QCoreApplication::translate("WeeklyDashboard", "Timeline data");
    snapshot.sourceName = sankeySourceName(weekRange);
    for (const Bucket& bucket : categories.buckets)
        snapshot.categories.append({bucket.key, bucket.name, bucket.minutes, bucket.colorHex});
    for (const Bucket& bucket : apps.buckets) {
        WeeklySankeySnapshotApp app{bucket.key, bucket.name, bucket.minutes, bucket.colorHex, {}, {}, {}, {}};
        const auto source = faviconSources.constFind(bucket.key);
        if (source != faviconSources.constEnd()) {
            app.faviconPrimaryRaw = source->faviconPrimaryRaw;
            app.faviconSecondaryRaw = source->faviconSecondaryRaw;
            app.faviconPrimaryHost = source->faviconPrimaryHost;
            app.faviconSecondaryHost = source->faviconSecondaryHost;
        }
        snapshot.apps.append(app);
    }
    return snapshot;
}

} // namespace WeeklyDashboardBuilder
