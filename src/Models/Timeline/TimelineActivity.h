#pragma once

#include "Core/AI/LLMTypes.h"
#include "Core/Recording/StorageModels.h"

#include <QDateTime>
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
    std::optional<AppSites> appSites;
    std::optional<bool> isBackupGenerated;

    // djb2 of the UTF-8 bytes (unsigned 64-bit, wrapping), in lower-case base 36.
    static QString stableHash(const QString& text);

    // A card of a batch whose analysis failed carries exactly this title.
    static QString failedTitle() { return QStringLiteral("Processing failed"); }
    bool isFailed() const { return title == failedTitle(); }
};
