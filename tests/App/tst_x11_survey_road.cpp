// An in-app survey in the whole program: the hosted stand-in publishes a
// one-question survey for everyone, the timeline holds cards from eight days
// ago, and the card "Ombrix survey" comes up on its own after launch. Rating
// it 4 posts "shown", "answered" (4) and "completed" to the stand-in.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/OmbrixStandIn.h"
#include "helpers/PromptRoadSeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

namespace {

QByteArray liveQueue()
{
    const QJsonObject question{{u"id"_qs, u"enjoy"_qs},
                               {u"type"_qs, u"rating"_qs},
                               {u"prompt"_qs, u"How much do you enjoy your timeline?"_qs}};
    const QJsonObject survey{{u"id"_qs, u"road-survey"_qs},
                             {u"audience"_qs, u"everyone"_qs},
                             {u"provider"_qs, u"any"_qs},
                             {u"ask_now"_qs, false},
                             {u"questions"_qs, QJsonArray{question}}};
    return QJsonDocument(QJsonObject{{u"surveys"_qs, QJsonArray{survey}},
                                     {u"pacing_days"_qs, 14},
                                     {u"new_user_protection_days"_qs, 7}})
        .toJson();
}

QList<QJsonObject> postedEvents(const OmbrixStandIn& service)
{
    QList<QJsonObject> events;
    for (const LoopbackRequest& request : service.requestsTo(u"/v1/surveys/events"_qs))
        for (const QJsonValue& event : QJsonDocument::fromJson(request.body).object().value(u"events"_qs).toArray())
            events.append(event.toObject());
    return events;
}

QStringList eventNames(const OmbrixStandIn& service)
{
    QStringList names;
    for (const QJsonObject& event : postedEvents(service))
        names.append(event.value(u"event"_qs).toString());
    return names;
}


} // namespace

class SurveyRoadTest : public QObject {
    Q_OBJECT

private slots:
    void standInSurveyIsAnsweredFromTheCard()
    {
        OmbrixStandIn service;
        service.script(u"/v1/surveys/live"_qs, LoopbackResponse::json(200, liveQueue()));
        service.script(u"/v1/surveys/events"_qs, LoopbackResponse::json(200, "{}"));

        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedOnboardedTimeline(sandbox, QDateTime::currentDateTime().addDays(-8), {u"Planned the week"_qs, u"Wrote notes"_qs},
                              {{u"gitHubStarPromptDone"_qs, true}, {u"ombrixProviderEndpointV2"_qs, service.baseUrl()}});

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(u"Ombrix survey"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QCOMPARE(service.requestsTo(u"/v1/surveys/live"_qs).size(), 1);
        QVERIFY2(sandbox.pressAccessible(u"4 out of 5"_qs, u"push button"_qs), qPrintable(sandbox.accessibleTree()));

        // ("eligible" goes first while the person is opted in to usage analytics.)
        const auto shownOn = [&] {
            QStringList names = eventNames(service);
            names.removeAll(u"eligible"_qs);
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownOn(), (QStringList{u"shown"_qs, u"answered"_qs, u"completed"_qs}), 30000);
        QJsonObject answered;
        for (const QJsonObject& event : postedEvents(service))
            if (event.value(u"event"_qs).toString() == u"answered"_qs)
                answered = event;
        QCOMPARE(answered.value(u"survey_id"_qs).toString(), u"road-survey"_qs);
        QCOMPARE(answered.value(u"question_id"_qs).toString(), u"enjoy"_qs);
        QCOMPARE(answered.value(u"answer"_qs).toInt(), 4);
        QCOMPARE(sandbox.settings().value(u"surveyFinishedIds"_qs).toArray(), QJsonArray{u"road-survey"_qs});
        // The card leaves two seconds after the thanks.
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(u"Ombrix survey"_qs), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(SurveyRoadTest)
#include "tst_x11_survey_road.moc"
