#include "Platform/SettingsStore.h"

#include "Platform/AppPaths.h"
#include "Platform/Logging.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

// Copies of settings files found unreadable at start, kept beside the file
// for inspection ("settings.json.unreadable-<UTC time>").
constexpr qsizetype kUnreadableCopiesKept = 5;
// Copies kept within one second at most (their numbers have three digits).
constexpr int kCopiesPerSecond = 999;

// Moves the unreadable file at `path` aside under the time it is kept at,
// never over another file; of the copies kept so, only the oldest beyond
// kUnreadableCopiesKept go. Other files that begin alike (a copy the
// person made) are left alone.
void keepUnreadableCopy(const QString& path)
{
    const QFileInfo info(path);
    const QDir dir = info.dir();
    const QString prefix = info.fileName() + QStringLiteral(".unreadable-");
    const QString stamped = prefix + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Copies of the same second are numbered after the last one kept, so that
    // their names keep their order when an earlier one has gone.
    static const QRegularExpression numbered(QStringLiteral("^-(\\d{3})$"));
    int number = dir.exists(stamped) ? 2 : 1;
    for (const QString& entry : dir.entryList({stamped + QStringLiteral("-*")}, QDir::Files | QDir::Hidden))
        if (const QRegularExpressionMatch match = numbered.match(entry.mid(stamped.size())); match.hasMatch())
            number = std::max(number, match.captured(1).toInt() + 1);
    const QString name = number == 1 ? stamped : stamped + QStringLiteral("-%1").arg(number, 3, 10, QLatin1Char('0'));
    const QString aside = dir.filePath(name);
    if (number > kCopiesPerSecond || !QFile::rename(path, aside)) { // never over a file of that name
        qCWarning(lcSettings) << "[Settings] Could not keep the unreadable settings file aside:" << path;
        return;
    }
    qCWarning(lcSettings) << "[Settings] Kept the unreadable settings file as" << aside;
    // Their names sort in the order they were kept (a copy of an earlier
    // version, without a time, first), unless the clock ran ahead at an
    // earlier start: the copy just kept stays whatever its place.
    static const QRegularExpression keptTime(QStringLiteral("^\\d{8}-\\d{6}(-\\d{3})?$"));
    const QString untimed = info.fileName() + QStringLiteral(".unreadable");
    QStringList kept;
    for (const QString& entry : dir.entryList({untimed, prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Name))
        if (entry != name && (entry == untimed || keptTime.match(entry.mid(prefix.size())).hasMatch()))
            kept.append(entry);
    for (qsizetype i = 0; i + kUnreadableCopiesKept <= kept.size(); ++i)
        QFile::remove(dir.filePath(kept[i]));
}

// Opens the settings file at `path` into `file` when it is a regular file.
bool openSettingsFile(const QString& path, QFile& file)
{
    const RegularFileOpening opening = openRegularFile(path, file);
    if (opening.notRegular)
        qCWarning(lcSettings) << "[Settings] Not a regular file, read as empty:" << path;
    return opening.fd >= 0;
}

// The kind of what is at `path`, where its links lead (S_IFREG, S_IFDIR …);
// 0 when nothing is there.
mode_t kindInPlace(const QString& path)
{
    struct stat target{};
    return ::stat(QFile::encodeName(path).constData(), &target) == 0 ? target.st_mode & S_IFMT : 0;
}

// Whether no save to `path` was refused before in this process: a refused
// save is said once, however many follow.
bool refusalIsNew(const QString& path)
{
    static QMutex mutex;
    static QSet<QString> refused;
    QMutexLocker lock(&mutex);
    if (refused.contains(path))
        return false;
    refused.insert(path);
    return true;
}

} // namespace

SettingsStore::SettingsStore(QString filePath, QObject* parent)
    : QObject(parent), m_path(std::move(filePath))
{
    load();
}

SettingsStore::SettingsStore(QString filePath, Access access, QObject* parent)
    : QObject(parent), m_path(std::move(filePath)), m_access(access)
{
    load();
}

