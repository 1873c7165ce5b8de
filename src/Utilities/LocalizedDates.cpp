#include "Utilities/LocalizedDates.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include <map>
#include <mutex>
#include <utility>

struct SkeletonDateFormatter::Handle {
    UDateFormat* format = nullptr;
    mutable std::mutex mutex; // an ICU formatter is not safe for simultaneous use
};

namespace {
const UChar* utf16(const QString& text) { return reinterpret_cast<const UChar*>(text.utf16()); }
} // namespace

QString SkeletonDateFormatter::currentLocaleName()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    return locale.name();
}

SkeletonDateFormatter::SkeletonDateFormatter(const QString& skeleton, const QString& localeName)
    : m_handle(std::make_unique<Handle>())
{
    const QByteArray locale = (localeName.isEmpty() ? currentLocaleName() : localeName).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator* generator = udatpg_open(locale.constData(), &status);
    if (U_SUCCESS(status)) {
        UChar buffer[128];
        const int32_t length = udatpg_getBestPattern(generator, utf16(skeleton), int32_t(skeleton.size()), buffer,
                                                     int32_t(std::size(buffer)), &status);
        if (U_SUCCESS(status))
            m_pattern = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
    }
    if (generator)
        udatpg_close(generator);
    if (m_pattern.isEmpty())
        m_pattern = skeleton;

    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    status = U_ZERO_ERROR;
    m_handle->format = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(), utf16(zone), int32_t(zone.size()),
                                 utf16(m_pattern), int32_t(m_pattern.size()), &status);
    if (U_FAILURE(status))
        m_handle->format = nullptr;
}

SkeletonDateFormatter::~SkeletonDateFormatter()
{
    if (m_handle->format)
        udat_close(m_handle->format);
}

QString SkeletonDateFormatter::format(const QDateTime& instant) const
{
    if (!m_handle->format)
        return QLocale().toString(instant, m_pattern);
    std::lock_guard lock(m_handle->mutex);
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_format(m_handle->format, UDate(instant.toMSecsSinceEpoch()), buffer,
                                       int32_t(std::size(buffer)), nullptr, &status);
    if (U_FAILURE(status))
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

QString SkeletonDateFormatter::formatCurrent(const QString& skeleton, const QDateTime& instant)
{
    return shared(skeleton).format(instant);
}

const SkeletonDateFormatter& SkeletonDateFormatter::shared(const QString& skeleton, const QString& localeName)
{
    static std::mutex lock;
    static std::map<std::pair<QString, QString>, std::unique_ptr<SkeletonDateFormatter>> formatters;
    const QString locale = localeName.isEmpty() ? currentLocaleName() : localeName;
    std::lock_guard guard(lock);
    std::unique_ptr<SkeletonDateFormatter>& formatter = formatters[{skeleton, locale}];
    if (!formatter)
        formatter = std::make_unique<SkeletonDateFormatter>(skeleton, locale);
    return *formatter;
}

namespace ClockText {

namespace {
// A time of day on today's date, moved on past a gap (a skipped hour).
QDateTime todayAt(int hour, int minute)
{
    const QDate today = QDate::currentDate();
    const QTime time(((hour % 24) + 24) % 24, ((minute % 60) + 60) % 60);
    QDateTime instant(today, time);
    for (int step = 1; !instant.isValid() && step <= 8; ++step)
        instant = QDateTime(today, time.addSecs(step * 15 * 60));
    return instant.isValid() ? instant : QDateTime(today, QTime(12, 0));
}

// The person's locale now: a locale change shows at the next call.
const SkeletonDateFormatter& hoursAndMinutes() { return SkeletonDateFormatter::shared(QStringLiteral("jmm")); }

const SkeletonDateFormatter& hourOnly() { return SkeletonDateFormatter::shared(QStringLiteral("j")); }

// ICU puts a narrow no-break space before "AM" and "PM", which the
// application's fonts do not draw: a plain space, as everywhere else.
QString plainSpaces(QString text) { return text.replace(QChar(0x202F), QLatin1Char(' ')); }
} // namespace

QString time(const QDateTime& instant) { return plainSpaces(hoursAndMinutes().format(instant)); }

QString time(int hour, int minute) { return time(todayAt(hour, minute)); }

QString hour(int hour) { return plainSpaces(hourOnly().format(todayAt(hour, 0))); }

QString time(const QDateTime& instant, const QString& localeName)
{
    return plainSpaces(SkeletonDateFormatter::shared(QStringLiteral("jmm"), localeName).format(instant));
}

QString hour(int hour, const QString& localeName)
{
    return plainSpaces(SkeletonDateFormatter::shared(QStringLiteral("j"), localeName).format(todayAt(hour, 0)));
}

} // namespace ClockText
