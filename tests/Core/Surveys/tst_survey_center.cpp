#include "Core/Surveys/SurveyCenter.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/GitHubStarPrompt.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/OmbrixStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

constexpr double kDay = 86400;
const double kNow = 1'790'000'000.0; // after the redesign date

Survey makeSurvey(const QString& id, const QString& audience = QStringLiteral("everyone"),
                  const QString& provider = QStringLiteral("any"), bool askNow = false)
{
    return {id, {{QStringLiteral("q1"), SurveyQuestion::Kind::rating, QStringLiteral("How?"), {}, {}}}, audience,
            provider, askNow};
}

QByteArray queueBody(const QStringList& ids, int pacingDays = 14, const QStringList& askNow = {})
{
    QJsonArray surveys;
    for (const QString& id : ids)
        surveys.append(QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("audience"), QStringLiteral("everyone")},
                                   {QStringLiteral("provider"), QStringLiteral("any")},
                                   {QStringLiteral("ask_now"), askNow.contains(id)},
                                   {QStringLiteral("questions"),
                                    QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("q1")},
                                                           {QStringLiteral("type"), QStringLiteral("rating")},
                                                           {QStringLiteral("prompt"), QStringLiteral("How?")}}}}});
    return QJsonDocument(QJsonObject{{QStringLiteral("surveys"), surveys},
                                     {QStringLiteral("pacing_days"), pacingDays},
                                     {QStringLiteral("new_user_protection_days"), 7}})
        .toJson();
}

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock{kNow};
    OmbrixStandIn service;
    bool optedIn = true;
    bool hasCards = true;
    double firstCardDaysAgo = 8;
    QList<QPair<QString, QVariantMap>> analytics;
    QList<Qt::HANDLE> readThreads;
    std::unique_ptr<SurveyEventReporter> reporter;
    std::unique_ptr<SurveyCenter> center;

    Fixture()
    {
        settings.setString(QStringLiteral("ombrixProviderEndpointV2"), service.baseUrl());
        service.script(QStringLiteral("/v1/surveys/events"), LoopbackResponse::json(200, "{}"));
        const auto capture = [this](const QString& event, const QVariantMap& properties) {
            analytics.append({event, properties});
        };
        reporter = std::make_unique<SurveyEventReporter>(
            SurveyEventReporter::Dependencies{&settings, &clock, SurveyTransport::standard(qApp), capture});
        SurveyCenter::Dependencies deps;
        deps.settings = &settings;
        deps.clock = &clock;
        deps.reporter = reporter.get();
        deps.http = SurveyTransport::standard(qApp);
        deps.hasAnyTimelineCards = [this] {
            readThreads.append(QThread::currentThreadId());
            return hasCards;
        };
        deps.activitySummary = [this](const QDateTime& now) {
            readThreads.append(QThread::currentThreadId());
            return SurveyActivitySummary{now.addMSecs(qint64(-firstCardDaysAgo * kDay * 1000)), 5, 3};
        };
        deps.currentProviderId = [] { return std::optional<QString>(QStringLiteral("gemini")); };
        deps.isOptedIn = [this] { return optedIn; };
        deps.capture = capture;
        deps.appVersion = QStringLiteral("1.2.0");
        center = std::make_unique<SurveyCenter>(deps);
    }
    // The center's reads (into `readThreads`) and both parts' requests to the
    // stand-in run on the global pool and are not waited for.
    ~Fixture()
    {
        center.reset();
        reporter.reset();
        drainGlobalPool();
    }

    void serveQueue(const QByteArray& body)
    {
        service.script(QStringLiteral("/v1/surveys/live"), LoopbackResponse::json(200, body));
    }
    bool check(const QString& source = QStringLiteral("launch"), bool canShow = true)
    {
        QSignalSpy finished(center.get(), &SurveyCenter::checkFinished);
        center->checkForSurvey(source, [canShow] { return canShow; });
        if (!center->isChecking())
            return false;
        return finished.wait(10000);
    }
    QList<QJsonObject> postedEvents() const
    {
        QList<QJsonObject> events;
        for (const LoopbackRequest& request : service.requestsTo(QStringLiteral("/v1/surveys/events")))
            for (const QJsonValue& event : QJsonDocument::fromJson(request.body).object().value("events").toArray())
                events.append(event.toObject());
        return events;
    }
    QStringList postedNames() const
    {
        QStringList names;
        for (const QJsonObject& event : postedEvents())
            names.append(event.value(QStringLiteral("event")).toString());
        return names;
    }
};

} // namespace

