#include "Models/FeatureAccessRequirements.h"

#include "Core/Storage/StorageManager.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

namespace FeatureAccessRequirements {

int completedBatchCount(StorageManaging& storage)
{
    try {
        return storage.countCompletedAnalysisBatchesForWeeklyAccess();
    } catch (const std::exception&) {
        return 0;
    }
}

int completedBatchCount() { return completedBatchCount(StorageManager::shared()); }

QString progressText(int completedBatchCount, int requiredHours)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("FeatureAccessRequirements", text); };
    const int required = requiredBatchCount(requiredHours);
    const int n = std::clamp(completedBatchCount, 0, std::max(required, 0));
    const int minutes = n * 15;
    const int h = minutes / 60;
    const int m = minutes % 60;
    if (n == 0)
        return tr("0h / %1h").arg(requiredHours);
    if (minutes < 60)
        return tr("%1m / %2h").arg(minutes).arg(requiredHours);
    if (m != 0)
        return tr("%1h %2m / %3h").arg(h).arg(m).arg(requiredHours);
    return tr("%1h / %2h").arg(h).arg(requiredHours);
}

} // namespace FeatureAccessRequirements

namespace LocalizedDuration {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("LocalizedDuration", text); }

QString numberWord(int n)
{
    static const char* const words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight",
                                        "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen",
                                        "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char* const tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    if (n < 20)
        return QString::fromLatin1(words[n]);
    if (n < 100)
        return QString::fromLatin1(tens[n / 10]) + (n % 10 ? u'-' + QString::fromLatin1(words[n % 10]) : QString());
    return QLocale().toString(n);
}
} // namespace

QString string(double seconds, Style style)
{
    const qint64 total = std::max<qint64>(0, qint64(std::floor(std::max(seconds, 0.0) / 60)) * 60);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const QLocale locale;
    QStringList parts;
    switch (style) {
    case Style::positional:
        return QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    case Style::abbreviated:
        if (hours)
            parts.append(tr("%1h").arg(locale.toString(hours)));
        if (minutes || !hours)
            parts.append(tr("%1m").arg(locale.toString(minutes)));
        return parts.join(u' ');
    case Style::brief:
        if (hours)
            parts.append(tr("%1hr").arg(locale.toString(hours)));
        if (minutes || !hours)
            parts.append(tr("%1min").arg(locale.toString(minutes)));
        return parts.join(u' ');
    case Style::shortStyle:
        if (hours)
            parts.append(tr("%1 hr").arg(locale.toString(hours)));
        if (minutes || !hours)
            parts.append(tr("%1 min").arg(locale.toString(minutes)));
        return parts.join(QStringLiteral(", "));
    case Style::full:
        if (hours)
            parts.append((hours == 1 ? tr("%1 hour") : tr("%1 hours")).arg(locale.toString(hours)));
        if (minutes || !hours)
            parts.append((minutes == 1 ? tr("%1 minute") : tr("%1 minutes")).arg(locale.toString(minutes)));
        return parts.join(QStringLiteral(", "));
    case Style::spellOut:
        if (hours)
            parts.append(numberWord(int(hours)) + (hours == 1 ? tr(" hour") : tr(" hours")));
        if (minutes || !hours)
            parts.append(numberWord(int(minutes)) + (minutes == 1 ? tr(" minute") : tr(" minutes")));
        return parts.join(QStringLiteral(", "));
    }
    return tr("0 minutes");
}

} // namespace LocalizedDuration
