#include "Core/AI/AITestSupport.h"

#include "Core/AI/BatchSpanCover.h"
#include "Core/AI/LLMService.h"
#include "System/AppNotifications.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/Clock.h"
#include "Platform/SecretStore.h"

#include "helpers/StorageFixture.h"

#include <QSignalSpy>

namespace {

QDateTime local(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

struct NoticeFixture {
    TempSettings settings;
    InMemorySecretStore secrets;
    KeychainManager keychain{secrets};
    RecordedAnalytics analytics;
    ManualClock clock{double(local(2025, 3, 12, 10, 0).toSecsSinceEpoch())};
    LLMService service{LLMServiceEnvironment{&settings.store, &keychain, {}, nullptr, &analytics.service, nullptr, &clock}};

    void fail(const ProviderError& error, bool backupConfigured = false,
              std::optional<LLMProcessingStep> step = LLMProcessingStep::transcribing)
    {
        service.emitTimelineFailureToast(TimelineFailureClassifier::classify(error), step, error, QStringLiteral("ollama"),
                                         QStringLiteral("local"), std::nullopt, std::nullopt, backupConfigured, 7);
    }
};

const ProviderError refused(QStringLiteral("NSURLErrorDomain"), -1004, QStringLiteral("Connection refused"));

} // namespace

class TimelineFailureTests : public QObject {
    Q_OBJECT

private slots:
    void classifiesByOrderedRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("provider"); // "" none
        QTest::newRow("token refresh") << "Your access token could not be refreshed" << "provider_login_expired" << "ChatGPT";
        QTest::newRow("claude cli missing") << "claude: cli not found" << "cli_not_installed" << "Claude";
        QTest::newRow("json-looking text") << "  {\"error\": \"invalid api key\"}" << "model_flaky" << "Gemini";
        QTest::newRow("usage before transient") << "quota exceeded: usage quota reached" << "usage_limit_hit" << "";
        QTest::newRow("gemini key") << "API key not valid. Please pass a valid API key." << "api_key_problem" << "Gemini";
        QTest::newRow("time-out") << "The request timed out." << "transient" << "";
        QTest::newRow("refused") << "Connection refused" << "transient" << "";
        QTest::newRow("empty") << "   " << "model_flaky" << "";
        QTest::newRow("nothing matches") << "something odd" << "unknown" << "";
    }

