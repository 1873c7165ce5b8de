#include "Core/AI/ChatEventStream.h"
#include "Core/AI/Gemini/GeminiDashboardTools.h"
#include "Core/AI/Gemini/GeminiTestSupport.h"
#include "helpers/GeminiStandIn.h"

#include <QtTest>

namespace {

// A journal in memory; `failing` makes every read fail as a broken database would.
struct MemoryJournal : DashboardJournalReading {
    QList<TimelineCard> cards;
    QList<Observation> observations;
    bool failing = false;

    std::optional<QList<TimelineCard>> cardsForDay(const QString& day) override
    {
        if (failing)
            return std::nullopt;
        QList<TimelineCard> found;
        for (const TimelineCard& card : cards) {
            if (card.day == day)
                found.append(card);
        }
        return found;
    }
    std::optional<QList<TimelineCard>> cardsInRange(const QDateTime&, const QDateTime&) override
    {
        return failing ? std::nullopt : std::optional(cards);
    }
    std::optional<QList<Observation>> observationsInRange(const QDateTime& from, const QDateTime& to) override
    {
        if (failing)
            return std::nullopt;
        QList<Observation> found;
        for (const Observation& o : observations) {
            if (o.endTs > from.toSecsSinceEpoch() && o.startTs < to.toSecsSinceEpoch())
                found.append(o);
        }
        return found;
    }
};

TimelineCard journalCard(const QString& day, const QString& title, const QString& detail = QString())
{
    TimelineCard c;
    c.day = day;
    c.title = title;
    c.startTimestamp = QStringLiteral("9:00 AM");
    c.endTimestamp = QStringLiteral("9:30 AM");
    c.category = QStringLiteral("Work");
    c.detailedSummary = detail;
    return c;
}

QList<ChatStreamEvent> drain(const std::shared_ptr<ChatEventStream>& stream, std::optional<ProviderError>* error)
{
    QList<ChatStreamEvent> events;
    try {
        while (const auto event = stream->next(QDeadlineTimer(120000)))
            events.append(*event);
    } catch (const ProviderError& e) {
        *error = e;
    }
    return events;
}

QString modelOf(const LoopbackRequest& request)
{
    const QString path = request.path;
    const qsizetype at = path.lastIndexOf(QLatin1Char('/'));
    return path.mid(at + 1, path.indexOf(QLatin1Char(':'), at) - at - 1);
}

QJsonObject bodyOf(const LoopbackRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class GeminiDashboardChatTest : public QObject {
    Q_OBJECT

    struct Run {
        GeminiStandIn standIn;
        HttpClient http;
        TempSettings settings;
        std::shared_ptr<MemoryJournal> journal = std::make_shared<MemoryJournal>();

        GeminiDirectProvider provider()
        {
            GeminiEnvironment env;
            env.settings = &settings.store;
            env.http = &http;
            env.apiBase = standIn.baseUrl();
            env.sleep = [](double) {};
            env.monotonicSeconds = [] { return 0.0; };
            env.journal = journal;
            return GeminiDirectProvider(GeminiHarness::key, GeminiModelPreference{GeminiModel::flash35}, env);
        }
        QList<ChatStreamEvent> ask(std::optional<ProviderError>* error)
        {
            return drain(provider().generateDashboardChatStreaming(QStringLiteral("Be brief."),
                                                                   {DashboardChatTurn::user(QStringLiteral("What did I do?"))}),
                         error);
        }
    };

private slots:
    void streamsBothChunkStylesAsDeltas_data()
    {
        QTest::addColumn<bool>("cumulative");
        QTest::newRow("incremental") << false;
        QTest::newRow("cumulative") << true;
    }
    void streamsBothChunkStylesAsDeltas()
    {
        QFETCH(bool, cumulative);
        Run run;
        run.standIn.enqueueChatReply(GeminiStandIn::textReply({QStringLiteral("Wri"), QStringLiteral("ting day.")}, cumulative));
        std::optional<ProviderError> error;
        const QList<ChatStreamEvent> events = run.ask(&error);
        QVERIFY(!error);
        QCOMPARE(events, (QList<ChatStreamEvent>{ChatStreamEvent::textDelta(QStringLiteral("Wri")),
                                                 ChatStreamEvent::textDelta(QStringLiteral("ting day.")),
                                                 ChatStreamEvent::complete(QStringLiteral("Writing day."))}));
        const LoopbackRequest request = run.standIn.chatRequests().first();
        QCOMPARE(modelOf(request), QStringLiteral("gemini-3.8-flash")); // the preference does not apply
        QVERIFY(request.path.endsWith(QLatin1String(":streamGenerateContent")));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("alt")), QStringLiteral("sse"));
        QVERIFY(!request.query.hasQueryItem(QStringLiteral("key")));
        QCOMPARE(request.header("x-goog-api-key"), GeminiHarness::key.toUtf8());
        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value(QStringLiteral("systemInstruction")).toObject().value(QStringLiteral("parts")).toArray().first()
                     .toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Be brief."));
        QCOMPARE(body.value(QStringLiteral("generationConfig")).toObject().value(QStringLiteral("thinkingConfig")).toObject()
                     .value(QStringLiteral("thinkingLevel")).toString(),
                 QStringLiteral("high"));
    }