QString SettingsStore::standardFilePath()
{
    const QByteArray home = qgetenv("OMBRIX_HOME");
    if (!home.isEmpty())
        return QDir(QString::fromLocal8Bit(home)).filePath(QStringLiteral("settings.json"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Ombrix/settings.json"));
}

SettingsStore& SettingsStore::standard()
{
    static SettingsStore* store = new SettingsStore(standardFilePath());
    return *store;
}

void SettingsStore::load()
{
    QFile file;
    QJsonObject values;
    if (openSettingsFile(m_path, file)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (doc.isObject()) {
            values = doc.object();
        } else if (m_access == Access::readOnly) {
            qCWarning(lcSettings) << "[Settings] Unreadable settings file, read as empty:" << m_path
                                  << error.errorString();
        } else {
            qCWarning(lcSettings) << "[Settings] Unreadable settings file, starting empty:" << m_path
                                  << error.errorString();
            file.close();
            keepUnreadableCopy(m_path);
        }
    }
    QMutexLocker lock(&m_mutex);
    m_values = values;
}

void SettingsStore::reload()
{
    load();
}

bool SettingsStore::save()
{
    if (m_access == Access::readOnly)
        return false;
    // A save replaces a regular file, or the one a link leads to; whatever
    // else is there (a folder, a device the file was linked to so that
    // nothing is kept) stays as it is.
    if (const mode_t kind = kindInPlace(m_path); kind != 0 && kind != S_IFREG) {
        if (refusalIsNew(m_path))
            qCWarning(lcSettings) << "[Settings] Settings are not saved: not a regular file, left as it is:" << m_path;
        return false;
    }
    const QFileInfo info(m_path);
    AppPaths::ensurePrivateFolder(info.absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcSettings) << "[Settings] Cannot write" << m_path << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short or failed write (a full disk, a file-size limit) must never
    // replace the file: QSaveFile would still rename what it has.
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCWarning(lcSettings) << "[Settings] Cannot write" << m_path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcSettings) << "[Settings] Cannot write" << m_path << file.errorString();
        return false;
    }
    return true;
}

bool SettingsStore::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QJsonValue SettingsStore::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool SettingsStore::setValue(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        return remove(key);
    {
        QMutexLocker lock(&m_mutex);
        if (m_values.contains(key) && m_values.value(key) == value)
            return true;
        const QJsonValue previous = m_values.value(key);
        m_values.insert(key, value);
        if (!save()) {
            // What is cached stays what the file holds.
            if (previous.isUndefined())
                m_values.remove(key);
            else
                m_values.insert(key, previous);
            return false;
        }
    }
    emit changed(key);
    return true;
}

bool SettingsStore::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(key))
            return true;
        const QJsonValue previous = m_values.take(key);
        if (!save()) {
            m_values.insert(key, previous);
            return false;
        }
    }
    emit changed(key);
    return true;
}

std::optional<bool> SettingsStore::boolValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0.0;
    return std::nullopt;
}

std::optional<qint64> SettingsStore::int64Value(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isDouble()) {
        constexpr qint64 notInteger = std::numeric_limits<qint64>::min();
        if (const qint64 i = v.toInteger(notInteger); i != notInteger)
            return i;
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(d);
    }
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return std::nullopt;
}

std::optional<double> SettingsStore::doubleValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isDouble())
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> SettingsStore::stringValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> SettingsStore::dataValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isObject()) {
        const QJsonValue data = v.toObject().value(QStringLiteral("$data"));
        if (data.isString())
            return QByteArray::fromBase64(data.toString().toLatin1());
    }
    return std::nullopt;
}

bool SettingsStore::setData(const QString& key, const QByteArray& bytes)
{
    QJsonObject wrapped;
    wrapped.insert(QStringLiteral("$data"), QString::fromLatin1(bytes.toBase64()));
    return setValue(key, wrapped);
}

QJsonObject SettingsStore::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

std::optional<QDateTime> SettingsStore::dateValue(const QString& key) const
{
    const std::optional<QString> text = stringValue(key);
    if (!text)
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

void SettingsStore::setDate(const QString& key, const QDateTime& date)
{
    setString(key, date.toUTC().toString(Qt::ISODateWithMs));
}
