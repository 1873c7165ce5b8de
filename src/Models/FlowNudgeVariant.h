#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// How a focus session nudges the user back, kept as its text under "flowNudgeVariant".
enum class FlowNudgeVariant { side, top, peek };

QString flowNudgeVariantText(FlowNudgeVariant variant);
std::optional<FlowNudgeVariant> flowNudgeVariantFromText(const QString& text);
// The name the menu shows: "Side", "Drop from top", "Peek from top".
QString flowNudgeVariantTitle(FlowNudgeVariant variant);
// The variant after this one in the cycle side → top → peek → side.
FlowNudgeVariant nextFlowNudgeVariant(FlowNudgeVariant variant);

inline QString flowNudgeVariantKey() { return QStringLiteral("flowNudgeVariant"); }
// The stored variant; side when absent or not one of the three texts.
FlowNudgeVariant currentFlowNudgeVariant(const SettingsStore& settings);
void setCurrentFlowNudgeVariant(SettingsStore& settings, FlowNudgeVariant variant);
