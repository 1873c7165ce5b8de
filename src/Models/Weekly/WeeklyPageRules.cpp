#include "Models/Weekly/WeeklyPageRules.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

int WeeklyAccessProgress::cappedCount() const { return std::clamp(completedBatchCount, 0, kRequiredBatches); }

int WeeklyAccessProgress::remainingBatchCount() const
{
    return completedBatchCount >= kRequiredBatches ? 0 : kRequiredBatches - completedBatchCount;
}

QDateTime WeeklyAccessProgress::estimatedUnlockDate(const QDateTime& from) const
{
    return from.addSecs(qint64(remainingBatchCount()) * kMinutesPerBatch * 60);
}

QString WeeklyAccessProgress::recordedTimeText() const
{
    const int minutes = cappedCount() * kMinutesPerBatch;
    if (completedBatchCount <= 0)
        return QCoreApplication::translate("Weekly", "0h / 30h");
    if (completedBatchCount <= 3)
        return QCoreApplication::translate("Weekly", "%1m / 30h").arg(minutes);
    const int hours = minutes / 60, rest = minutes % 60;
    if (rest == 0)
        return QCoreApplication::translate("Weekly", "%1h / 30h").arg(hours);
    return QCoreApplication::translate("Weekly", "%1h %2m / 30h").arg(hours).arg(rest);
}

QString WeeklyAccessNotification::buttonTitle(WeeklyAccessNotificationState state)
{
    switch (state) {
    case WeeklyAccessNotificationState::idle: return QCoreApplication::translate("Weekly", "Notify me when ready");
    case WeeklyAccessNotificationState::requesting: return QCoreApplication::translate("Weekly", "Setting reminder...");
    case WeeklyAccessNotificationState::scheduled: return QCoreApplication::translate("Weekly", "We'll notify you");
    case WeeklyAccessNotificationState::denied:
    case WeeklyAccessNotificationState::failed: return QCoreApplication::translate("Weekly", "Try again");
    }
    return QString();
}

bool WeeklyAccessNotification::isButtonDisabled(WeeklyAccessNotificationState state)
{
    return state == WeeklyAccessNotificationState::requesting || state == WeeklyAccessNotificationState::scheduled;
}

QString WeeklyAccessNotification::name(WeeklyAccessNotificationState state)
{
    switch (state) {
    case WeeklyAccessNotificationState::idle: return QStringLiteral("idle");
    case WeeklyAccessNotificationState::requesting: return QStringLiteral("requesting");
    case WeeklyAccessNotificationState::scheduled: return QStringLiteral("scheduled");
    case WeeklyAccessNotificationState::denied: return QStringLiteral("denied");
    case WeeklyAccessNotificationState::failed: return QStringLiteral("failed");
    }
    return QString();
}

double WeeklyAdaptiveLayout::horizontalPadding() const
{
    const double share = panelWidth * 0.03;
    return share < 24 ? 24 : std::min(share, 56.0);
}

double WeeklyAdaptiveLayout::contentWidth() const
{
    return std::clamp(panelWidth - 2 * horizontalPadding(), 1.0, 1500.0);
}

double WeeklyAdaptiveLayout::donutCardWidth() const
{
    return std::clamp(std::floor((contentWidth() - kTopRowGap) * 0.44), 461.0, 620.0);
}

double WeeklyAdaptiveLayout::contextCardWidth() const
{
    return std::max(contentWidth() - kTopRowGap - donutCardWidth(), 1.0);
}

QString WeeklyDataRequirement::durationText(qint64 minutes)
{
    if (minutes <= 0)
        return QCoreApplication::translate("Weekly", "0h");
    if (minutes < 60)
        return QCoreApplication::translate("Weekly", "%1m").arg(minutes);
    const qint64 hours = minutes / 60, rest = minutes % 60;
    if (rest == 0)
        return QCoreApplication::translate("Weekly", "%1h").arg(hours);
    return QCoreApplication::translate("Weekly", "%1h %2m").arg(hours).arg(rest);
}

QString WeeklyDataRequirement::recordedTimeText(qint64 recordedMinutes, qint64 targetMinutes)
{
    return durationText(recordedMinutes) + QStringLiteral(" / ") + durationText(targetMinutes);
}

