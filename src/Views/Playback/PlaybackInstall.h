#pragma once

#include "Views/Playback/VideoExpansionState.h"

#include <memory>

class AnalyticsService;
class ViewContext;

// The window's one expanded video ("videoExpansion"), and where the players'
// usage events go.
std::unique_ptr<VideoExpansionState> installPlayback(AnalyticsService& analytics, ViewContext& qml);
