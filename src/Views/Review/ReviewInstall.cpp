#include "Views/Review/ReviewInstall.h"

#include "Platform/Clock.h"
#include "Views/Review/TimelineReviewServices.h"

void installReview(const Clock& clock)
{
    TimelineReviewServices services = TimelineReviewServices::standard();
    services.now = [&clock] { return clock.now(); };
    TimelineReviewServices::install(services);
}
