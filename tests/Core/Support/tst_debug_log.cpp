#include "Core/Storage/StorageManager.h"
#include "Platform/SettingsStore.h"
#include "Core/Support/DebugLog.h"
#include "helpers/StorageFixture.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>
#include <QThread>

#include <thread>

namespace {
QDateTime at(int h, int m) { return QDateTime(QDate(2024, 3, 12), QTime(h, m)); }
} // namespace

class DebugLogTest : public QObject {
    Q_OBJECT

private slots:
    void emptyStorageGivesNoneLines()
    {
        StorageFixture fixture;
        fixture.open();
        SettingsStore settings(fixture.env.configHome() + u"/debug-settings.json"_qs);
        const DebugLogSnapshot snapshot = DebugLogSnapshot::make(fixture.storage(), settings);
        QCOMPARE(snapshot.text,
                 u"--- Agents startup/runtime failures (latest 3, local) ---\nNone recorded.\n\n"
                 "--- Timeline cards: none ---\n\n--- LLM calls: none ---\n\n--- Analysis batches: none ---"_qs);
        QCOMPARE(snapshot.properties.value(u"llm_call_source"_qs).toString(), u"global"_qs);
        QCOMPARE(snapshot.properties.value(u"timeline_count"_qs).toInt(), 0);
        QCOMPARE(snapshot.properties.value(u"batch_count"_qs).toInt(), 0);
    }

    void cardsCallsAndBatchesAreLaidOut()
    {
        TimelineCardDebugEntry card;
        card.createdAt = at(9, 5);
        card.day = u"2024-03-12"_qs;
        card.startTime = u"9:00 AM"_qs;
        card.endTime = u"9:30 AM"_qs;
        card.category = QString();
        card.summary = u"Line one\n\tline   two"_qs;
        card.detailedSummary = u"Line one line two"_qs;

        LLMCallDebugEntry first;
        first.provider = u"gemini"_qs;
        first.operation = u"transcribe"_qs;
        first.status = u"failure"_qs;
        first.attempt = 1;
        first.requestMethod = u"POST"_qs;
        first.requestBody = u"{\"contents\":[1,2]}"_qs;
        first.responseBody = u"   "_qs;
        LLMCallDebugEntry second;
        second.createdAt = at(9, 6);
        second.provider = u"gemini"_qs;
        second.model = u"flash"_qs;
        second.operation = u"cards"_qs;
        second.status = u"success"_qs;
        second.attempt = 2;
        second.latencyMs = 812;
        second.httpStatus = 200;
        second.requestURL = u"https://example.com/v1?key=abc"_qs;
        second.errorMessage = u"failed   for jane@example.org\n now"_qs;
        second.responseBody = u"plain text answer"_qs;

        AnalysisBatchDebugEntry batch;
        batch.id = 7;
        batch.status = u"completed"_qs;
        batch.startTs = at(9, 0).toSecsSinceEpoch();
        batch.endTs = at(9, 15).toSecsSinceEpoch();
        batch.reason = u"  idle\nbatch "_qs;

        // Bodies go to support: quoted texts in them are redacted like any other.
        const QString log = DebugLogFormatter::makeLog({card}, {first, second}, {batch});
        const QString expected =
            u"--- Timeline cards (latest 1) ---\n"
            "1. [2024-03-12] 9:00 AM-9:30 AM |  | created 2024-03-12 09:05:00\n"
            "   Summary: Line one line two\n\n"
            "--- LLM calls (latest 2) ---\n"
            "1. unknown | gemini | transcribe | failure\n"
            "   POST \n"
            "   Request:\n"
            "      {\n"
            "          \"<redacted>\": [\n"
            "              1,\n"
            "              2\n"
            "          ]\n"
            "      }\n"
            "2. 2024-03-12 09:06:00 | gemini | flash | cards | success | 812ms | HTTP 200\n"
            "   attempt 2\n"
            "   URL: <redacted-url>\n"
            "   Error: failed for <redacted-email> now\n"
            "   Response:\n"
            "      plain text answer\n\n"
            "--- Analysis batches (latest 1) ---\n"
            "1. id=7 | status=completed | created unknown\n"
            "   window: 2024-03-12 09:00:00 → 2024-03-12 09:15:00\n"
            "   reason: idle batch"_qs;
        QCOMPARE(log, expected);
    }

    void payloadsAreRedactedCappedAndImagesElided()
    {
        const QString image = QString(5000, u'A');
        const QString body = u"{\"inline_data\":{\"data\":\""_qs + image + u"\"},\"note\":\"see /home/jane/x.png\"}"_qs;
        const QString formatted = *DebugLogFormatter::formatPayload(body);
        QVERIFY(!formatted.contains(u"AAAAAAAA"_qs));
        QVERIFY(!formatted.contains(u"jane"_qs));
        const QString longText = QString(10000, u'x').replace(u"xxxxx"_qs, u"xxxx "_qs);
        const QString capped = *DebugLogFormatter::formatPayload(longText);
        QVERIFY(capped.size() < DebugLogFormatter::maxPayloadCharacters + 64);
        QVERIFY(capped.endsWith(u"more characters)"_qs));
        QVERIFY(!DebugLogFormatter::formatPayload(u" \n "_qs));
    }

    void diagnosticsKeepTheLastThreeRecordsTails()
    {
        TestEnvironment env;
        SettingsStore settings(env.configHome() + u"/diag.json"_qs);
        const QString home = QDir::homePath();
        TracemillDiagnostics::record(settings, u"failed in "_qs + home + u"/agents"_qs, QString(10000, u'o') + u"END"_qs,
                                     {{u"b"_qs, 2}, {u"a"_qs, true}});
        const QString first = settings.value(u"tracemillFailureDiagnostics"_qs).toArray().at(0).toString();
        QVERIFY(first.contains(u"\na=true\nb=2\nfailed in ~/agents\nOutput tail:\n"_qs));
        QVERIFY(first.endsWith(u"END"_qs));
        QCOMPARE(first.section(u"Output tail:\n"_qs, 1).size(), 4000);
        for (int i = 2; i <= 4; ++i)
            TracemillDiagnostics::record(settings, u"failure %1"_qs.arg(i), QString(), {});
        const QJsonArray stored = settings.value(u"tracemillFailureDiagnostics"_qs).toArray();
        QCOMPARE(stored.size(), 3);
        QVERIFY(stored.at(0).toString().contains(u"failure 2"_qs));
        QVERIFY(TracemillDiagnostics::snapshot(settings).contains(u"failure 4"_qs));
    }

    void concurrentRecordsAreAllKept()
    {
        TestEnvironment env;
        SettingsStore settings(env.configHome() + u"/diag.json"_qs);
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&settings, i] { TracemillDiagnostics::record(settings, u"t%1"_qs.arg(i), QString(), {}); });
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(settings.value(u"tracemillFailureDiagnostics"_qs).toArray().size(), 3);
    }
};

QTEST_GUILESS_MAIN(DebugLogTest)
#include "tst_debug_log.moc"
