#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// Where the focus overlay shows its creature, kept as its text under "flowNudgeVariant".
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
// Top and peek hang from the top of the screen; side stands at the right edge.
inline bool flowNudgeVariantAnchorsToTop(FlowNudgeVariant variant) { return variant != FlowNudgeVariant::side; }
