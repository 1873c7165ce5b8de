#include "Core/Surveys/SurveyEventReporter.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "helpers/OmbrixStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kEvents = QStringLiteral("/v1/surveys/events");

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock;
    OmbrixStandIn service;
    QList<QVariantMap> failures;
    SurveyEventReporter reporter{{&settings, &clock, SurveyTransport::standard(qApp),
                                  [this](const QString& event, const QVariantMap& properties) {
                                      if (event == QLatin1String("survey_submit_failed"))
                                          failures.append(properties);
                                  }}};

    Fixture() { settings.setString(QStringLiteral("ombrixProviderEndpointV2"), service.baseUrl()); }

    SurveyEvent event(const QString& survey, const QString& name, int n = 0)
    {
        return SurveyEvent::make(survey, name, clock.now(), QStringLiteral("q%1").arg(n));
    }
    void queue(const QList<SurveyEvent>& events)
    {
        QJsonArray array;
        for (const SurveyEvent& e : events)
            array.append(e.toJson());
        settings.setData(SurveyEventReporter::pendingEventsKey(), QJsonDocument(array).toJson());
    }
    void flushAndWait()
    {
        bool done = false;
        reporter.flush([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    }
    QList<QJsonArray> batches() const
    {
        QList<QJsonArray> sent;
        for (const LoopbackRequest& request : service.requestsTo(kEvents))
            sent.append(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("events")).toArray());
        return sent;
    }
};

} // namespace

class SurveyEventReporterTest : public QObject {
    Q_OBJECT

private slots:
    void capDropsLeastValuableEventsFirst()
    {
        ManualClock clock;
        QList<SurveyEvent> events;
        for (int i = 0; i < 280; ++i)
            events.append(SurveyEvent::make(QStringLiteral("s"), QStringLiteral("answered"), clock.now()));
        for (int i = 0; i < 20; ++i)
            events.append(SurveyEvent::make(QStringLiteral("s"), QStringLiteral("eligible"), clock.now()));
        const QString oldestEligible = events[280].clientEventId;
        events.append(SurveyEvent::make(QStringLiteral("s"), QStringLiteral("completed"), clock.now()));
        QList<SurveyEvent> kept = SurveyEventReporter::trimmed(events);
        QCOMPARE(kept.size(), 300);
        QVERIFY(std::none_of(kept.cbegin(), kept.cend(), [&](const SurveyEvent& e) { return e.clientEventId == oldestEligible; }));
        QCOMPARE(kept.last().event, QStringLiteral("completed"));

        // None of the droppable kinds: the oldest goes.
        events = QList<SurveyEvent>(301, SurveyEvent::make(QStringLiteral("s"), QStringLiteral("answered"), clock.now()));
        events.first().clientEventId = QStringLiteral("oldest");
        kept = SurveyEventReporter::trimmed(events);
        QCOMPARE(kept.size(), 300);
        QVERIFY(kept.first().clientEventId != QStringLiteral("oldest"));
    }

    void deliversInBatchesOfFifty()
    {
        Fixture f;
        f.service.script(kEvents, LoopbackResponse::json(204, {}));
        QList<SurveyEvent> events;
        for (int i = 0; i < 120; ++i)
            events.append(f.event(QStringLiteral("s"), QStringLiteral("answered"), i));
        f.queue(events);
        f.flushAndWait();
        const auto sent = f.batches();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].size(), 50);
        QCOMPARE(sent[1].size(), 50);
        QCOMPARE(sent[2].size(), 20);
        QCOMPARE(sent[0].first().toObject().value(QStringLiteral("question_id")).toString(), QStringLiteral("q0"));
        QVERIFY(!f.settings.contains(SurveyEventReporter::pendingEventsKey()));
        const auto requests = f.service.requestsTo(kEvents);
        QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/json"));
        QVERIFY(requests.first().header("Authorization").isEmpty());
        const QString device = QJsonDocument::fromJson(requests.first().body).object().value("device_id").toString();
        QCOMPARE(device, f.settings.stringValue(SurveyEventReporter::deviceIdKey()).value_or(QString()));
        QVERIFY(!device.isEmpty());
    }

    void failedBatchStaysAndItsSurveysGetOneFailedEvent()
    {
        Fixture f;
        f.service.script(kEvents, LoopbackResponse::json(500, "{}"));
        f.queue({f.event(QStringLiteral("A"), QStringLiteral("answered")), f.event(QStringLiteral("B"), QStringLiteral("answered"))});
        f.flushAndWait();
        QCOMPARE(f.reporter.pendingEvents().size(), 2);
        QCOMPARE(f.failures, (QList<QVariantMap>{{{QStringLiteral("pending_events"), 2}}}));
        QCOMPARE(f.settings.value(SurveyEventReporter::failedSurveyIdsKey()).toArray().size(), 2);

        // A second failure adds one "failed" event per survey, not two.
        f.flushAndWait();
        f.flushAndWait();
        QList<SurveyEvent> pending = f.reporter.pendingEvents();
        QCOMPARE(pending.size(), 4);
        QCOMPARE(pending[2].event, QStringLiteral("failed"));
        QCOMPARE(pending[2].context.value(QStringLiteral("source")), SurveyJSONValue::string(QStringLiteral("submit")));
        QCOMPARE(QSet<QString>({pending[2].surveyId, pending[3].surveyId}), (QSet<QString>{"A", "B"}));

        // Working again: everything goes, the old events first.
        f.service.script(kEvents, LoopbackResponse::json(200, "{}"));
        f.service.clearRequests();
        f.flushAndWait();
        QCOMPARE(f.batches().size(), 1);
        QCOMPARE(f.batches().first().size(), 4);
        QCOMPARE(f.batches().first().first().toObject().value("event").toString(), QStringLiteral("answered"));
        QVERIFY(f.reporter.pendingEvents().isEmpty());
    }

    void recordsInQuickSuccessionGoTogetherAndNothingGoesWithoutAnAddress()
    {
        Fixture f;
        f.service.script(kEvents, LoopbackResponse::json(200, "{}"));
        f.reporter.record(f.event(QStringLiteral("A"), QStringLiteral("shown")));
        f.reporter.record(f.event(QStringLiteral("A"), QStringLiteral("answered")));
        QTRY_VERIFY(f.reporter.pendingEvents().isEmpty());
        QTRY_VERIFY(!f.reporter.isFlushing());
        int sentEvents = 0;
        for (const QJsonArray& batch : f.batches())
            sentEvents += batch.size();
        QCOMPARE(sentEvents, 2);

        f.settings.remove(QStringLiteral("ombrixProviderEndpointV2"));
        f.service.clearRequests();
        f.reporter.record(f.event(QStringLiteral("A"), QStringLiteral("completed")));
        f.flushAndWait();
        QVERIFY(f.service.requestsTo(kEvents).isEmpty());
        QCOMPARE(f.reporter.pendingEvents().size(), 1);
        QVERIFY(f.failures.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SurveyEventReporterTest)
#include "tst_survey_event_reporter.moc"
