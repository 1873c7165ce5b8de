#include "Core/Focus/FlowAgentSettings.h"

#include "Platform/SettingsStore.h"

namespace {

// A stored number (0 when missing or not a number, as the bound rules expect).
double number(const SettingsStore& settings, const char* key)
{
    return settings.doubleValue(QString::fromLatin1(key)).value_or(0);
}

} // namespace

FlowAgentSettings::FlowAgentSettings(SettingsStore& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    agentEnabled = settings.boolValue(QStringLiteral("flowAgentEnabled")).value_or(true);
    model = settings.stringValue(QStringLiteral("flowAgentModel")).value_or(QString());
    if (model.isEmpty())
        model = defaultModel();
    reasoningEffort = settings.stringValue(QStringLiteral("flowAgentReasoning")).value_or(QString());
    if (!QStringList{QStringLiteral("none"), QStringLiteral("minimal"), QStringLiteral("low"), QStringLiteral("medium"),
                     QStringLiteral("high")}
             .contains(reasoningEffort))
        reasoningEffort = QStringLiteral("low");
    // Each rule is written so that NaN fails it and reads as the default.
    const double tick = number(settings, "flowAgentTickSeconds");
    tickSeconds = tick >= 5 ? tick : 15;
    const double height = number(settings, "flowAgentShotHeight");
    screenshotHeight = height >= 240 ? static_cast<qint64>(height) : 1080;
    const double quality = number(settings, "flowAgentJpegQuality");
    jpegQuality = quality > 0 ? quality : 0.6;
    const double failures = number(settings, "flowAgentMaxFailures");
    maxFailures = failures >= 1 ? static_cast<qint64>(failures) : 3;
    textOnly = settings.boolValue(QStringLiteral("flowAgentTextOnly")).value_or(false);
    const double timeout = number(settings, "flowAgentTickTimeout");
    tickTimeoutSeconds = timeout >= 10 ? timeout : 60;
    briefingTemplate = settings.stringValue(QStringLiteral("flowAgentBriefing")).value_or(QString());
    extraInstructions = settings.stringValue(QStringLiteral("flowAgentExtra")).value_or(QString());
    const double timeline = number(settings, "flowAgentTimelineSeconds");
    timelineEverySeconds = timeline >= 15 ? timeline : 60;
    const double breakCard = number(settings, "flowBreakOverlaySeconds");
    breakOverlaySeconds = breakCard > 0 ? breakCard : 8;
    const double toast = number(settings, "flowToastSeconds");
    toastSeconds = toast > 0 ? toast : 4;
    const double praise = number(settings, "flowPraiseSeconds");
    praiseSeconds = praise > 0 ? praise : 5;
    sideOffsetY = number(settings, "flowOverlaySideOffsetY");
    topOffsetX = number(settings, "flowOverlayTopOffsetX");
    peekOffsetX = number(settings, "flowOverlayPeekOffsetX");
}

void FlowAgentSettings::setTickSeconds(double seconds)
{
    tickSeconds = seconds;
    emit tickSecondsChanged();
    m_settings.setValue(QStringLiteral("flowAgentTickSeconds"), seconds);
}

double FlowAgentSettings::positionOffset(FlowNudgeVariant variant) const
{
    switch (variant) {
    case FlowNudgeVariant::side: return sideOffsetY;
    case FlowNudgeVariant::top: return topOffsetX;
    case FlowNudgeVariant::peek: return peekOffsetX;
    }
    Q_UNREACHABLE();
}

void FlowAgentSettings::setPositionOffset(double value, FlowNudgeVariant variant)
{
    switch (variant) {
    case FlowNudgeVariant::side:
        sideOffsetY = value;
        m_settings.setValue(QStringLiteral("flowOverlaySideOffsetY"), value);
        break;
    case FlowNudgeVariant::top:
        topOffsetX = value;
        m_settings.setValue(QStringLiteral("flowOverlayTopOffsetX"), value);
        break;
    case FlowNudgeVariant::peek:
        peekOffsetX = value;
        m_settings.setValue(QStringLiteral("flowOverlayPeekOffsetX"), value);
        break;
    }
    emit positionOffsetChanged();
}
