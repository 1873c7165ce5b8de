#include "Views/Settings/CalendarGridModel.h"

#include "Utilities/LocalizedDates.h"

#include <QLocale>

CalendarGridModel::CalendarGridModel(QObject* parent)
    : QObject(parent), m_selected(QDate::currentDate()), m_month(QDate::currentDate().addDays(1 - QDate::currentDate().day())),
      m_firstDay(QLocale().firstDayOfWeek())
{
}

void CalendarGridModel::setFirstDayOfWeek(Qt::DayOfWeek day)
{
    m_firstDay = day;
    emit changed();
}

void CalendarGridModel::setToday(std::function<QDate()> today)
{
    m_today = std::move(today);
    emit changed();
}

QDate CalendarGridModel::today() const { return m_today ? m_today() : QDate::currentDate(); }

void CalendarGridModel::setSelectedDay(const QString& day)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date == m_selected)
        return;
    m_selected = date;
    emit changed();
}

QString CalendarGridModel::monthTitle() const
{
    static const SkeletonDateFormatter formatter(QStringLiteral("yMMMM"));
    return formatter.format(QDateTime(m_month, QTime(12, 0)));
}

QStringList CalendarGridModel::weekdaySymbols() const
{
    const QLocale locale;
    QStringList symbols;
    for (int i = 0; i < 7; ++i) {
        const int weekday = (int(m_firstDay) - 1 + i) % 7 + 1;
        symbols.append(locale.standaloneDayName(weekday, QLocale::NarrowFormat));
    }
    return symbols;
}

int CalendarGridModel::leadingBlanks() const { return (m_month.dayOfWeek() - int(m_firstDay) + 7) % 7; }

QVariantList CalendarGridModel::days() const
{
    QVariantList list;
    const QDate now = today();
    for (int n = 1; n <= m_month.daysInMonth(); ++n) {
        const QDate date(m_month.year(), m_month.month(), n);
        list.append(QVariantMap{{QStringLiteral("day"), date.toString(QStringLiteral("yyyy-MM-dd"))},
                                {QStringLiteral("number"), QLocale().toString(n)},
                                {QStringLiteral("isSelected"), date == m_selected},
                                {QStringLiteral("isToday"), date == now}});
    }
    return list;
}

void CalendarGridModel::showSelectedMonth()
{
    const QDate first(m_selected.year(), m_selected.month(), 1);
    if (first.isValid() && first != m_month) {
        m_month = first;
        emit changed();
    }
}

void CalendarGridModel::changeMonth(int months)
{
    const QDate target = m_month.addMonths(months);
    if (!target.isValid())
        return;
    m_month = QDate(target.year(), target.month(), 1);
    emit changed();
}

void CalendarGridModel::pickDay(int number)
{
    const QDate date(m_month.year(), m_month.month(), number);
    if (!date.isValid())
        return;
    if (date != m_selected) {
        m_selected = date;
        emit changed();
    }
    emit dayPicked(selectedDay());
}
