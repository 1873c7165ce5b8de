#include "Views/Timeline/TimelineInstall.h"

#include "Platform/Clock.h"
#include "Views/Timeline/TimelineViewServices.h"

void installTimeline(const Clock& clock)
{
    TimelineViewServices services = TimelineViewServices::standard();
    services.now = [&clock] { return clock.now(); };
    TimelineViewServices::install(services);
}
