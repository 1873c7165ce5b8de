#pragma once

#include "Core/Storage/LLMTypes.h"
#include "Core/Storage/StorageModels.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// A stored card as the timeline views show it: real start and end instants
// and an id that stays the same across reloads of the same cards.
struct TimelineActivity {
    QString id;
    std::optional<qint64> recordId;
    std::optional<qint64> batchId;
    QDateTime startTime;
    QDateTime endTime;
    QString title;
    QString summary;
    QString detailedSummary;
    QString category;
    QString subcategory;
    std::optional<QList<Distraction>> distractions;
    std::optional<QString> videoSummaryURL;
    std::optional<QImage> screenshot;
    std::optional<AppSites> appSites;
    std::optional<bool> isBackupGenerated;

    // djb2 of the UTF-8 bytes (unsigned 64-bit, wrapping), in lower-case base 36.
    static QString stableHash(const QString& text);

    // "record:<id>" for a stored card; otherwise the batch, the two instants in
    // milliseconds and a hash of title, category and subcategory.
    static QString stableId(std::optional<qint64> recordId, std::optional<qint64> batchId, const QDateTime& startTime,
                            const QDateTime& endTime, const QString& title, const QString& category,
                            const QString& subcategory);

    // The activity of a stored card placed at the given instants.
    static TimelineActivity fromCard(const TimelineCard& card, const QString& id, const QDateTime& startTime,
                                     const QDateTime& endTime);

    // Copies with one field replaced; the id stays.
    TimelineActivity withTitle(const QString& newTitle) const;
    TimelineActivity withCategory(const QString& newCategory) const;

    // Activities of stored cards, in their order. A card whose day or clock
    // texts cannot be read is left out; clock times before 04:00 belong to the
    // end of the logical day; a repeated base id gets "-1", "-2", ….
    static QList<TimelineActivity> build(const QList<TimelineCard>& cards);
    // The same with every card placed on `placeOn` (the calendar day its
    // logical day starts on) instead of its own day text.
    static QList<TimelineActivity> build(const QList<TimelineCard>& cards, std::optional<QDate> placeOn);

    // A card of a batch whose analysis failed carries exactly this title.
    static QString failedTitle() { return QStringLiteral("Processing failed"); }
    bool isFailed() const { return title == failedTitle(); }
};
