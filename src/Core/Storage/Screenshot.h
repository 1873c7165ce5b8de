#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

// One stored capture: a frame of a video segment (with its index in the
// segment) or, for rows of older versions, a standalone image (no index).
struct Screenshot {
    qint64 id = 0;
    qint64 capturedAt = 0; // Unix seconds
    QString filePath;
    std::optional<qint64> fileSize; // absent until the segment has been sized
    std::optional<qint64> idleSecondsAtCapture;
    bool isDeleted = false;
    std::optional<qint64> frameIndex;

    QUrl fileURL() const { return QUrl::fromLocalFile(filePath); }

    QJsonObject toJson() const;
    static std::optional<Screenshot> fromJson(const QJsonValue& json);
};
