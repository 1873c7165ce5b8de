#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// A date format derived from a skeleton ("MMMd", "EEEEMMMd") for a locale, as
// the locale orders and spells it, in the system time zone. Building one is
// costly: keep it.
class SkeletonDateFormatter {
public:
    // `localeName` as ICU names locales ("en_US", "de"); the current locale when empty.
    explicit SkeletonDateFormatter(const QString& skeleton, const QString& localeName = QString());
    ~SkeletonDateFormatter();
    SkeletonDateFormatter(const SkeletonDateFormatter&) = delete;
    SkeletonDateFormatter& operator=(const SkeletonDateFormatter&) = delete;

    QString pattern() const { return m_pattern; }
    QString format(const QDateTime& instant) const;

    // The ICU name of the process's current locale; the C locale reads as POSIX English.
    static QString currentLocaleName();
    // `instant` by the skeleton in the current locale, through the shared
    // formatter of that locale: a change of the locale shows at the next
    // call. Callable from any thread.
    static QString formatCurrent(const QString& skeleton, const QDateTime& instant);
    // One formatter per skeleton and locale for the whole process, made on
    // first use: the current locale's when `localeName` is empty. Safe from
    // any thread.
    static const SkeletonDateFormatter& shared(const QString& skeleton, const QString& localeName = QString());

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    QString m_pattern;
};
