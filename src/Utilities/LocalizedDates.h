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

// One rule for the clock times the window shows, from the person's locale
// and its own hour cycle: "9:05 AM" and "9 AM" where the locale counts 12
// hours (en_US, and the C locale as POSIX English), "09:05" and "09" where it
// counts 24 (de_DE, en_GB). Every time label goes through here, so the
// window never mixes the two. Safe from any thread.
namespace ClockText {

// Hours and minutes of an instant, in the system time zone.
QString time(const QDateTime& instant);
// A time of day on today's date ("9:00 AM" for 9 o'clock).
QString time(int hour, int minute = 0);
// The hour alone ("9 AM", "09"), for axes with a label per hour.
QString hour(int hour);
// The same in a named locale (ICU names: "en_US", "de_DE").
QString time(const QDateTime& instant, const QString& localeName);
QString hour(int hour, const QString& localeName);

} // namespace ClockText
