#include "Views/Playback/PlaybackInstall.h"

#include "Views/Components/ViewContext.h"
#include "Views/Playback/VideoPlaybackAnalytics.h"

std::unique_ptr<VideoExpansionState> installPlayback(AnalyticsService& analytics, ViewContext& qml)
{
    auto videoExpansion = std::make_unique<VideoExpansionState>();
    VideoPlaybackAnalytics::setDefaultService(&analytics);
    qml.setContextObject(QStringLiteral("videoExpansion"), videoExpansion.get());
    return videoExpansion;
}
