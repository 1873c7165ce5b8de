#include "Views/Weekly/WeeklyInstall.h"

#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Models/Weekly/WeeklyPageRules.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Views/Components/ViewContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThreadPool>

WeeklyModels installWeeklyModels(const WeeklyModelsInstallServices& services, ViewContext& qml)
{
    WeeklyModels weekly;
    const Clock& clock = services.clock;
    weekly.loader = std::make_unique<WeeklyDashboardLoader>(
        services.storage, [&categoryStore = services.categoryStore] { return categoryStore.categories(); }, clock.now());
    weekly.sankey = std::make_unique<WeeklySankeyViewModel>(&clock);
    weekly.sankey->setLoader(weekly.loader.get());
    weekly.sections = std::make_unique<WeeklySectionsViewModel>(&clock);
    weekly.sections->setLoader(weekly.loader.get());
    weekly.previewSankey = std::make_unique<WeeklySankeyViewModel>(&clock);
    weekly.previewSections = std::make_unique<WeeklySectionsViewModel>();
    weekly.exporter = std::make_unique<WeeklyGraphicExporter>(WeeklyGraphicExporter::Services{
        [saveFileDialog = services.saveFileDialog](const QString& proposedName) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            return saveFileDialog(QObject::tr("Download graphic"), QDir(folder).filePath(proposedName),
                                  QObject::tr("PNG image (*.png)"));
        },
        services.beep});
    // The lock screen's preview: every section, the Sankey diagram included, from the sample week.
    const WeeklyDashboardSnapshot preview = WeeklySectionsViewModel::previewSample();
    weekly.previewSections->setSnapshot(preview);
    weekly.previewSankey->setSnapshot(preview.sankey);
    qml.setContextObject(QStringLiteral("weeklySankey"), weekly.sankey.get());
    qml.setContextObject(QStringLiteral("weeklyPreviewSankey"), weekly.previewSankey.get());
    qml.setContextObject(QStringLiteral("weeklySections"), weekly.sections.get());
    qml.setContextObject(QStringLiteral("weeklyExporter"), weekly.exporter.get());
    qml.setContextObject(QStringLiteral("weeklyPreviewSections"), weekly.previewSections.get());
    return weekly;
}

WeeklyPage installWeeklyPage(const WeeklyPageInstallServices& services, ViewContext& qml)
{
    WeeklyPage weekly;
    SettingsStore& settings = services.settings;
    StorageManager& storage = services.storage;
    // Whether the page is still locked, read off the GUI thread.
    auto checkLocked = [&settings, &storage](std::function<void(bool)> answer) {
        QThreadPool::globalInstance()->start([&settings, &storage, answer] {
            const int count = storage.countCompletedAnalysisBatchesForWeeklyAccess();
            QMetaObject::invokeMethod(qApp, [&settings, answer, count] {
                answer(!WeeklyAccessProgress{count}.isComplete()
                       || settings.boolValue(WeeklyPageModel::kManualLockKey, false));
            });
        });
    };
    weekly.unlockNotice = std::make_unique<WeeklyUnlockNotice>(
        WeeklyUnlockNotice::Dependencies{&services.notifications, &settings, &services.clock, checkLocked});
    weekly.unlockNotice->start();
    weekly.pageModel = std::make_unique<WeeklyPageModel>(storage, services.loader, &settings, services.clock,
                                                         weekly.unlockNotice.get());
    QObject::connect(&services.categoryStore, &CategoryStore::categoriesChanged, weekly.pageModel.get(),
                     &WeeklyPageModel::categoriesChanged);
    qml.setContextObject(QStringLiteral("weeklyPageModel"), weekly.pageModel.get());
    return weekly;
}
