#pragma once

#include "Core/Focus/FlowNudgeVariant.h"

#include <QObject>
#include <QString>

class SettingsStore;

// The tunable values of focus mode, read from the settings store once when the
// object is made (each against its lower bound) and written through on every
// assignment. No screen edits them; a value stored before launch applies at
// the next launch.
class FlowAgentSettings : public QObject {
    Q_OBJECT
public:
    explicit FlowAgentSettings(SettingsStore& settings, QObject* parent = nullptr);

    bool agentEnabled = true;
    QString model;
    QString reasoningEffort;
    double tickSeconds = 15;
    qint64 screenshotHeight = 1080;
    double jpegQuality = 0.6;
    qint64 maxFailures = 3;
    bool textOnly = false;
    double tickTimeoutSeconds = 60;
    QString briefingTemplate;
    QString extraInstructions;
    double timelineEverySeconds = 60;
    double breakOverlaySeconds = 8;
    double toastSeconds = 4;
    double praiseSeconds = 5;
    double sideOffsetY = 0;
    double topOffsetX = 0;
    double peekOffsetX = 0;

    static QString defaultModel() { return QStringLiteral("gpt-6-astra"); }

    // Assignments that observers see and that are stored under their keys.
    void setTickSeconds(double seconds);
    double positionOffset(FlowNudgeVariant variant) const;
    void setPositionOffset(double value, FlowNudgeVariant variant);

signals:
    void tickSecondsChanged();
    void positionOffsetChanged();

private:
    SettingsStore& m_settings;
};