class SurveyCenterTest : public QObject {
    Q_OBJECT

private slots:
    void audiences_data()
    {
        QTest::addColumn<QString>("audience");
        QTest::addColumn<double>("days");
        QTest::addColumn<int>("activeTotal");
        QTest::addColumn<int>("activeLastWeek");
        QTest::addColumn<bool>("qualifies");
        QTest::newRow("everyone 6.9 days") << "everyone" << 6.9 << 9 << 3 << false;
        QTest::newRow("everyone 7.0 days") << "everyone" << 7.0 << 9 << 3 << true;
        QTest::newRow("new users 6.99 days") << "new_users" << 6.99 << 1 << 1 << true;
        QTest::newRow("new users 7 days") << "new_users" << 7.0 << 1 << 1 << false;
        QTest::newRow("New_users case differs") << "New_users" << 1.0 << 1 << 1 << false;
        QTest::newRow("regulars one day last week") << "regulars" << 14.0 << 9 << 1 << false;
        QTest::newRow("regulars two days last week") << "regulars" << 14.0 << 9 << 2 << true;
        QTest::newRow("gone quiet") << "gone_quiet" << 1.0 << 5 << 1 << true;
        QTest::newRow("gone quiet still active") << "gone_quiet" << 100.0 << 5 << 2 << false;
        QTest::newRow("pre redesign before") << "pre_redesign" << 30.0 << 1 << 1 << true; // kNow - 30 d < 2026-09-07
        QTest::newRow("pre redesign after") << "pre_redesign" << 1.0 << 1 << 1 << false;
    }
    void audiences()
    {
        QFETCH(QString, audience);
        QFETCH(double, days);
        QFETCH(int, activeTotal);
        QFETCH(int, activeLastWeek);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(kNow * 1000), Qt::UTC);
        const SurveyActivitySummary activity{now.addMSecs(qint64(-days * kDay * 1000)), activeTotal, activeLastWeek};
        QTEST(SurveyCenter::qualifies(makeSurvey(QStringLiteral("s"), audience), activity, 7, now, QStringLiteral("gemini")),
              "qualifies");
    }

    void providerAndFirstCardGate()
    {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(kNow * 1000), Qt::UTC);
        const SurveyActivitySummary old{now.addDays(-30), 9, 3};
        const Survey gemini = makeSurvey(QStringLiteral("s"), QStringLiteral("everyone"), QStringLiteral("gemini"));
        QVERIFY(SurveyCenter::qualifies(gemini, old, 7, now, QStringLiteral("gemini")));
        QVERIFY(!SurveyCenter::qualifies(gemini, old, 7, now, QStringLiteral("claude")));
        QVERIFY(!SurveyCenter::qualifies(gemini, old, 7, now, std::nullopt));
        QVERIFY(SurveyCenter::qualifies(makeSurvey(QStringLiteral("s")), old, 7, now, std::nullopt));
        QVERIFY(!SurveyCenter::qualifies(makeSurvey(QStringLiteral("s"), QStringLiteral("gone_quiet")),
                                         SurveyActivitySummary{std::nullopt, 9, 0}, 7, now, std::nullopt));
    }

    void pacing_data()
    {
        QTest::addColumn<double>("surveyHoursAgo"); // < 0: never shown
        QTest::addColumn<double>("starHoursAgo");   // < 0: never shown
        QTest::addColumn<bool>("askNowShownBefore");
        QTest::addColumn<bool>("plainDue");
        QTest::addColumn<bool>("askNowDue");
        QTest::newRow("nothing shown") << -1.0 << -1.0 << false << true << true;
        QTest::newRow("survey 13 days ago") << 13 * 24.0 << -1.0 << false << false << true;
        QTest::newRow("survey 14 days ago") << 14 * 24.0 << -1.0 << false << true << true;
        QTest::newRow("star 19 hours ago") << -1.0 << 19.0 << false << false << true;
        QTest::newRow("star 20 hours ago") << -1.0 << 20.0 << false << true << true;
        QTest::newRow("ask-now already shown") << 13 * 24.0 << -1.0 << true << false << false;
    }
    void pacing()
    {
        QFETCH(double, surveyHoursAgo);
        QFETCH(double, starHoursAgo);
        QFETCH(bool, askNowShownBefore);
        Fixture f;
        const auto ago = [&](double hours) {
            return QDateTime::fromMSecsSinceEpoch(qint64((kNow - hours * 3600) * 1000));
        };
        if (surveyHoursAgo >= 0)
            f.settings.setDate(SurveyCenter::lastShownAtKey(), ago(surveyHoursAgo));
        if (starHoursAgo >= 0)
            f.settings.setDate(GitHubStarPromptState::lastShownAtKey(), ago(starHoursAgo));
        if (askNowShownBefore)
            f.settings.setValue(SurveyCenter::shownAskNowIdsKey(), QJsonArray{QStringLiteral("now")});
        QTEST(f.center->isDue(makeSurvey(QStringLiteral("plain")), 14), "plainDue");
        QTEST(f.center->isDue(makeSurvey(QStringLiteral("now"), QStringLiteral("everyone"), QStringLiteral("any"), true), 14),
              "askNowDue");
    }

    void checkPresentsTheFirstDueCandidateAndReadsStorageOffTheMainThread()
    {
        Fixture f;
        f.serveQueue(queueBody({QStringLiteral("A"), QStringLiteral("B")}));
        QVERIFY(f.check());
        QCOMPARE(f.center->activeSurveyId(), QStringLiteral("A"));
        QCOMPARE(f.readThreads.size(), 2);
        for (Qt::HANDLE thread : std::as_const(f.readThreads))
            QVERIFY(thread != QThread::currentThreadId());
        // "eligible" once for each candidate, then "shown" with the source.
        QTRY_COMPARE(f.postedNames(), (QStringList{"eligible", "eligible", "shown"}));
        const QJsonObject shown = f.postedEvents().last();
        const QJsonObject context = shown.value(QStringLiteral("context")).toObject();
        QCOMPARE(context.value(QStringLiteral("source")).toString(), QStringLiteral("launch"));
        QCOMPARE(context.value(QStringLiteral("provider")).toString(), QStringLiteral("gemini"));
        QCOMPARE(context.value(QStringLiteral("weeks_using")).toInt(), 1);
        QCOMPARE(context.value(QStringLiteral("app_version")).toString(), QStringLiteral("1.2.0"));

        // While the card is up no check starts.
        QVERIFY(!f.check(QStringLiteral("new_card")));
        QVERIFY(!f.center->lastCheckRequest()->started);

        // The card answers 4 and completes: never presented again.
        const Survey a = *f.center->activeSurvey();
        f.center->recordAnswer(SurveyAnswer::ratingValue(4), a.questions.first(), a);
        f.center->recordCompleted(a);
        f.center->close();
        QTRY_COMPARE(f.postedNames().mid(3), (QStringList{"answered", "completed"}));
        QCOMPARE(f.postedEvents()[3].value(QStringLiteral("answer")).toInt(), 4);
        f.clock.advance(15 * kDay);
        QVERIFY(f.check());
        QCOMPARE(f.center->activeSurveyId(), QStringLiteral("B"));
    }

    void withoutCardsOrWithTheScreenTakenNothingIsFetched()
    {
        Fixture f;
        f.serveQueue(queueBody({QStringLiteral("A")}));
        f.hasCards = false;
        QVERIFY(f.check());
        QVERIFY(!f.center->isShowingSurvey());
        QVERIFY(f.service.requestsTo(QStringLiteral("/v1/surveys/live")).isEmpty());
        f.hasCards = true;
        QVERIFY(!f.check(QStringLiteral("launch"), false));
        QVERIFY(f.service.requestsTo(QStringLiteral("/v1/surveys/live")).isEmpty());
    }

    void queueIsCachedAndAFailedFetchKeepsTheOldOne()
    {
        Fixture f;
        f.firstCardDaysAgo = 1; // "everyone" does not qualify: nothing is presented
        f.serveQueue(queueBody({QStringLiteral("A")}));
        QVERIFY(f.check());
        f.clock.advance(899);
        QVERIFY(f.check());
        QCOMPARE(f.service.requestsTo(QStringLiteral("/v1/surveys/live")).size(), 1);
        f.clock.advance(2);
        f.service.script(QStringLiteral("/v1/surveys/live"), LoopbackResponse::json(500, "{}"));
        QVERIFY(f.check());
        QCOMPARE(f.service.requestsTo(QStringLiteral("/v1/surveys/live")).size(), 2);
        QVERIFY(f.analytics.contains(qMakePair(QStringLiteral("survey_fetch_failed"),
                                               QVariantMap{{QStringLiteral("error"), QStringLiteral("badServerResponse")}})));
        f.firstCardDaysAgo = 8; // the cached queue is still used
        QVERIFY(f.check());
        QCOMPARE(f.center->activeSurveyId(), QStringLiteral("A"));
        QCOMPARE(f.service.requestsTo(QStringLiteral("/v1/surveys/live")).size(), 3); // and fetched again
    }

    void optedOutEventsCarryOnlyTheFlag()
    {
        Fixture f;
        f.optedIn = false;
        f.serveQueue(queueBody({QStringLiteral("A")}));
        QVERIFY(f.check());
        const Survey a = *f.center->activeSurvey();
        f.center->dismiss(a, a.questions.first());
        QVERIFY(!f.center->isShowingSurvey());
        QTRY_COMPARE(f.postedNames(), (QStringList{"shown", "dismissed"}));
        // Only the flag, and the source of the "shown" event.
        QCOMPARE(f.postedEvents().first().value(QStringLiteral("context")).toObject(),
                 (QJsonObject{{QStringLiteral("analytics_enabled"), false}, {QStringLiteral("source"), QStringLiteral("launch")}}));
        QCOMPARE(f.postedEvents().last().value(QStringLiteral("context")).toObject(),
                 (QJsonObject{{QStringLiteral("analytics_enabled"), false}}));
        QVERIFY(f.analytics.isEmpty() || f.analytics.first().first != QStringLiteral("survey_eligible"));
        QCOMPARE(f.postedEvents().last().value(QStringLiteral("question_id")).toString(), QStringLiteral("q1"));
        QVERIFY(f.settings.value(SurveyCenter::finishedIdsKey()).toArray().contains(QStringLiteral("A")));
    }
};

QTEST_GUILESS_MAIN(SurveyCenterTest)
#include "tst_survey_center.moc"
