#include "Core/Focus/FlowNudgeVariant.h"

#include "Platform/SettingsStore.h"

QString flowNudgeVariantText(FlowNudgeVariant variant)
{
    switch (variant) {
    case FlowNudgeVariant::side: return QStringLiteral("side");
    case FlowNudgeVariant::top: return QStringLiteral("top");
    case FlowNudgeVariant::peek: return QStringLiteral("peek");
    }
    Q_UNREACHABLE();
}

std::optional<FlowNudgeVariant> flowNudgeVariantFromText(const QString& text)
{
    for (const auto variant : {FlowNudgeVariant::side, FlowNudgeVariant::top, FlowNudgeVariant::peek}) {
        if (flowNudgeVariantText(variant) == text)
            return variant;
    }
    return std::nullopt;
}

QString flowNudgeVariantTitle(FlowNudgeVariant variant)
{
    switch (variant) {
    case FlowNudgeVariant::side: return QStringLiteral("Side");
    case FlowNudgeVariant::top: return QStringLiteral("Drop from top");
    case FlowNudgeVariant::peek: return QStringLiteral("Peek from top");
    }
    Q_UNREACHABLE();
}

FlowNudgeVariant nextFlowNudgeVariant(FlowNudgeVariant variant)
{
    switch (variant) {
    case FlowNudgeVariant::side: return FlowNudgeVariant::top;
    case FlowNudgeVariant::top: return FlowNudgeVariant::peek;
    case FlowNudgeVariant::peek: return FlowNudgeVariant::side;
    }
    Q_UNREACHABLE();
}

FlowNudgeVariant currentFlowNudgeVariant(const SettingsStore& settings)
{
    return flowNudgeVariantFromText(settings.stringValue(flowNudgeVariantKey()).value_or(QString()))
        .value_or(FlowNudgeVariant::side);
}

void setCurrentFlowNudgeVariant(SettingsStore& settings, FlowNudgeVariant variant)
{
    settings.setString(flowNudgeVariantKey(), flowNudgeVariantText(variant));
}
