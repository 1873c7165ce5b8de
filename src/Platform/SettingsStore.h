#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

// The user settings store: one JSON object in a file, kept in memory and
// written atomically on every change. Values keep their JSON types (a missing
// key is absent, which is not the same as false, 0 or ""); byte data is kept as
// {"$data": "<base64>"}. Safe to use from any thread; `changed` is emitted on the
// thread that made the change.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    // Whether the store may change its file. A read-only store (another
    // program's view of the application's settings) writes nothing, and
    // leaves an unreadable file where it is for the application to deal with.
    enum class Access { readWrite, readOnly };

    // A store over the given file; it is read now and created on the first write.
    explicit SettingsStore(QString filePath, QObject* parent = nullptr);
    SettingsStore(QString filePath, Access access, QObject* parent = nullptr);

    // The process's store: $XDG_CONFIG_HOME/Ombrix/settings.json, or
    // $OMBRIX_HOME/settings.json when OMBRIX_HOME is set.
    static SettingsStore& standard();
    static QString standardFilePath();

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const;
    QJsonValue value(const QString& key) const; // Undefined when absent
    // Both give false when the file could not be written; the value then
    // stays as it was, in the file and in what is cached.
    bool setValue(const QString& key, const QJsonValue& value);
    bool remove(const QString& key);

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> int64Value(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    // Dates are ISO 8601 text in UTC with milliseconds; any other value reads as none.
    std::optional<QDateTime> dateValue(const QString& key) const;

    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    void setBool(const QString& key, bool v) { setValue(key, v); }
    void setInt64(const QString& key, qint64 v) { setValue(key, QJsonValue(v)); }
    void setString(const QString& key, const QString& v) { setValue(key, v); }
    bool setData(const QString& key, const QByteArray& bytes);
    void setDate(const QString& key, const QDateTime& date);

    QJsonObject snapshot() const;

    // Reads the file again, dropping what is cached (for changes made by
    // another process).
    void reload();

signals:
    void changed(const QString& key);

private:
    void load();
    bool save(); // called with the lock held

    QString m_path;
    Access m_access = Access::readWrite;
    mutable QMutex m_mutex;
    QJsonObject m_values;
};
