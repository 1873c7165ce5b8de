#pragma once

#include "Views/Components/SharedSingleton.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The named colours of the settings panel and the views drawn like it, the
// QML singleton `SettingsStyle`. Most adapt to the appearance they are drawn
// in; the status colours and `destructive` do not. Views ask for the palette
// of their own appearance, so a sheet pinned to the light appearance stays
// light whatever the desktop uses.
class SettingsStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static SettingsStyle& instance();
    static SettingsStyle* create(QQmlEngine*, QJSEngine*) { return sharedQmlSingleton(instance()); }

    // Every colour by name ("text", "secondary", "meta", "divider",
    // "subtleFill", "editorFill", "editorBorder", "ink", "primaryButtonFill",
    // "destructive", "statusGood", "statusWarn", "statusBad").
    Q_INVOKABLE QVariantMap palette(bool dark) const;
    static QColor color(const QString& name, bool dark);
    // The colour of a status dot's state: "good", "idle", "warn" or "bad".
    Q_INVOKABLE QColor statusColor(const QString& state, bool dark) const;
    // The fill of a question's confirming button, under white words: the
    // destructive colour for one that deletes; otherwise the primary fill,
    // taken darker in the dark appearance, where white words on the primary
    // fill stand only 3.7:1.
    Q_INVOKABLE QColor questionButtonFill(bool destructive, bool dark) const;

private:
    SettingsStyle() = default;
};
