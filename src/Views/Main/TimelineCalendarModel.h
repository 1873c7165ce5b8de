#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One cell of the month grid.
struct CalendarDay {
    QDate date;
    QString label;
    bool isCurrentMonth = false;
};

// The month grid of the timeline's calendar popover: Monday-first rows of
// seven days with the neighbouring months' days filling the first and last
// rows, the selected day (day mode) or the selected week (week mode), and no
// day after the current logical day on offer unless future days are allowed.
// Main thread only.
class TimelineCalendarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY changed)
    Q_PROPERTY(bool canSelectFutureDates READ canSelectFutureDates WRITE setCanSelectFutureDates NOTIFY changed)
    Q_PROPERTY(bool highlightsSelectedWeek READ highlightsSelectedWeek WRITE setHighlightsSelectedWeek NOTIFY changed)
    // The current logical day.
    Q_PROPERTY(QDateTime today READ today WRITE setToday NOTIFY changed)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(QStringList weekdayLabels READ weekdayLabels CONSTANT)
    // Rows of {"isSelectedWeek", "days": [{"date", "label", "isCurrentMonth",
    // "isDisabled", "isSelectedDay", "textRole"}]}; textRole is "primary",
    // "muted", "onAccent" or "onAccentDim".
    Q_PROPERTY(QVariantList weeks READ weeks NOTIFY changed)

public:
    explicit TimelineCalendarModel(QObject* parent = nullptr);

    QDateTime selectedDate() const { return m_selectedDate; }
    // Also starts the grid on the month of that day, the first time.
    void setSelectedDate(const QDateTime& date);
    bool canSelectFutureDates() const { return m_canSelectFutureDates; }
    void setCanSelectFutureDates(bool value);
    bool highlightsSelectedWeek() const { return m_highlightsSelectedWeek; }
    void setHighlightsSelectedWeek(bool value);
    QDateTime today() const { return m_today; }
    void setToday(const QDateTime& today);
    QDate displayMonth() const { return m_displayMonth; }

    QString monthTitle() const;
    static QStringList weekdayLabels();
    QList<CalendarDay> daysToDisplay() const;
    QVariantList weeks() const;
    bool isDisabled(const QDate& day) const;
    bool isWeekSelected(const QList<CalendarDay>& week) const;

    Q_INVOKABLE void shiftMonth(int months);

signals:
    void changed();

private:
    QDateTime m_selectedDate;
    QDateTime m_today;
    QDate m_displayMonth;
    bool m_displayMonthSet = false;
    bool m_canSelectFutureDates = false;
    bool m_highlightsSelectedWeek = false;
};
