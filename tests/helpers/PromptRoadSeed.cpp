#include "helpers/PromptRoadSeed.h"

#include "helpers/AppSandbox.h"
#include "helpers/TimelineSeed.h"

void seedOnboardedTimeline(AppSandbox& sandbox, const QDateTime& firstStart, const QStringList& titles,
                           QJsonObject settings)
{
    settings.insert(QStringLiteral("didOnboard"), true);
    settings.insert(QStringLiteral("isRecording"), false);
    sandbox.writeSettings(settings);
    TimelineSeed seed(sandbox.storage());
    QDateTime start = firstStart;
    for (const QString& title : titles) {
        seed.card(start, start.addSecs(1800), title, QStringLiteral("Work"));
        start = start.addSecs(3600);
    }
    sandbox.closeStorage();
}