    void classifiesByOrderedRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, provider);
        const TimelineFailureClassification c = TimelineFailureClassifier::classify(ProviderError(QStringLiteral("X"), 1, text));
        QCOMPARE(timelineFailureKindText(c.kind), kind);
        QCOMPARE(c.providerName.value_or(QString()), provider);
        QCOMPARE(timelineFailureKindFromText(kind), std::optional(c.kind));
    }

    void noticeWordingNamesTheProvider()
    {
        const auto expired = TimelineFailureClassifier::classify(
            ProviderError(QStringLiteral("X"), 1, QStringLiteral("token could not be refreshed")));
        const auto content = expired.toastContent(QStringLiteral("gemini"));
        QVERIFY(content);
        QCOMPARE(content->title, QStringLiteral("Your ChatGPT login expired"));
        QVERIFY(content->body.startsWith(QStringLiteral("Run 'codex auth' in a terminal")));

        const TimelineFailureClassification usage{TimelineFailureKind::usageLimitHit, std::nullopt};
        QCOMPARE(usage.toastContent(QStringLiteral("local"))->title, QStringLiteral("You've hit Ollama/LM Studio's usage limit"));
        QCOMPARE(usage.toastContent(std::nullopt)->title, QStringLiteral("You've hit your AI provider's usage limit"));
        const TimelineFailureClassification transient{TimelineFailureKind::transient, std::nullopt};
        QVERIFY(!transient.toastContent(QStringLiteral("x")));
        QVERIFY(!timelineFailureKindFromText(QStringLiteral("Transient")));
    }

    void readableErrors_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("readable");
        QTest::newRow("no provider") << "LLMService" << qint64(1) << "" << "No AI provider is configured. Please set one up in Settings.";
        QTest::newRow("gemini 429 quota, stage 1") << "GeminiError" << qint64(429) << "Quota hit"
                                                   << "Rate limited. Too many requests to Gemini. Please wait a few minutes.";
        QTest::newRow("gemini 404") << "GeminiError" << qint64(404) << "nope"
                                    << "Gemini returned HTTP error 404. Check your API settings.";
        QTest::newRow("gemini 500 timeout") << "GeminiError" << qint64(500) << "Timeout reading"
                                            << "Request timed out. The video may be too large or the connection is slow.";
        QTest::newRow("ollama 3 falls to words") << "OllamaProvider" << qint64(3) << "Connection lost"
                                                 << "Couldn't connect to the AI service. Check your internet connection.";
        QTest::newRow("unknown") << "Other" << qint64(9) << "weird" << "An unexpected error occurred.";
    }

    void readableErrors()
    {
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        QFETCH(QString, description);
        QFETCH(QString, readable);
        QCOMPARE(LLMService::getHumanReadableError(ProviderError(domain, code, description)), readable);
    }

    void geminiProvider503GivesTheServiceDownText()
    {
        const QString text = LLMService::getHumanReadableError(ProviderError(QStringLiteral("GeminiProvider"), 503, QStringLiteral("x")));
        QVERIFY(text.startsWith(QStringLiteral("Google's Gemini servers returned a 503 error.")));
        QVERIFY(text.contains(QStringLiteral("[Google AI Studio status](https://")));
    }

    void errorCardCountsWholeMinutesAndKeepsTheRawError()
    {
        const TimelineCardShell card = LLMService::createErrorCard(
            42, local(2025, 3, 12, 9, 0, 0), local(2025, 3, 12, 9, 14, 59),
            ProviderError(QStringLiteral("X"), 1, QStringLiteral("Connection Refused BY Host")));
        QCOMPARE(card.title, QStringLiteral("Processing failed"));
        QCOMPARE(card.category, QStringLiteral("System"));
        QCOMPARE(card.subcategory, QStringLiteral("Error"));
        QCOMPARE(card.startTimestamp, QStringLiteral("9:00 AM"));
        QCOMPARE(card.endTimestamp, QStringLiteral("9:14 AM"));
        QCOMPARE(card.summary, QStringLiteral("Failed to process 14 minutes of recording from 9:00 AM to 9:14 AM. Couldn't "
                                              "connect to the AI service. Check your internet connection. Your recording is "
                                              "safe and can be reprocessed."));
        QVERIFY(card.detailedSummary.startsWith(QStringLiteral("Error details: Connection Refused BY Host\n\nThis recording "
                                                               "batch (ID: 42) failed")));
    }

    // A failed batch cut around another batch's card gets one error card per
    // free stretch; each says as many minutes as its clock times span.
    void errorCardsAroundAnotherBatchSayTheMinutesTheirTimesShow()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        const QString capture = QDir(fixture.appFolder()).filePath(QStringLiteral("capture.mp4"));
        QVERIFY(QFile(capture).open(QIODevice::WriteOnly));
        const auto batch = [&](const QDateTime& start, const QDateTime& end) {
            const std::optional<qint64> shot = storage.saveScreenshot(capture, 0, start, {});
            return storage.saveBatchWithScreenshots(start.toSecsSinceEpoch(), end.toSecsSinceEpoch(), {shot.value_or(0)})
                .value_or(0);
        };
        const QDateTime from = local(2025, 3, 12, 15, 30, 40);
        const QDateTime to = local(2025, 3, 12, 15, 45, 20);
        const qint64 failed = batch(from, to);
        const QDateTime neighbourStart = local(2025, 3, 12, 15, 35);
        const QDateTime neighbourEnd = local(2025, 3, 12, 15, 40);
        const qint64 neighbour = batch(neighbourStart, neighbourEnd);
        QVERIFY(failed > 0 && neighbour > 0);
        TimelineCardShell work;
        work.startTimestamp = QStringLiteral("3:35 PM");
        work.endTimestamp = QStringLiteral("3:40 PM");
        work.category = QStringLiteral("Work");
        work.title = QStringLiteral("Reviewing the budget");
        work.summary = work.title;
        storage.replaceTimelineCardsInRange(neighbourStart, neighbourEnd, {work}, neighbour);

        const ProviderError error(QStringLiteral("X"), 1, QStringLiteral("Connection refused"));
        coverBatchSpan(storage, from, to, failed, [failed, &error](const QDateTime& start, const QDateTime& end) {
            return LLMService::createErrorCard(failed, start, end, error);
        });
        QStringList shown;
        for (const TimelineCard& card : storage.fetchTimelineCardsByTimeRange(from, to))
            shown.append(card.startTimestamp + QLatin1Char('-') + card.endTimestamp + QLatin1Char(' ')
                         + card.summary.section(QStringLiteral(". "), 0, 0));
        QCOMPARE(shown, (QStringList{u"3:30 PM-3:35 PM Failed to process 5 minutes of recording from 3:30 PM to 3:35 PM"_qs,
                                     u"3:35 PM-3:40 PM Reviewing the budget"_qs,
                                     u"3:40 PM-3:45 PM Failed to process 5 minutes of recording from 3:40 PM to 3:45 PM"_qs}));
    }

    void oneNoticePerKindAndLogicalDay()
    {
        NoticeFixture f;
        QSignalSpy notices(&AppNotifications::shared(), &AppNotifications::showTimelineFailureToast);
        f.fail(refused);
        f.fail(refused); // same kind, same day
        f.fail(ProviderError(QStringLiteral("X"), 1, QStringLiteral("no models loaded"))); // another kind
        QTRY_COMPARE(notices.size(), 2);
        const QVariantMap first = notices.at(0).at(0).toMap();
        QCOMPARE(first.value(QStringLiteral("failure_kind")).toString(), QStringLiteral("transient"));
        QCOMPARE(first.value(QStringLiteral("operation")).toString(), QStringLiteral("transcribe"));
        QCOMPARE(first.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Ombrix couldn't transcribe this batch. Check Settings > Providers and configure a backup provider."));
        QVERIFY(!first.contains(QStringLiteral("title")));
        QCOMPARE(first.value(QStringLiteral("batch_id")).toLongLong(), 7);
        QCOMPARE(notices.at(1).at(0).toMap().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Your local model isn't loaded"));
        QCOMPARE(f.analytics.sink->names().count(QStringLiteral("llm_timeline_failure_toast_shown")), 2);

        // 03:59 the next morning still belongs to the same logical day; 04:00 starts a new one.
        f.clock.set(double(local(2025, 3, 13, 3, 59).toSecsSinceEpoch()));
        f.fail(refused);
        f.clock.set(double(local(2025, 3, 13, 4, 0).toSecsSinceEpoch()));
        f.fail(refused);
        QTRY_COMPARE(notices.size(), 3);
        QCOMPARE(f.settings.store.value(LLMService::failureToastSettingsKey()).toObject().value(QStringLiteral("transient")),
                 QJsonValue(QStringLiteral("2025-03-13")));
    }

    void noContentWithABackupPostsNothingAndRecordsNothing()
    {
        NoticeFixture f;
        QSignalSpy notices(&AppNotifications::shared(), &AppNotifications::showTimelineFailureToast);
        f.fail(refused, true);
        QTest::qWait(20);
        QCOMPARE(notices.size(), 0);
        QVERIFY(!f.settings.store.contains(LLMService::failureToastSettingsKey()));
    }

    void genericMessages_data()
    {
        QTest::addColumn<int>("step"); // -1 none
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("start");
        QTest::newRow("rate limit, no backup") << 0 << "Rate limit reached" << false << "Ombrix hit a rate limit";
        QTest::newRow("rate limit with backup") << 0 << "Rate limit reached" << true << "Ombrix couldn't transcribe";
        QTest::newRow("cards") << 1 << "x" << false << "Ombrix couldn't generate timeline cards";
        QTest::newRow("no step") << -1 << "x" << false << "Ombrix couldn't finish this batch";
    }

    void genericMessages()
    {
        QFETCH(int, step);
        QFETCH(QString, description);
        QFETCH(bool, backup);
        QFETCH(QString, start);
        const std::optional<LLMProcessingStep> operation =
            step < 0 ? std::nullopt : std::optional(step == 0 ? LLMProcessingStep::transcribing : LLMProcessingStep::generatingCards);
        QVERIFY(LLMService::buildFailureToastMessage(operation, ProviderError(QStringLiteral("X"), 1, description), backup)
                    .startsWith(start));
        QCOMPARE(LLMService::operationName(std::nullopt), QStringLiteral("unknown"));
    }
};

QTEST_GUILESS_MAIN(TimelineFailureTests)
#include "tst_timeline_failures.moc"
