#include "Core/Chat/DashboardChatMemoryStore.h"

#include "Platform/SettingsStore.h"
#include "Utilities/TextCounting.h"

namespace {
const QString blobKey = QStringLiteral("dashboardChatMemoryBlob");
const QString updatedKey = QStringLiteral("dashboardChatMemoryUpdatedAt");
constexpr qsizetype maxCharacters = 10000;
} // namespace

QString DashboardChatMemoryStore::load() const
{
    return m_settings.stringValue(blobKey).value_or(QString()).trimmed();
}

QString DashboardChatMemoryStore::normalize(const QString& text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result = result.trimmed();
    while (result.contains(QLatin1String("\n\n\n")))
        result.replace(QLatin1String("\n\n\n"), QLatin1String("\n\n"));
    if (graphemeCount(result) > maxCharacters)
        result = graphemePrefix(result, maxCharacters).trimmed();
    return result;
}

void DashboardChatMemoryStore::save(const QString& text, const QDateTime& now)
{
    const QString normalized = normalize(text);
    if (normalized.isEmpty()) {
        clear();
        return;
    }
    m_settings.setString(blobKey, normalized);
    m_settings.setDate(updatedKey, now);
}

void DashboardChatMemoryStore::clear()
{
    m_settings.remove(blobKey);
    m_settings.remove(updatedKey);
}

std::optional<QDateTime> DashboardChatMemoryStore::lastUpdatedAt() const
{
    return m_settings.dateValue(updatedKey);
}
