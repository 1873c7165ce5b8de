#include "Utilities/SymbolNames.h"

#include <QHash>

namespace {

// System symbol names the views use, and the icon file that stands for each
// (under resources/icons: "regular/" outlines, "fill/" filled shapes).
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> files{
        {QStringLiteral("arrow.clockwise"), QStringLiteral("regular/arrow-clockwise.svg")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("regular/arrow-counter-clockwise.svg")},
        {QStringLiteral("arrow.down"), QStringLiteral("regular/arrow-down.svg")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("fill/arrow-circle-down-fill.svg")},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("regular/arrow-line-down.svg")},
        {QStringLiteral("arrow.right"), QStringLiteral("regular/arrow-right.svg")},
        {QStringLiteral("arrow.up"), QStringLiteral("regular/arrow-up.svg")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("regular/arrow-up-right.svg")},
        {QStringLiteral("bolt.fill"), QStringLiteral("fill/lightning-fill.svg")},
        {QStringLiteral("bolt.horizontal.circle"), QStringLiteral("regular/lightning.svg")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("regular/brain.svg")},
        {QStringLiteral("brain.head.profile.fill"), QStringLiteral("fill/brain-fill.svg")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("fill/chats-fill.svg")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("regular/calendar-dots.svg")},
        {QStringLiteral("chart.bar.xaxis"), QStringLiteral("regular/chart-bar.svg")},
        {QStringLiteral("checkmark"), QStringLiteral("regular/check.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("fill/check-circle-fill.svg")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("regular/seal-check.svg")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("fill/check-square-fill.svg")},
        {QStringLiteral("chevron.down"), QStringLiteral("regular/caret-down.svg")},
        {QStringLiteral("chevron.left"), QStringLiteral("regular/caret-left.svg")},
        {QStringLiteral("chevron.right"), QStringLiteral("regular/caret-right.svg")},
        {QStringLiteral("chevron.up"), QStringLiteral("regular/caret-up.svg")},
        {QStringLiteral("circle"), QStringLiteral("regular/circle.svg")},
        {QStringLiteral("circle.dotted"), QStringLiteral("regular/circle-dashed.svg")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("regular/clock-counter-clockwise.svg")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("regular/desktop.svg")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("regular/copy.svg")},
        {QStringLiteral("doc.text"), QStringLiteral("regular/file-text.svg")},
        {QStringLiteral("envelope.fill"), QStringLiteral("fill/envelope-fill.svg")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("regular/chat-circle-dots.svg")},
        {QStringLiteral("exclamationmark.bubble.fill"), QStringLiteral("fill/chat-circle-dots-fill.svg")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("regular/warning-circle.svg")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("fill/warning-fill.svg")},
        {QStringLiteral("eye"), QStringLiteral("regular/eye.svg")},
        {QStringLiteral("eye.slash"), QStringLiteral("regular/eye-slash.svg")},
        {QStringLiteral("gearshape"), QStringLiteral("regular/gear.svg")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("fill/gear-fill.svg")},
        {QStringLiteral("info.circle"), QStringLiteral("regular/info.svg")},
        {QStringLiteral("ladybug"), QStringLiteral("fill/bug-fill.svg")},
        {QStringLiteral("ladybug.fill"), QStringLiteral("fill/bug-fill.svg")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("regular/laptop.svg")},
        {QStringLiteral("largecircle.fill.circle"), QStringLiteral("fill/radio-button-fill.svg")},
        {QStringLiteral("lightbulb"), QStringLiteral("regular/lightbulb.svg")},
        {QStringLiteral("lock"), QStringLiteral("regular/lock.svg")},
        {QStringLiteral("lock.fill"), QStringLiteral("fill/lock-fill.svg")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("fill/shield-check-fill.svg")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("regular/magnifying-glass.svg")},
        {QStringLiteral("network"), QStringLiteral("regular/network.svg")},
        {QStringLiteral("pause.fill"), QStringLiteral("fill/pause-fill.svg")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("fill/paper-plane-tilt-fill.svg")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("regular/user-circle.svg")},
        {QStringLiteral("photo"), QStringLiteral("regular/image.svg")},
        {QStringLiteral("play.circle"), QStringLiteral("regular/play-circle.svg")},
        {QStringLiteral("play.fill"), QStringLiteral("fill/play-fill.svg")},
        {QStringLiteral("plus"), QStringLiteral("regular/plus.svg")},
        {QStringLiteral("power"), QStringLiteral("regular/power.svg")},
        {QStringLiteral("record.circle.fill"), QStringLiteral("fill/record-fill.svg")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("regular/sign-out.svg")},
        {QStringLiteral("scribble"), QStringLiteral("regular/scribble.svg")},
        {QStringLiteral("shield.fill"), QStringLiteral("fill/shield-fill.svg")},
        {QStringLiteral("sparkle"), QStringLiteral("regular/sparkle.svg")},
        {QStringLiteral("sparkles"), QStringLiteral("fill/sparkle-fill.svg")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("regular/tray-arrow-down.svg")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("regular/note-pencil.svg")},
        {QStringLiteral("square"), QStringLiteral("regular/square.svg")},
        {QStringLiteral("star"), QStringLiteral("regular/star.svg")},
        {QStringLiteral("star.fill"), QStringLiteral("fill/star-fill.svg")},
        {QStringLiteral("text.bubble"), QStringLiteral("regular/chat-text.svg")},
        {QStringLiteral("trash"), QStringLiteral("regular/trash.svg")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("regular/wifi-x.svg")},
        {QStringLiteral("wifi.slash"), QStringLiteral("regular/wifi-slash.svg")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("regular/wrench.svg")},
        {QStringLiteral("xmark"), QStringLiteral("regular/x.svg")},
        {QStringLiteral("safari"), QStringLiteral("regular/compass.svg")},
        {QStringLiteral("hand.thumbsup"), QStringLiteral("regular/thumbs-up.svg")},
        {QStringLiteral("pencil"), QStringLiteral("regular/pencil-simple.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("fill/x-circle-fill.svg")},
    };
    return files;
}

} // namespace

namespace SymbolNames {

std::optional<QString> iconFile(const QString& symbolName)
{
    const auto it = table().constFind(symbolName);
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
}

QStringList allNames()
{
    QStringList names = table().keys();
    names.sort();
    return names;
}

QString resourcePath(const QString& iconFile) { return QStringLiteral(":/ombrix/icons/") + iconFile; }

} // namespace SymbolNames
