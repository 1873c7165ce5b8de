#include "Views/Components/OmbrixQml.h"

#include "Views/Main/TimelineCalendarModel.h"
#include "Utilities/ScrollBurstTracker.h"
#include "Views/Chat/ChatAnswerModel.h"
#include "Views/Components/BlurItems.h"
#include "Views/Components/FaviconImageModel.h"
#include "Views/Components/GlowItems.h"
#include "Views/Components/KeyboardNavigation.h"
#include "Views/Components/SymbolImageProvider.h"
#include "Views/Components/ThemeFillItem.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Components/VideoPictureItem.h"
#include "Views/ProviderSetup/ProviderSetupQml.h"
#include "Views/Inspector/InspectorQml.h"
#include "Views/Categories/CategoriesQml.h"
#include "Views/DaySummary/DaySummaryQml.h"
#include "Views/Goals/GoalsQml.h"
#include "Views/Onboarding/OnboardingQml.h"
#include "Views/Onboarding/OnboardingStepsQml.h"
#include "Views/Review/TimelineReviewItems.h"
#include "Views/Timeline/TimelineQml.h"
#include "Views/Settings/AppIconImageProvider.h"
#include "Views/Settings/CalendarGridModel.h"
#include "Views/Settings/LocalModelUpgradeSheetModel.h"
#include "Views/Settings/SettingsStyle.h"
#include "Platform/QmlDiskCache.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QSet>
#include <QQmlEngine>

#include <mutex>

namespace {
const char* const kModule = "Ombrix.Components";

void registerTypes()
{
    QQmlEngine::setObjectOwnership(&ThemeSingleton::instance(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&MotionSingleton::instance(), QQmlEngine::CppOwnership);
    // One process-wide instance each, shared by every engine (the window's, a test's).
    qmlRegisterSingletonType<ThemeSingleton>(kModule, 1, 0, "Theme", [](QQmlEngine*, QJSEngine*) -> QObject* {
        return &ThemeSingleton::instance();
    });
    qmlRegisterSingletonType<MotionSingleton>(kModule, 1, 0, "Motion", [](QQmlEngine*, QJSEngine*) -> QObject* {
        return &MotionSingleton::instance();
    });
    QQmlEngine::setObjectOwnership(&SettingsStyle::instance(), QQmlEngine::CppOwnership);
    qmlRegisterSingletonType<SettingsStyle>(kModule, 1, 0, "SettingsStyle", [](QQmlEngine*, QJSEngine*) -> QObject* {
        return &SettingsStyle::instance();
    });
    qmlRegisterType<ThemeFillItem>(kModule, 1, 0, "ThemeFill");
    qmlRegisterType<LocalModelUpgradeSheetModel>(kModule, 1, 0, "LocalModelUpgradeSheetModel");
    qmlRegisterType<InnerGlowItem>(kModule, 1, 0, "InnerGlow");
    qmlRegisterType<SoftShadowItem>(kModule, 1, 0, "SoftShadow");
    qmlRegisterType<BlurredSnapshotItem>(kModule, 1, 0, "BlurredSnapshot");
    qmlRegisterType<BloomGridItem>(kModule, 1, 0, "BloomGrid");
    qmlRegisterType<VideoPictureItem>(kModule, 1, 0, "VideoPicture");
    qmlRegisterType<FaviconImageModel>(kModule, 1, 0, "FaviconImageModel");
    qmlRegisterType<ChatAnswerModel>(kModule, 1, 0, "ChatAnswerModel");
    qmlRegisterType<ScrollBurstTracker>(kModule, 1, 0, "ScrollBurstTracker");
    qmlRegisterType<TimelineCalendarModel>(kModule, 1, 0, "TimelineCalendarModel");
    qmlRegisterType<CalendarGridModel>(kModule, 1, 0, "CalendarGridModel");
    registerTimelineQmlTypes();
    registerProviderSetupQmlTypes();
    registerInspectorQmlTypes();
    registerCategoriesQmlTypes();
    registerGoalsQmlTypes();
    registerDaySummaryQmlTypes();
    registerReviewQmlTypes();
    registerOnboardingQmlTypes();
    registerOnboardingStepQmlTypes();
    // The shared QML components, each under its file name.
    const QDir components(QStringLiteral(":/ombrix/components"));
    for (const QFileInfo& file : components.entryInfoList({QStringLiteral("*.qml")}, QDir::Files)) {
        qmlRegisterType(QUrl(QStringLiteral("qrc") + file.absoluteFilePath()), kModule, 1, 0,
                        file.completeBaseName().toUtf8().constData());
    }
}
} // namespace

namespace {
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");
} // namespace

void loadOmbrixFonts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QDir fonts(QStringLiteral(":/ombrix/fonts"));
        QSet<QString> families;
        for (const QFileInfo& file : fonts.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files)) {
            const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
            if (id < 0)
                qWarning("[Fonts] Cannot load %s", qPrintable(file.fileName()));
            else
                for (const QString& family : QFontDatabase::applicationFontFamilies(id))
                    families.insert(family);
        }
        // Emoji draw from the colour emoji font before any other font that
        // has them in black and white.
        for (const QString& family : std::as_const(families))
            QFont::insertSubstitution(family, kEmojiFamily);
    });
}

void installOmbrixQml(QQmlEngine& engine)
{
    // Before the engine compiles its first view.
    QmlDiskCache::useFolderOfThisBuild();
    static std::once_flag once;
    std::call_once(once, registerTypes);
    loadOmbrixFonts();
    KeyboardNavigation::install();
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    engine.addImageProvider(QStringLiteral("favicon"), new FaviconImageProvider);
    engine.addImageProvider(QStringLiteral("appicon"), new AppIconImageProvider);
}
