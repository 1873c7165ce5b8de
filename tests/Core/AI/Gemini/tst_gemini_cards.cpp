#include "helpers/TestPaths.h"

#include "Core/AI/Gemini/GeminiPromptPreferences.h"
#include "Core/AI/Gemini/GeminiTestSupport.h"
#include "Core/AI/Gemini/GeminiAPIHelper.h"
#include "Platform/Logging.h"

#include <QLoggingCategory>

#include <QTest>

class TestGeminiCards : public QObject {
    Q_OBJECT

private:
    static ActivityGenerationContext contextWith(const QList<ActivityCardData>& existing)
    {
        ActivityGenerationContext context;
        context.existingCards = existing;
        return context;
    }

    static QByteArray golden(const QString& name)
    {
        QFile file(TestPaths::source("/fixtures/gemini/") + name);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(name));
        return file.readAll();
    }

private slots:
    void capacityErrorsWalkTheWholeChainUnderOneCallGroup()
    {
        GeminiHarness h;
        LogCapture console;
        h.server.setHandler([](const LoopbackRequest&) {
            return LoopbackResponse::json(503, errorBody(503, QStringLiteral("overloaded"), QStringLiteral("UNAVAILABLE")));
        });
        GeminiDirectProvider provider = h.provider();
        try {
            provider.generateActivityCards({}, contextWith({}), 42);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("GeminiError"));
            QCOMPARE(error.code, 503);
        }
        QStringList models;
        for (const LoopbackRequest& request : h.generateRequests()) {
            QCOMPARE(request.method, QByteArray("POST"));
            models.append(requestedModel(request));
        }
        QCOMPARE(models, (QStringList{"gemini-3.8-flash", "gemini-3.7-flash", "gemini-3.6-flash", "gemini-3.5-flash"}));
        const auto fallbacks = h.events(QStringLiteral("llm_model_fallback"));
        QCOMPARE(fallbacks.size(), 4);
        QCOMPARE(fallbacks.last().properties.value(QStringLiteral("to_model")).toString(),
                 QStringLiteral("gemini-3.5-flash-lite"));
        QCOMPARE(fallbacks.first().properties.value(QStringLiteral("reason")).toString(),
                 QStringLiteral("service_unavailable_503"));
        QVERIFY(h.sleeps.isEmpty());

        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 4);
        for (const LLMCallDBRecord& row : rows) {
            QCOMPARE(row.callGroupId, rows.first().callGroupId);
            QCOMPARE(row.operation, QStringLiteral("generate_activity_cards"));
            QCOMPARE(row.status, QStringLiteral("failure"));
            QCOMPARE(row.httpStatus, std::optional<qint64>(503));
            QCOMPARE(row.batchId, std::optional<qint64>(42));
            const QString everything = row.requestURL.value_or(QString()) + row.requestHeadersJSON.value_or(QString())
                                       + row.requestBody.value_or(QString()) + row.responseBody.value_or(QString())
                                       + row.errorMessage.value_or(QString());
            QVERIFY2(!everything.contains(GeminiHarness::key), "the key must not reach a model-call row");
        }
        QVERIFY(rows.first().callGroupId.has_value());
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(GeminiHarness::key), qPrintable(line));
        for (const LoopbackRequest& request : h.server.requests()) {
            QCOMPARE(request.header("x-goog-api-key"), GeminiHarness::key.toUtf8());
            QVERIFY(!request.target.contains("key="));
        }
    }

    void retriesWaitByStrategy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QList<double>>("waits");
        QTest::addColumn<int>("requests");
        QTest::newRow("500 backs off exponentially") << 500 << int(GeminiModel::flash38) << QList<double>{2, 4, 8} << 4;
        QTest::newRow("429 on a one-model chain backs off linearly")
            << 429 << int(GeminiModel::flashLite35) << QList<double>{1, 2, 3} << 4;
        QTest::newRow("400 is not retried") << 400 << int(GeminiModel::flash38) << QList<double>{} << 1;
    }
    void retriesWaitByStrategy()
    {
        QFETCH(int, status);
        QFETCH(int, primary);
        QFETCH(QList<double>, waits);
        QFETCH(int, requests);
        GeminiHarness h;
        h.server.setHandler([status](const LoopbackRequest&) { return LoopbackResponse::json(status, "{}"); });
        GeminiDirectProvider provider = h.provider(GeminiModel(primary));
        try {
            provider.generateActivityCards({}, contextWith({}), std::nullopt);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, status);
        }
        QCOMPARE(h.sleeps, waits);
        QCOMPARE(h.generateRequests().size(), requests);
        QCOMPARE(h.callRows().size(), requests);
    }

    void classifiesErrors_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("strategy");
        using S = GeminiDirectProvider::RetryStrategy;
        QTest::newRow("404 without a later model") << "GeminiError" << 404 << int(S::noRetry);
        QTest::newRow("408") << "GeminiError" << 408 << int(S::noRetry);
        QTest::newRow("502") << "GeminiError" << 502 << int(S::shortBackoff);
        QTest::newRow("600") << "GeminiError" << 600 << int(S::shortBackoff);
        QTest::newRow("local 9") << "GeminiError" << 9 << int(S::immediate);
        QTest::newRow("local 8") << "GeminiError" << 8 << int(S::shortBackoff);
        QTest::newRow("time-out") << "NSURLErrorDomain" << -1001 << int(S::shortBackoff);
        QTest::newRow("TLS failure") << "NSURLErrorDomain" << -1200 << int(S::noRetry);
        QTest::newRow("decoding") << "DecodingError" << 2 << int(S::immediate);
        QTest::newRow("transcript rejected") << "GeminiProvider" << 100 << int(S::shortBackoff);
    }
    void classifiesErrors()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(int, strategy);
        QCOMPARE(int(GeminiDirectProvider::classifyError(ProviderError(domain, code))), strategy);
    }

    void failedValidationIsRetriedWithOneCorrectionParagraph()
    {
        GeminiHarness h;
        const QList<ActivityCardData> existing{card(QStringLiteral("9:00 AM"), QStringLiteral("10:00 AM"))};
        const QString gappy = cardsJson({card(QStringLiteral("9:00 AM"), QStringLiteral("9:10 AM")),
                                         card(QStringLiteral("9:17 AM"), QStringLiteral("10:00 AM"))});
        h.server.enqueue(LoopbackResponse::json(200, candidateBody(gappy)));
        h.server.enqueue(LoopbackResponse::json(200, candidateBody(gappy)));
        const QString good = cardsJson({card(QStringLiteral("9:00 AM"), QStringLiteral("10:00 AM"), QStringLiteral("Done"))});
        h.server.enqueue(LoopbackResponse::json(200, candidateBody(good)));
        GeminiDirectProvider provider = h.provider();

        const CardGenerationResult result = provider.generateActivityCards({}, contextWith(existing), 7);

        QCOMPARE(result.cards.size(), 1);
        QCOMPARE(result.cards.first().title, QStringLiteral("Done"));
        const QList<LoopbackRequest> requests = h.generateRequests();
        QCOMPARE(requests.size(), 3);
        const QString base = promptOf(requests[0]);
        QVERIFY(!base.contains(QLatin1String("PREVIOUS ATTEMPT FAILED")));
        for (int i : {1, 2}) {
            const QString prompt = promptOf(requests[i]);
            QVERIFY(prompt.startsWith(base));
            const QString paragraph = prompt.mid(base.size());
            QCOMPARE(paragraph.count(QLatin1String("PREVIOUS ATTEMPT FAILED")), 1);
            QVERIFY(paragraph.startsWith(QLatin1String("\n\nPREVIOUS ATTEMPT FAILED - CRITICAL REQUIREMENTS NOT MET:\n\n"
                                                        "TIME COVERAGE ERROR:\nMissing coverage for time segments: "
                                                        "9:13 AM-9:17 AM (3 min)")));
            QVERIFY(paragraph.endsWith(
                QLatin1String("\n\nPlease fix these issues and ensure your output meets all requirements.")));
        }
        QCOMPARE(result.log.input, promptOf(requests[2]));
        QCOMPARE(h.sleeps, (QList<double>{1, 1}));
        const auto failures = h.events(QStringLiteral("llm_validation_failed"));
        QCOMPARE(failures.size(), 2);
        // The redacted validation text goes along, with its size.
        const QVariantMap first = failures.first().properties;
        QCOMPARE(first.value(QStringLiteral("validation_type")).toString(), QStringLiteral("time_coverage"));
        QVERIFY(first.value(QStringLiteral("error_detail")).toString().contains(QLatin1String("Missing coverage")));
        QCOMPARE(first.value(QStringLiteral("error_detail_sanitized")), QVariant(true));
        QVERIFY(first.value(QStringLiteral("error_detail_length")).toLongLong() > 0);
    }

    void emptyCardListIsACorrectedValidationFailure()
    {
        GeminiHarness h;
        h.server.setHandler([](const LoopbackRequest&) { return LoopbackResponse::json(200, candidateBody("[]")); });
        GeminiDirectProvider provider = h.provider();
        try {
            provider.generateActivityCards({}, contextWith({}), std::nullopt);
            QFAIL("an empty card list must not be accepted");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("GeminiError"));
            QCOMPARE(error.code, 999);
        }
        const QList<LoopbackRequest> requests = h.generateRequests();
        QCOMPARE(requests.size(), 4);
        QVERIFY(promptOf(requests[1]).contains(QLatin1String("EMPTY OUTPUT ERROR:")));
    }

    void cardPromptForAnEmptyContextMatchesGolden()
    {
        GeminiHarness h;
        GeminiDirectProvider provider = h.provider();
        const QString prompt = provider.buildCardsPrompt({}, {});
        QCOMPARE(prompt, QString::fromUtf8(golden(QStringLiteral("cards_prompt_empty_context.txt"))));
    }

    void promptOverridesReplaceTheirBlockTrimmed()
    {
        GeminiHarness h;
        GeminiDirectProvider provider = h.provider();
        GeminiPromptOverrides overrides;
        overrides.titleBlock = QStringLiteral("\n  My own title rules\n\n");
        overrides.summaryBlock = QStringLiteral(" \n\t ");
        GeminiPromptPreferences::save(overrides, h.settings.store);

        const QString prompt = provider.buildCardsPrompt({}, {});

        QVERIFY(prompt.contains(QLatin1String("---\n\nMy own title rules\n\n---\n\n## Summary\n")));
        QVERIFY(!prompt.contains(GeminiPromptSections::defaultTitleBlock()));
        QVERIFY(prompt.contains(GeminiPromptSections::defaultSummaryBlock()));
        QVERIFY(prompt.contains(GeminiPromptSections::defaultDetailedBlock()));

        GeminiPromptPreferences::reset(h.settings.store);
        QVERIFY(GeminiPromptPreferences::load(h.settings.store).isEmpty());
        h.settings.store.setData(GeminiPromptPreferences::settingsKey, "not json");
        QVERIFY(GeminiPromptPreferences::load(h.settings.store).isEmpty());
    }

    void promptListsObservationsAndPreviousCards()
    {
        GeminiHarness h;
        GeminiDirectProvider provider = h.provider();
        Observation observation;
        observation.startTs = QDateTime(QDate(2025, 3, 4), QTime(9, 5)).toSecsSinceEpoch();
        observation.endTs = QDateTime(QDate(2025, 3, 4), QTime(9, 20)).toSecsSinceEpoch();
        observation.observation = QStringLiteral("Editing the report");
        const QString prompt =
            provider.buildCardsPrompt({observation}, contextWith({card(QStringLiteral("9:00 AM"), QStringLiteral("9:05 AM"))}));
        QVERIFY(prompt.contains(QLatin1String("\nNew observations: [9:05 AM - 9:20 AM]: Editing the report\n"
                                              "Return ONLY a JSON array")));
        QVERIFY(prompt.contains(QLatin1String("\"startTime\": \"9:00 AM\"")));
    }

    void coverageAndLengthChecks_data()
    {
        QTest::addColumn<QList<ActivityCardData>>("existing");
        QTest::addColumn<QList<ActivityCardData>>("output");
        QTest::addColumn<bool>("coverageValid");
        QTest::addColumn<bool>("timelineValid");
        QTest::addColumn<QString>("errorStart");
        const auto c = [](const char* s, const char* e) { return card(QString::fromLatin1(s), QString::fromLatin1(e)); };
        QTest::newRow("ends inside the tolerance")
            << QList{c("9:00 AM", "10:00 AM")} << QList{c("9:02 AM", "9:58 AM")} << true << true << QString();
        QTest::newRow("a gap of four minutes is reported")
            << QList{c("9:00 AM", "10:00 AM")} << QList{c("9:00 AM", "9:10 AM"), c("9:17 AM", "10:00 AM")} << false
            << true << QStringLiteral("Missing coverage for time segments: 9:13 AM-9:17 AM (3 min)\n\n📥 INPUT CARDS:\n  1. 9:00 AM - 10:00 AM: Work");
        QTest::newRow("a span across midnight is one span")
            << QList{c("11:40 PM", "12:20 AM")} << QList{c("11:40 PM", "12:00 AM"), c("12:00 AM", "12:20 AM")} << true
            << true << QString();
        QTest::newRow("cards after midnight do not cover the evening")
            << QList{c("11:40 PM", "12:20 AM")} << QList{c("12:00 AM", "12:20 AM")} << false << true
            << QStringLiteral("Missing coverage for time segments: 11:40 PM-12:00 AM (20 min)");
        QList<ActivityCardData> many;
        for (int i = 0; i < 40; ++i) {
            const QTime start = QTime(9, 0).addSecs(i * 450);
            many.append(card(start.toString(QStringLiteral("h:mm AP")), start.addSecs(450).toString(QStringLiteral("h:mm AP"))));
        }
        QTest::newRow("forty consecutive cards are walked to the end")
            << QList{c("9:00 AM", "2:00 PM")} << many << true << false << QStringLiteral("Card 1 'Work' is only 7.0 minutes long");
        QTest::newRow("an unreadable time is rejected, not read as midnight")
            << QList<ActivityCardData>{} << QList{c("9:00 AM", "soon")} << true << false
            << QStringLiteral("Card 1 'Work' has an unreadable time: 9:00 AM - soon");
        QTest::newRow("a reversed span is rejected")
            << QList<ActivityCardData>{} << QList{c("10:00 AM", "9:00 AM")} << true << false
            << QStringLiteral("Card 1 'Work' ends before it starts: 10:00 AM - 9:00 AM");
        QTest::newRow("a short last card passes") << QList<ActivityCardData>{}
                                                   << QList{c("9:00 AM", "9:30 AM"), c(" 9:30 AM ", "9:32 AM")}
                                                   << true << true << QString();
    }
    void coverageAndLengthChecks()
    {
        QFETCH(QList<ActivityCardData>, existing);
        QFETCH(QList<ActivityCardData>, output);
        QFETCH(bool, coverageValid);
        QFETCH(bool, timelineValid);
        QFETCH(QString, errorStart);
        const auto coverage = GeminiDirectProvider::validateTimeCoverage(existing, output);
        const auto timeline = GeminiDirectProvider::validateTimeline(output, existing.isEmpty() ? std::nullopt
                                                                                                : GeminiDirectProvider::timeToMinutes(existing.first().startTime));
        QCOMPARE(coverage.isValid, coverageValid);
        QCOMPARE(timeline.isValid, timelineValid);
        const QString error = coverage.error.value_or(timeline.error.value_or(QString()));
        QVERIFY2(error.startsWith(errorStart), qPrintable(error));
    }

    // A server that echoes the key back in its error message: the key, of no
    // known shape, reaches no console line, error text or model-call row.
    void echoedKeyIsMaskedEverywhere()
    {
        const QString key = QStringLiteral("Zq9plainSecretValue77x");
        GeminiHarness h;
        LogCapture console;
        h.server.setHandler([key](const LoopbackRequest&) {
            return LoopbackResponse::json(
                500, errorBody(500, QStringLiteral("Internal error for key ") + key, QStringLiteral("INTERNAL")));
        });
        QStringList errors;
        GeminiDirectProvider provider = h.provider(GeminiModel::flashLite35, key);
        try {
            provider.generateActivityCards({}, contextWith({}), 7);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, 500);
            errors.append(error.localizedDescription);
        }
        try {
            provider.generateText(QStringLiteral("recap"), 100);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            errors.append(error.localizedDescription);
        }
        GeminiAPIHelper helper(&h.http, &h.logger, h.server.baseUrl());
        try {
            helper.testConnection(key, GeminiModelPreference{GeminiModel::flashLite35});
            QFAIL("expected a failure");
        } catch (const GeminiAPIHelper::APIError& error) {
            errors.append(error.localizedDescription());
        }
        QCOMPARE(errors.size(), 3);
        for (const QString& text : errors) {
            QVERIFY2(!text.contains(key), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Internal error for key <redacted>")), qPrintable(text));
        }
        QVERIFY(!h.callRows().isEmpty());
        for (const LLMCallDBRecord& row : h.callRows()) {
            for (const std::optional<QString>& field : {row.requestURL, row.requestHeadersJSON, row.requestBody,
                                                        row.responseHeadersJSON, row.responseBody, row.errorMessage})
                QVERIFY2(!field.value_or(QString()).contains(key), qPrintable(*field));
        }
        QVERIFY(console.linesStartingWith(QStringLiteral("   Error Message: ")).size() > 0);
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(key), qPrintable(line));
        QCOMPARE(h.server.requests().first().header("x-goog-api-key"), key.toUtf8());
    }

    // The model's answer is screen content: when it can't be used, the console
    // gets its size, and the answer itself only under the content logging rule.
    void undecodableAnswersStayOffTheConsole()
    {
        const QString answer = QStringLiteral("Bank balance 4,200 shown on screen");
        GeminiHarness h;
        // A reply without a text part, then answers that are not a card list.
        const QByteArray noText =
            QByteArray("{\"candidates\":[{\"content\":{\"parts\":[{\"thought\":\"") + answer.toUtf8() + "\"}]}}]}";
        h.server.enqueue(LoopbackResponse::json(200, noText));
        h.server.setHandler([answer](const LoopbackRequest&) { return LoopbackResponse::json(200, candidateBody(answer)); });
        {
            LogCapture console;
            GeminiDirectProvider provider = h.provider(GeminiModel::flashLite35);
            QVERIFY_THROWS_EXCEPTION(ProviderError, provider.generateActivityCards({}, contextWith({}), 7));
            QVERIFY_THROWS_EXCEPTION(ProviderError, GeminiDirectProvider::parseTranscripts(answer));
            for (const QString& line : console.lines())
                QVERIFY2(!line.contains(answer), qPrintable(line));
            QVERIFY(console.contains(QStringLiteral("GEMINI DEBUG: bodySnippet=<hidden: %1 bytes>").arg(noText.size())));
            QCOMPARE(console.linesStartingWith(QStringLiteral("GEMINI DEBUG: parseTranscripts JSON decode failed: "))
                         .value(0)
                         .endsWith(QStringLiteral(" bodyLength=%1 characters").arg(answer.size())),
                     true);
            QVERIFY(!console.linesStartingWith(QStringLiteral("GEMINI DEBUG: parseActivityCards JSON decode failed: "))
                         .isEmpty());
        }
        QLoggingCategory::setFilterRules(QStringLiteral("ombrix.analysis.content.debug=true"));
        LogCapture verbose;
        QVERIFY_THROWS_EXCEPTION(ProviderError, GeminiDirectProvider::parseTranscripts(answer));
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(verbose.lines().join(QLatin1Char('\n')).contains(QStringLiteral(" bodySnippet=") + answer));
    }

    void parsesCardsStrictly()
    {
        const QList<ActivityCardData> cards = GeminiDirectProvider::parseActivityCards(QStringLiteral(
            R"([{"startTime":"9:00 AM","endTime":"9:30 AM","category":"Work","subcategory":"","title":"T","summary":"",)"
            R"("detailedSummary":"","distractions":[{"startTime":"9:05 AM","endTime":"9:07 AM","title":"X","summary":"s"}],)"
            R"("appSites":null}])"));
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first().distractions->size(), 1);
        QVERIFY(!cards.first().appSites);
        for (const char* bad : {R"([{"startTime":"9:00 AM"}])", "```json\n[]\n```", R"({"cards":[]})"}) {
            try {
                GeminiDirectProvider::parseActivityCards(QString::fromUtf8(bad));
                QFAIL(bad);
            } catch (const ProviderError& error) {
                QCOMPARE(error.domain, QStringLiteral("DecodingError"));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestGeminiCards)
#include "tst_gemini_cards.moc"
