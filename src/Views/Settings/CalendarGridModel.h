#pragma once

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <QtQml/qqmlregistration.h>

// The month calendar of the Export tab: one month at a time, with the blank
// cells before its first day (from the locale's first weekday), the weekday
// letters in that order, and which day is selected or today. Days are
// exchanged as "yyyy-MM-dd". It knows nothing of logical days.
class CalendarGridModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedDay READ selectedDay WRITE setSelectedDay NOTIFY changed)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(QStringList weekdaySymbols READ weekdaySymbols CONSTANT)
    Q_PROPERTY(int leadingBlanks READ leadingBlanks NOTIFY changed)
    // {day, number, isSelected, isToday} for each day of the shown month.
    Q_PROPERTY(QVariantList days READ days NOTIFY changed)

public:
    explicit CalendarGridModel(QObject* parent = nullptr);

    // The first weekday (1 = Monday … 7 = Sunday) and today; the locale's
    // and the clock's unless set.
    void setFirstDayOfWeek(Qt::DayOfWeek day);
    void setToday(std::function<QDate()> today);

    QString selectedDay() const { return m_selected.toString(QStringLiteral("yyyy-MM-dd")); }
    void setSelectedDay(const QString& day);
    QDate displayedMonth() const { return m_month; }
    QString monthTitle() const;
    QStringList weekdaySymbols() const;
    int leadingBlanks() const;
    int dayCount() const { return m_month.daysInMonth(); }
    QVariantList days() const;

    // Shows the selected day's month (each time the calendar opens).
    Q_INVOKABLE void showSelectedMonth();
    Q_INVOKABLE void changeMonth(int months);
    // A day of the shown month was clicked: it becomes the selection.
    Q_INVOKABLE void pickDay(int number);

signals:
    void changed();
    void dayPicked(const QString& day);

private:
    QDate today() const;

    QDate m_selected;
    QDate m_month; // the first day of the shown month
    Qt::DayOfWeek m_firstDay;
    std::function<QDate()> m_today;
};