    void runsTwoToolCallsInOrderAndSendsTheirResults()
    {
        Run run;
        run.journal->cards = {journalCard(QStringLiteral("2026-03-02"), QStringLiteral("Wrote report"))};
        run.standIn.enqueueChatReply(GeminiStandIn::toolReply(
            {{QStringLiteral("fetchTimeline"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-02")}}},
             {QStringLiteral("fetchObservations"), QJsonObject{}}}));
        run.standIn.enqueueChatReply(GeminiStandIn::textReply({QStringLiteral("Done.")}));
        std::optional<ProviderError> error;
        const QList<ChatStreamEvent> events = run.ask(&error);
        QVERIFY(!error);
        QCOMPARE(events.size(), 6);
        QCOMPARE(events.at(0), ChatStreamEvent::toolStart(QStringLiteral("fetchTimeline {\"date\":\"2026-03-02\"}")));
        QCOMPARE(events.at(1), ChatStreamEvent::toolEnd(QStringLiteral("Fetched 1 timeline card for Mon, Mar 2."), 0));
        QCOMPARE(events.at(2), ChatStreamEvent::toolStart(QStringLiteral("fetchObservations {}")));
        QCOMPARE(events.at(3), ChatStreamEvent::toolEnd(QStringLiteral("Provide either {date} OR {startDate, endDate}."), 1));
        QCOMPARE(events.at(5), ChatStreamEvent::complete(QStringLiteral("Done.")));

        const QJsonArray contents = bodyOf(run.standIn.chatRequests().at(1)).value(QStringLiteral("contents")).toArray();
        QCOMPARE(contents.size(), 3);
        QCOMPARE(contents.at(1).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("model"));
        QCOMPARE(contents.at(1).toObject().value(QStringLiteral("parts")).toArray().size(), 2);
        const QJsonArray responses = contents.at(2).toObject().value(QStringLiteral("parts")).toArray();
        QCOMPARE(responses.at(0).toObject().value(QStringLiteral("functionResponse")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("fetchTimeline"));
        QCOMPARE(responses.at(1).toObject().value(QStringLiteral("functionResponse")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("fetchObservations"));
    }

    void aFailedJournalReadIsAnErrorNotAnEmptyDay()
    {
        Run run;
        run.journal->failing = true;
        run.standIn.enqueueChatReply(GeminiStandIn::toolReply(
            {{QStringLiteral("fetchTimeline"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-02")}}}}));
        run.standIn.enqueueChatReply(GeminiStandIn::textReply({QStringLiteral("Sorry.")}));
        std::optional<ProviderError> error;
        const QList<ChatStreamEvent> events = run.ask(&error);
        QCOMPARE(events.at(1).kind, ChatStreamEvent::Kind::toolEnd);
        QCOMPARE(events.at(1).exitCode, std::optional<qint64>(1));
        QVERIFY(!events.at(1).text.contains(QLatin1String("0 timeline cards")));
        const QJsonObject response = bodyOf(run.standIn.chatRequests().at(1)).value(QStringLiteral("contents")).toArray().last()
                                         .toObject().value(QStringLiteral("parts")).toArray().first().toObject()
                                         .value(QStringLiteral("functionResponse")).toObject().value(QStringLiteral("response")).toObject();
        QVERIFY(response.contains(QStringLiteral("error")));
    }

    void twentyToolRoundsEndWithTheRoundLimit()
    {
        Run run;
        run.standIn.setChatFallback(GeminiStandIn::toolReply(
            {{QStringLiteral("fetchTimeline"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-02")}}}}));
        std::optional<ProviderError> error;
        const QList<ChatStreamEvent> events = run.ask(&error);
        QVERIFY(error);
        QCOMPARE(error->domain, QStringLiteral("GeminiDashboardChat"));
        QCOMPARE(error->code, 901);
        QCOMPARE(run.standIn.chatRequests().size(), 20);
        QCOMPARE(events.size(), 20 * 2 + 1);
        QCOMPARE(events.last(), ChatStreamEvent::error(
                                    QStringLiteral("The assistant exceeded the maximum tool-call rounds. Please try a narrower query.")));
    }

    void aThinkingConfigRejectionDropsItOnThatModelOnly()
    {
        Run run;
        run.standIn.enqueueChatReply(GeminiStandIn::errorReply(400, QStringLiteral("Invalid JSON payload: unknown name \"thinkingConfig\"")));
        run.standIn.enqueueChatReply(GeminiStandIn::errorReply(500, QStringLiteral("Internal")));
        run.standIn.enqueueChatReply(GeminiStandIn::errorReply(500, QStringLiteral("Internal")));
        run.standIn.enqueueChatReply(GeminiStandIn::textReply({QStringLiteral("Fine.")}));
        std::optional<ProviderError> error;
        run.ask(&error);
        QVERIFY(!error);
        const QList<LoopbackRequest> requests = run.standIn.chatRequests();
        QCOMPARE(requests.size(), 4);
        auto hasThinking = [](const LoopbackRequest& r) {
            return bodyOf(r).value(QStringLiteral("generationConfig")).toObject().contains(QStringLiteral("thinkingConfig"));
        };
        QVERIFY(hasThinking(requests.at(0)));
        QVERIFY(!hasThinking(requests.at(1)));
        QVERIFY(!hasThinking(requests.at(2)));
        QVERIFY(requests.at(2).path.endsWith(QLatin1String(":generateContent")));
        QCOMPARE(modelOf(requests.at(3)), QStringLiteral("gemini-3.7-flash"));
        QVERIFY(hasThinking(requests.at(3)));
    }

    void aFailingModelMovesOnAndEachRoundStartsAtTheFirst()
    {
        Run run;
        for (int i = 0; i < 3; ++i)
            run.standIn.enqueueChatReply(GeminiStandIn::errorReply(500, QStringLiteral("Internal")));
        run.standIn.enqueueChatReply(GeminiStandIn::toolReply(
            {{QStringLiteral("fetchTimeline"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-02")}}}}));
        run.standIn.enqueueChatReply(GeminiStandIn::textReply({QStringLiteral("Ok.")}));
        std::optional<ProviderError> error;
        run.ask(&error);
        QVERIFY(!error);
        QStringList models;
        for (const LoopbackRequest& request : run.standIn.chatRequests())
            models.append(modelOf(request));
        QCOMPARE(models, (QStringList{"gemini-3.8-flash", "gemini-3.8-flash", "gemini-3.8-flash", "gemini-3.7-flash",
                                      "gemini-3.8-flash"}));
    }

    void aRejectedKeyMakesFifteenRequests()
    {
        Run run;
        run.standIn.setChatFallback(GeminiStandIn::errorReply(403, QStringLiteral("API key not valid.")));
        std::optional<ProviderError> error;
        const QList<ChatStreamEvent> events = run.ask(&error);
        QVERIFY(error);
        QCOMPARE(error->code, 403);
        QCOMPARE(error->localizedDescription, QStringLiteral("API key not valid."));
        QCOMPARE(run.standIn.chatRequests().size(), 15);
        QCOMPARE(events, (QList<ChatStreamEvent>{ChatStreamEvent::error(QStringLiteral("API key not valid."))}));
    }

    // MARK: Reply parsing

    void decodesPayloadShapes()
    {
        QCOMPARE(GeminiDirectProvider::decodeDashboardSSEChunkObjects(QStringLiteral("{\"a\":1}\n{\"b\":2}")).size(), 2);
        QCOMPARE(GeminiDirectProvider::decodeDashboardSSEChunkObjects(QStringLiteral("[{\"a\":1},{\"b\":2}]")).size(), 2);
        QCOMPARE(GeminiDirectProvider::decodeDashboardSSEChunkObjects(QStringLiteral("x {\"a\":\"}\"} y")).size(), 1);
        try {
            GeminiDirectProvider::decodeDashboardSSEChunkObjects(QStringLiteral("nothing"));
            QFAIL("no object should fail");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, 905);
            QVERIFY(error.localizedDescription.contains(QLatin1String("len=7")));
        }
        const auto call = GeminiDirectProvider::parseDashboardFunctionCall(QJsonObject{
            {QStringLiteral("functionCall"),
             QJsonObject{{QStringLiteral("name"), QStringLiteral("fetchTimeline")}, {QStringLiteral("args"), QStringLiteral("{\"date\":\"x\"}")}}}});
        QCOMPARE(call->args.value(QStringLiteral("date")).toString(), QStringLiteral("x"));
        QVERIFY(GeminiDirectProvider::shouldRetryDashboardWithoutThinkingConfig(
            ProviderError(QStringLiteral("Other"), 400, QStringLiteral("bad ThinkingConfig"))));
        QVERIFY(!GeminiDirectProvider::shouldRetryDashboardWithoutThinkingConfig(
            ProviderError(QStringLiteral("NSURLErrorDomain"), -1001, QStringLiteral("thinking level"))));
        QVERIFY(!GeminiDirectProvider::dashboardChatRequestBody(QStringLiteral("  \n"), {}, false)
                     .contains(QStringLiteral("systemInstruction")));
    }

    // MARK: Tools

    void toolArgumentsAndWindows_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("summary");
        QTest::newRow("nothing") << QJsonObject{} << "Provide either {date} OR {startDate, endDate}.";
        QTest::newRow("date and start") << QJsonObject{{"date", "2026-03-02"}, {"startDate", "2026-03-01"}}
                                        << "Provide either {date} OR {startDate, endDate}.";
        QTest::newRow("start alone") << QJsonObject{{"startDate", "2026-03-01"}} << "Provide either {date} OR {startDate, endDate}.";
        QTest::newRow("bad date") << QJsonObject{{"date", " March 2 "}} << "Invalid date format 'March 2'. Use YYYY-MM-DD.";
        QTest::newRow("reversed range") << QJsonObject{{"startDate", "2026-03-03"}, {"endDate", "2026-03-02"}}
                                        << "startDate must be less than or equal to endDate.";
        QTest::newRow("one day range") << QJsonObject{{"startDate", "2026-03-02"}, {"endDate", "2026-03-02"}}
                                       << "Fetched 2 timeline cards for Mar 2.";
        QTest::newRow("a leap year is one call") << QJsonObject{{"startDate", "2024-01-01"}, {"endDate", "2024-12-31"}}
                                                 << "Fetched 2 timeline cards for Jan 1 to Dec 31.";
        QTest::newRow("all of time is refused") << QJsonObject{{"startDate", "0001-01-01"}, {"endDate", "9999-12-31"}}
                                                << "The range from 0001-01-01 to 9999-12-31 is longer than 366 days. Ask for at "
                                                   "most 366 days per call, in several calls if needed.";
        QTest::newRow("month boundary") << QJsonObject{{"startDate", "2026-02-27"}, {"endDate", "2026-03-02"}}
                                        << "Fetched 2 timeline cards for Feb 27 to Mar 2.";
        QTest::newRow("spaced date, empty day") << QJsonObject{{"date", " 2026-03-05 "}} << "Fetched 0 timeline cards for Thu, Mar 5.";
        QTest::newRow("limit text") << QJsonObject{{"date", "2026-03-02"}, {"limit", "1"}} << "Fetched 1 timeline card for Mon, Mar 2.";
        QTest::newRow("limit zero") << QJsonObject{{"date", "2026-03-02"}, {"limit", 0}} << "Fetched 2 timeline cards for Mon, Mar 2.";
        QTest::newRow("limit fraction text") << QJsonObject{{"date", "2026-03-02"}, {"limit", "1.5"}}
                                             << "Fetched 2 timeline cards for Mon, Mar 2.";
    }
    void toolArgumentsAndWindows()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, summary);
        MemoryJournal journal;
        journal.cards = {journalCard(QStringLiteral("2026-03-02"), QStringLiteral("a")), journalCard(QStringLiteral("2026-03-02"), QStringLiteral("b"))};
        GeminiDashboardTools tools(journal);
        const QJsonObject result = tools.execute({QStringLiteral("fetchTimeline"), args});
        QCOMPARE(result.value(QStringLiteral("summary")).toString(), summary);
    }

    void timelineDetailsAndObservationGroups()
    {
        MemoryJournal journal;
        const QString big(500000, QLatin1Char('d'));
        journal.cards = {journalCard(QStringLiteral("2026-03-02"), QStringLiteral("a"), big), journalCard(QStringLiteral("2026-03-02"), QStringLiteral("b"), big)};
        GeminiDashboardTools tools(journal);
        const QJsonObject detailed = tools.execute({QStringLiteral("fetchTimeline"), {{"date", "2026-03-02"}, {"includeDetailedSummary", "maybe"}}});
        QCOMPARE(detailed.value(QStringLiteral("truncated")).toBool(), true);
        QVERIFY(detailed.value(QStringLiteral("summary")).toString().endsWith(
            QLatin1String(" Detailed summaries were omitted due to payload size.")));
        QVERIFY(!detailed.value(QStringLiteral("items")).toArray().first().toObject().contains(QStringLiteral("detailedSummary")));
        const QJsonObject plain = tools.execute({QStringLiteral("fetchTimeline"), {{"date", "2026-03-02"}, {"includeDetailedSummary", false}}});
        QCOMPARE(plain.value(QStringLiteral("truncated")).toBool(), false);

        // 01:00–03:00 on the 3rd belongs to the 2nd (days start at 04:00).
        const QDateTime night(QDate(2026, 3, 3), QTime(1, 0));
        journal.observations = {{std::nullopt, 1, night.toSecsSinceEpoch(), night.addSecs(7200).toSecsSinceEpoch(),
                                 QStringLiteral("Late reading"), {}, {}, {}}};
        const QJsonObject observations = tools.execute({QStringLiteral("fetchObservations"), {{"date", "2026-03-02"}}});
        QCOMPARE(observations.value(QStringLiteral("summary")).toString(),
                 QStringLiteral("Fetched 1 observation for Mon, Mar 2 across 1 day."));
        QCOMPARE(observations.value(QStringLiteral("items")).toArray().first().toObject().value(QStringLiteral("day")).toString(),
                 QStringLiteral("2026-03-02"));
        const QJsonObject unknown = tools.execute({QStringLiteral("deleteEverything"), {}});
        QCOMPARE(unknown.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(), QStringLiteral("unknown_tool"));
    }
};

QTEST_GUILESS_MAIN(GeminiDashboardChatTest)
#include "tst_gemini_dashboard_chat.moc"
