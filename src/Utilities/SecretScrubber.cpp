#include "Utilities/SecretScrubber.h"

#include <QReadWriteLock>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

QReadWriteLock& lock()
{
    static QReadWriteLock l;
    return l;
}

// Longest first, so that a value that contains another one is masked whole.
QStringList& secrets()
{
    static QStringList list;
    return list;
}

void addLocked(const QString& value)
{
    QStringList& list = secrets();
    if (value.size() < SecretScrubber::minimumSecretLength || list.contains(value))
        return;
    const auto at = std::find_if(list.begin(), list.end(), [&value](const QString& s) { return s.size() < value.size(); });
    list.insert(at, value);
}

} // namespace

namespace SecretScrubber {

void registerSecret(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.size() < minimumSecretLength)
        return;
    QWriteLocker locker(&lock());
    addLocked(trimmed);
    addLocked(QString::fromLatin1(QUrl::toPercentEncoding(trimmed)));
}

QString scrub(QString text, const QString& replacement)
{
    QReadLocker locker(&lock());
    for (const QString& secret : secrets())
        text.replace(secret, replacement);
    return text;
}

} // namespace SecretScrubber
