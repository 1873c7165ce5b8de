#include "Views/Main/TimelineCalendarModel.h"

#include "Utilities/LocalizedDates.h"

#include <QLocale>

namespace {
QDate mondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }
} // namespace

TimelineCalendarModel::TimelineCalendarModel(QObject* parent) : QObject(parent)
{
    m_today = QDateTime::currentDateTime();
    m_displayMonth = QDate(m_today.date().year(), m_today.date().month(), 1);
}

void TimelineCalendarModel::setSelectedDate(const QDateTime& date)
{
    m_selectedDate = date;
    if (!m_displayMonthSet && date.isValid()) {
        const QDate day = date.toLocalTime().date();
        m_displayMonth = QDate(day.year(), day.month(), 1);
        m_displayMonthSet = true;
    }
    emit changed();
}

void TimelineCalendarModel::setCanSelectFutureDates(bool value)
{
    m_canSelectFutureDates = value;
    emit changed();
}

void TimelineCalendarModel::setHighlightsSelectedWeek(bool value)
{
    m_highlightsSelectedWeek = value;
    emit changed();
}

void TimelineCalendarModel::setToday(const QDateTime& today)
{
    m_today = today;
    emit changed();
}

QString TimelineCalendarModel::monthTitle() const
{
    static const SkeletonDateFormatter formatter(QStringLiteral("yMMMM"));
    return formatter.format(QDateTime(m_displayMonth, QTime(12, 0)));
}

QStringList TimelineCalendarModel::weekdayLabels()
{
    // The C locale names days by number: English stands in for it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    QStringList labels;
    for (int weekday = Qt::Monday; weekday <= Qt::Sunday; ++weekday)
        labels.append(locale.dayName(weekday, QLocale::NarrowFormat));
    return labels;
}

QList<CalendarDay> TimelineCalendarModel::daysToDisplay() const
{
    QList<CalendarDay> days;
    auto cell = [](const QDate& date, bool current) {
        return CalendarDay{date, QLocale().toString(date.day()), current};
    };
    const int leading = m_displayMonth.dayOfWeek() - 1;
    for (int i = leading; i > 0; --i)
        days.append(cell(m_displayMonth.addDays(-i), false));
    for (int i = 0; i < m_displayMonth.daysInMonth(); ++i)
        days.append(cell(m_displayMonth.addDays(i), true));
    const QDate nextMonth = m_displayMonth.addMonths(1);
    for (int j = 0; days.size() % 7 != 0; ++j)
        days.append(cell(nextMonth.addDays(j), false));
    return days;
}

bool TimelineCalendarModel::isDisabled(const QDate& day) const
{
    return !m_canSelectFutureDates && day > m_today.toLocalTime().date();
}

bool TimelineCalendarModel::isWeekSelected(const QList<CalendarDay>& week) const
{
    return !week.isEmpty() && m_selectedDate.isValid()
        && mondayOf(week.first().date) == mondayOf(m_selectedDate.toLocalTime().date());
}

QVariantList TimelineCalendarModel::weeks() const
{
    const QList<CalendarDay> days = daysToDisplay();
    const QDate selected = m_selectedDate.toLocalTime().date();
    QVariantList rows;
    for (qsizetype start = 0; start + 7 <= days.size(); start += 7) {
        const QList<CalendarDay> week = days.mid(start, 7);
        const bool inSelectedWeek = m_highlightsSelectedWeek && isWeekSelected(week);
        QVariantList cells;
        for (const CalendarDay& day : week) {
            const bool disabled = isDisabled(day.date);
            const bool selectedDay = !m_highlightsSelectedWeek && day.date == selected;
            const bool dim = !day.isCurrentMonth || disabled;
            QString role;
            if (inSelectedWeek)
                role = dim ? QStringLiteral("onAccentDim") : QStringLiteral("onAccent");
            else if (dim)
                role = QStringLiteral("muted");
            else if (selectedDay)
                role = QStringLiteral("onAccent");
            else
                role = QStringLiteral("primary");
            cells.append(QVariantMap{{QStringLiteral("date"), QDateTime(day.date, QTime(0, 0))},
                                     {QStringLiteral("label"), day.label},
                                     {QStringLiteral("isCurrentMonth"), day.isCurrentMonth},
                                     {QStringLiteral("isDisabled"), disabled},
                                     {QStringLiteral("isSelectedDay"), selectedDay},
                                     {QStringLiteral("textRole"), role}});
        }
        rows.append(QVariantMap{{QStringLiteral("isSelectedWeek"), inSelectedWeek}, {QStringLiteral("days"), cells}});
    }
    return rows;
}

void TimelineCalendarModel::shiftMonth(int months)
{
    m_displayMonth = m_displayMonth.addMonths(months);
    m_displayMonthSet = true;
    emit changed();
}
