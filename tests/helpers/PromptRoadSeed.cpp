#include "helpers/PromptRoadSeed.h"

#include "helpers/AppSandbox.h"
#include "helpers/OmbrixStandIn.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QJsonArray>
#include <QJsonDocument>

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

void seedStarPrompt(AppSandbox& sandbox, const QJsonObject& settings)
{
    sandbox.installOnLoginPath(QStringLiteral("gh"), TestPaths::source("/fixtures/gh/fake-gh"));
    seedOnboardedTimeline(sandbox, QDateTime::currentDateTime().addDays(-1), {QStringLiteral("Planned the week")},
                          settings);
}

namespace {

QByteArray threeQuestions()
{
    const QJsonArray questions{
        QJsonObject{{u"id"_qs, u"enjoy"_qs}, {u"type"_qs, u"rating"_qs}, {u"prompt"_qs, u"How much do you enjoy your timeline?"_qs}},
        QJsonObject{{u"id"_qs, u"topic"_qs},
                    {u"type"_qs, u"single"_qs},
                    {u"prompt"_qs, u"What should we look at first?"_qs},
                    {u"choices"_qs, QJsonArray{u"Billing"_qs, u"Reports"_qs}}},
        QJsonObject{{u"id"_qs, u"wishes"_qs},
                    {u"type"_qs, u"multi"_qs},
                    {u"prompt"_qs, u"What would you like more of?"_qs},
                    {u"choices"_qs, QJsonArray{u"Speed"_qs, u"Design"_qs, u"Price"_qs}}}};
    const QJsonObject survey{{u"id"_qs, u"keys-survey"_qs},
                             {u"audience"_qs, u"everyone"_qs},
                             {u"provider"_qs, u"any"_qs},
                             {u"ask_now"_qs, false},
                             {u"questions"_qs, questions}};
    return QJsonDocument(QJsonObject{{u"surveys"_qs, QJsonArray{survey}},
                                     {u"pacing_days"_qs, 14},
                                     {u"new_user_protection_days"_qs, 7}})
        .toJson();
}

} // namespace

void seedSurvey(AppSandbox& sandbox, OmbrixStandIn& service, QJsonObject settings)
{
    service.script(u"/v1/surveys/live"_qs, LoopbackResponse::json(200, threeQuestions()));
    service.script(u"/v1/surveys/events"_qs, LoopbackResponse::json(200, "{}"));
    settings.insert(u"gitHubStarPromptDone"_qs, true);
    settings.insert(u"ombrixProviderEndpointV2"_qs, service.baseUrl());
    seedOnboardedTimeline(sandbox, QDateTime::currentDateTime().addDays(-8), {u"Planned the week"_qs, u"Wrote notes"_qs},
                          settings);
}
