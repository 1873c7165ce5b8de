#include "Views/Daily/DailyInstall.h"

#include "System/AppNotifications.h"
#include "Views/Components/ViewContext.h"
#include "Views/Main/MainView.h"

std::unique_ptr<DailyPageModel> installDaily(const Clock& clock, MainView& mainView, ViewContext& qml)
{
    DailyPageServices services = DailyPageServices::standard(clock);
    services.selectDate = [&mainView](const QDateTime& date) { mainView.setSelectedDate(date); };
    auto dailyPage = std::make_unique<DailyPageModel>(services);
    DailyPageModel& page = *dailyPage;
    page.setSelectedDate(mainView.selectedDate());
    QObject::connect(&mainView, &MainView::selectedDateChanged, &page,
                     [&page, &mainView] { page.setSelectedDate(mainView.selectedDate()); });
    QObject::connect(&AppNotifications::shared(), &AppNotifications::timelineDataUpdated, &page,
                     [&page](const QVariantMap& info) {
                         const QVariant day = info.value(QStringLiteral("dayString"));
                         if (day.typeId() == QMetaType::QString)
                             page.timelineDataUpdated(day.toString());
                     });
    qml.setContextObject(QStringLiteral("dailyPage"), &page);
    return dailyPage;
}