double WeeklyDataRequirement::progress(qint64 recordedMinutes, qint64 targetMinutes)
{
    if (targetMinutes < 1)
        return 1;
    return std::clamp(double(recordedMinutes) / double(targetMinutes), 0.0, 1.0);
}

QString WeeklyDataRequirement::remainingText(qint64 recordedMinutes, qint64 targetMinutes)
{
    return QCoreApplication::translate("Weekly", "%1 more to unlock this week")
        .arg(durationText(std::max<qint64>(targetMinutes - recordedMinutes, 0)));
}

double WeeklyDataRequirement::markerOffset(double progress, double barWidth)
{
    const double fill = std::clamp(progress, 0.0, 1.0) * barWidth;
    return std::max(std::min(fill - 12, barWidth - 24), 0.0);
}

double weeklyLockCardScale(double width, double height)
{
    const double a = std::max(height - 64, 1.0) / 276;
    const double b = std::max(width - 64, 1.0) / 485;
    return std::clamp(std::min(a, b), 0.66, 1.0);
}

double weeklyPreviewScale(double width) { return std::clamp((width - 96) / 958, 0.58, 0.95); }

double weeklyPreviewTravel(double scale, double height)
{
    return std::clamp(scale * 2925 - height + 180, 96.0, 860.0);
}

QString weeklyExportFileName(const QString& weekTitle, const QString& suffix)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : weekTitle.toLower()) {
        if (c.isLetterOrNumber()) {
            piece.append(c);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return QStringLiteral("ombrix-weekly-") + pieces.join(QLatin1Char('-')) + QLatin1Char('-') + suffix
        + QStringLiteral(".png");
}

const WeeklySankeySnapshot& weeklyAccessPreviewSankey()
{
    // Built once, on first use (thread-safe as a function-local static).
    static const WeeklySankeySnapshot preview = [] {
        WeeklySankeySnapshot s;
        s.id = QStringLiteral("weekly-access-preview");
        s.seedLabel = QCoreApplication::translate("Weekly", "Weekly preview");
        s.sourceName = QStringLiteral("Weekly");
        const struct {
            const char* id;
            const char* name;
            qint64 minutes;
            const char* colour;
        } categories[] = {{"research", "Research", 430, "93BCFF"},      {"communication", "Communication", 360, "6CDACD"},
                          {"design", "Design", 720, "DE9DFC"},          {"testing", "Testing", 240, "FFA189"},
                          {"distractions", "Distractions", 150, "FF5950"}, {"personal", "Personal", 180, "FFC6B7"}},
          apps[] = {{"chatgpt", "ChatGPT", 320, "333333"}, {"claude", "Claude", 250, "D97757"},
                    {"figma", "Figma", 720, "FF7262"},     {"slack", "Slack", 260, "36C5F0"},
                    {"zoom", "Zoom", 100, "4085FD"},       {"clickup", "ClickUp", 100, "FD1BB9"},
                    {"youtube", "YouTube", 110, "FF0000"}, {"other", "Other", 220, "D9D9D9"}};
        for (const auto& c : categories)
            s.categories.append({QString::fromLatin1(c.id), QString::fromLatin1(c.name), c.minutes, QString::fromLatin1(c.colour)});
        for (const auto& a : apps) {
            WeeklySankeySnapshotApp app;
            app.id = QString::fromLatin1(a.id);
            app.name = QString::fromLatin1(a.name);
            app.minutes = a.minutes;
            app.colorHex = QString::fromLatin1(a.colour);
            s.apps.append(app);
        }
        const struct {
            const char* from;
            const char* to;
            qint64 minutes;
        } links[] = {{"research", "chatgpt", 180},    {"research", "claude", 150},      {"research", "figma", 100},
                     {"communication", "slack", 260}, {"communication", "zoom", 100},   {"design", "figma", 520},
                     {"design", "claude", 100},       {"design", "chatgpt", 100},       {"testing", "clickup", 100},
                     {"testing", "figma", 100},       {"testing", "chatgpt", 40},       {"distractions", "youtube", 110},
                     {"distractions", "other", 40},   {"personal", "other", 180}};
        for (const auto& l : links) {
            const QString from = QString::fromLatin1(l.from), to = QString::fromLatin1(l.to);
            s.links.append({from + u'-' + to, from, to, l.minutes});
        }
        return s;
    }();
    return preview;
}
