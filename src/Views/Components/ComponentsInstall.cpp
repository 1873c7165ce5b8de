#include "Views/Components/ComponentsInstall.h"

#include "Platform/Logging.h"
#include "Platform/QmlDiskCache.h"
#include "Views/Components/AppIconImageProvider.h"
#include "Views/Components/FaviconImageModel.h"
#include "Views/Components/KeyboardNavigation.h"
#include "Views/Components/QuickAccessibility.h"
#include "Views/Components/SymbolImageProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QSet>

#include <mutex>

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
                qCWarning(lcViews, "[Fonts] Cannot load %s", qPrintable(file.fileName()));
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
    // The modules' qmldir files lie under "qrc:/qt/qml/Ombrix/<Folder>/".
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    loadOmbrixFonts();
    KeyboardNavigation::install();
    QuickAccessibility::install();
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    engine.addImageProvider(QStringLiteral("favicon"), new FaviconImageProvider);
    engine.addImageProvider(QStringLiteral("appicon"), new AppIconImageProvider);
}
