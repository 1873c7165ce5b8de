#include "Views/Inspector/InspectorQml.h"

#include "Views/Playback/SlideshowPlaybackModel.h"
#include "Views/Playback/VideoExpansionState.h"
#include "Views/Playback/VideoPlaybackAnalytics.h"
#include "Views/Playback/VideoPlayerModel.h"
#include "Views/Inspector/RetryCoordinator.h"
#include "Views/Inspector/ActivityCardModel.h"
#include "Views/Playback/PlaybackImageItem.h"
#include "Views/Playback/ScrubberModel.h"
#include "Views/Playback/VideoThumbnailModel.h"

#include <QQmlEngine>

void registerInspectorQmlTypes()
{
    const char* const module = "Ombrix.Inspector";
    qmlRegisterType<PlaybackImageItem>(module, 1, 0, "PlaybackImage");
    qmlRegisterType<ScrubberModel>(module, 1, 0, "ScrubberModel");
    qmlRegisterType<VideoPlayerModel>(module, 1, 0, "VideoPlayerModel");
    qmlRegisterType<VideoPlaybackAnalytics>(module, 1, 0, "VideoPlaybackAnalytics");
    qmlRegisterType<VideoThumbnailModel>(module, 1, 0, "VideoThumbnailModel");
    qmlRegisterType<VideoExpansionState>(module, 1, 0, "VideoExpansionState");
    qmlRegisterUncreatableType<ActivityCardModel>(module, 1, 0, "ActivityCardModel",
                                                  QStringLiteral("The window owns the inspector's model."));
    qmlRegisterUncreatableType<SlideshowPlaybackModel>(module, 1, 0, "SlideshowPlaybackModel",
                                                       QStringLiteral("The inspector makes the slideshow's model."));
    qmlRegisterUncreatableType<RetryCoordinator>(module, 1, 0, "RetryCoordinator",
                                                 QStringLiteral("The window owns the retry coordinator."));
}
