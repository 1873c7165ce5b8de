#pragma once

#include "Core/Storage/StorageModels.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the chat's journal tools read. Each read gives none when the database
// failed, so that a tool can say so instead of reporting an empty journal.
class DashboardJournalReading {
public:
    virtual ~DashboardJournalReading() = default;
    virtual std::optional<QList<TimelineCard>> cardsForDay(const QString& day) = 0;
    virtual std::optional<QList<TimelineCard>> cardsInRange(const QDateTime& from, const QDateTime& to) = 0;
    virtual std::optional<QList<Observation>> observationsInRange(const QDateTime& from, const QDateTime& to) = 0;
};

// The journal of the process's storage.
class StorageDashboardJournal final : public DashboardJournalReading {
public:
    std::optional<QList<TimelineCard>> cardsForDay(const QString& day) override;
    std::optional<QList<TimelineCard>> cardsInRange(const QDateTime& from, const QDateTime& to) override;
    std::optional<QList<Observation>> observationsInRange(const QDateTime& from, const QDateTime& to) override;
};

struct DashboardFunctionCall {
    QString name;
    QJsonObject args;
};

// The two read-only tools the Gemini chat offers the model: fetchTimeline and
// fetchObservations over one logical day or a range of days.
class GeminiDashboardTools {
public:
    explicit GeminiDashboardTools(DashboardJournalReading& journal) : m_journal(journal) {}

    // Never fails: argument, storage and unknown-tool failures come back as
    // an object with "summary" and "error".
    QJsonObject execute(const DashboardFunctionCall& call);

    static QJsonArray declarations();

    struct DateRange {
        QString mode; // "date" or "range"
        std::optional<QString> date;
        std::optional<QString> startDate;
        std::optional<QString> endDate;
        QDateTime from;
        QDateTime to;
    };
    // Throws QString: the argument error's description.
    static DateRange parseDateRange(const QJsonObject& args);
    static std::optional<bool> boolArg(const QJsonValue& value);
    static std::optional<qint64> positiveIntArg(const QJsonValue& value);
    static std::optional<QString> stringArg(const QJsonValue& value);
    static QString dateDescription(const DateRange& range);

    static constexpr qint64 detailBudgetBytes = 800000;
    // The longest range one call reads, in logical days.
    static constexpr qint64 maximumRangeDays = 366;

private:
    QJsonObject fetchTimeline(const QJsonObject& args);
    QJsonObject fetchObservations(const QJsonObject& args);

    DashboardJournalReading& m_journal;
};
