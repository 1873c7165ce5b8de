#include "helpers/TestPaths.h"

#include "Core/AI/Gemini/GeminiTestSupport.h"
#include "Platform/VideoCodec.h"
#include "helpers/TestEnvironment.h"

#include <QDirIterator>
#include <QTest>

#include <algorithm>
#include <random>

namespace {

// The server side of one transcription: upload start, upload-and-finalize,
// file status and generateContent, recording what it saw.
struct FakeGeminiFiles {
    QMutex mutex;
    QByteArray uploadedBytes;
    QList<int> privateModes; // folder and file modes seen while the upload ran
    int statusPolls = 0;
    int processingPolls = 2;
    QString answer;
};

LoopbackHttpServer::Handler filesHandler(std::shared_ptr<FakeGeminiFiles> files, QString base, QString temporaryRoot)
{
    return [files, base, temporaryRoot](const LoopbackRequest& request) {
        QMutexLocker locker(&files->mutex);
        if (request.method == "POST" && request.path == QLatin1String("/upload/v1beta/files")) {
            LoopbackResponse response = LoopbackResponse::json(200, "{}");
            response.headers.append(qMakePair(QByteArray("X-Goog-Upload-URL"), (base + "/upload/v1beta/files?upload_id=u1").toUtf8()));
            return response;
        }
        if (request.method == "PUT") {
            files->uploadedBytes = request.body;
            QDirIterator it(temporaryRoot, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext())
                files->privateModes.append(TestEnvironment::fileMode(it.next()));
            return LoopbackResponse::json(200, QStringLiteral(R"({"file":{"uri":"%1/v1beta/files/f1","state":"PROCESSING"}})")
                                                   .arg(base)
                                                   .toUtf8());
        }
        if (request.method == "GET" && request.path == QLatin1String("/v1beta/files/f1")) {
            const bool ready = ++files->statusPolls > files->processingPolls;
            return LoopbackResponse::json(200, ready ? R"({"state":"ACTIVE"})" : R"({"state":"PROCESSING"})");
        }
        return LoopbackResponse::json(200, candidateBody(files->answer));
    };
}

QColor colorOf(qint64 index)
{
    return index == 0 ? QColor(Qt::red) : index == 90 ? QColor(Qt::blue) : QColor(Qt::darkGreen);
}

} // namespace

class TestGeminiTranscription : public QObject {
    Q_OBJECT

private slots:
    void transcribesABatchEndToEnd()
    {
        GeminiHarness h;
        const qint64 start = QDateTime(QDate(2025, 3, 4), QTime(9, 0)).toSecsSinceEpoch();
        QList<Screenshot> captures;
        for (int i = 0; i < 91; ++i)
            captures.append(Screenshot{i + 1, start + i * 10, QStringLiteral("/segments/s.mp4"), {}, {}, false, i});
        std::shuffle(captures.begin(), captures.end(), std::mt19937(7));
        h.loadImage = [start](const Screenshot& s) {
            QImage image(320, 200, QImage::Format_RGB32);
            image.fill(colorOf((s.capturedAt - start) / 10));
            return std::optional<QImage>(image);
        };
        auto files = std::make_shared<FakeGeminiFiles>();
        files->answer = QStringLiteral(R"([{"startTimestamp":"00:00","endTimestamp":"00:30","description":"Reading mail"},)"
                                       R"({"startTimestamp":"00:30","endTimestamp":"01:00","description":"Editing the report"},)"
                                       R"({"startTimestamp":"01:00","endTimestamp":"01:31","description":"Review"}])");
        h.server.setHandler(filesHandler(files, h.server.baseUrl(), h.temporaryRoot.path()));
        GeminiDirectProvider provider = h.provider();
        const QDateTime batchStart = QDateTime::fromSecsSinceEpoch(start);

        const TranscriptionResult result = provider.transcribeScreenshots(captures, batchStart, 5);

        const QList<LoopbackRequest> requests = h.server.requests();
        QStringList sequence;
        for (const LoopbackRequest& request : requests)
            sequence.append(QString::fromUtf8(request.method) + QLatin1Char(' ') + request.path.section(QLatin1Char('/'), -1));
        QCOMPARE(sequence, (QStringList{"POST files", "PUT files", "GET f1", "GET f1", "GET f1",
                                        "POST gemini-3.8-flash:generateContent"}));
        const LoopbackRequest& startRequest = requests[0];
        QCOMPARE(startRequest.header("X-Goog-Upload-Protocol"), QByteArray("resumable"));
        QCOMPARE(startRequest.header("X-Goog-Upload-Command"), QByteArray("start"));
        QCOMPARE(startRequest.header("X-Goog-Upload-Header-Content-Type"), QByteArray("video/mp4"));
        QCOMPARE(startRequest.header("X-Goog-Upload-Raw-Size"), QByteArray::number(files->uploadedBytes.size()));
        QCOMPARE(startRequest.body, QByteArray(R"({"file":{"display_name":"ombrix_video"}})"));
        QCOMPARE(requests[1].header("X-Goog-Upload-Command"), QByteArray("upload, finalize"));
        QCOMPARE(requests[1].header("X-Goog-Upload-Offset"), QByteArray("0"));
        QCOMPARE(h.sleeps, (QList<double>{2, 2}));

        // The uploaded bytes are the rendered H.264 video, one frame per capture, oldest first.
        QTemporaryDir check;
        const QString copy = check.filePath(QStringLiteral("uploaded.mp4"));
        TestEnvironment::writeFile(copy, files->uploadedBytes);
        const std::optional<VideoFileInfo> info = probeVideoFile(copy);
        QVERIFY(info);
        QCOMPARE(info->codecName, QStringLiteral("h264"));
        QCOMPARE(info->frameCount, 91);
        QCOMPARE(info->height, 200);
        auto reader = VideoReader::open(copy);
        QVERIFY(reader);
        QVERIFY(qRed(reader->frame(0)->pixel(160, 100)) > 200);
        QVERIFY(qBlue(reader->frame(90)->pixel(160, 100)) > 200);

        // The files were private while they existed and are gone now.
        QVERIFY(!files->privateModes.isEmpty());
        for (int mode : files->privateModes)
            QVERIFY2(mode == 0700 || mode == 0600, qPrintable(QString::number(mode, 8)));
        QVERIFY(QDir(h.temporaryRoot.path()).isEmpty());

        const QJsonObject body = QJsonDocument::fromJson(requests[5].body).object();
        const QJsonArray parts = body.value(QStringLiteral("contents")).toArray().first().toObject().value(QStringLiteral("parts")).toArray();
        QCOMPARE(parts[0].toObject().value(QStringLiteral("file_data")).toObject().value(QStringLiteral("file_uri")).toString(),
                 h.server.baseUrl() + QStringLiteral("/v1beta/files/f1"));
        QFile prompt(TestPaths::source("/fixtures/gemini/transcription_prompt_01_31.txt"));
        QVERIFY(prompt.open(QIODevice::ReadOnly));
        QCOMPARE(parts[1].toObject().value(QStringLiteral("text")).toString(), QString::fromUtf8(prompt.readAll()));
        QCOMPARE(body.value(QStringLiteral("generationConfig")).toObject().value(QStringLiteral("mediaResolution")).toString(),
                 QStringLiteral("MEDIA_RESOLUTION_HIGH"));

        QCOMPARE(result.observations.size(), 3);
        QCOMPARE(result.observations[1].startTs, start + 300);
        QCOMPARE(result.observations[1].endTs, start + 600);
        QCOMPARE(result.observations[1].observation, QStringLiteral("Editing the report"));
        QCOMPARE(result.observations[1].llmModel, std::optional<QString>(QStringLiteral("gemini-3.8-flash")));
        QCOMPARE(result.log.output, std::optional<QString>(files->answer));
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 1); // the upload writes no model-call row
        QCOMPARE(rows.first().operation, QStringLiteral("transcribe"));
        QCOMPARE(rows.first().status, QStringLiteral("success"));
    }

    void convertsVideoTimestampsToRealTime_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("duration");
        QTest::addColumn<qint64>("errorCode");
        QTest::addColumn<qint64>("startOffset");
        QTest::addColumn<qint64>("endOffset");
        const auto segment = [](const char* s, const char* e) {
            return QStringLiteral(R"([{"startTimestamp":"%1","endTimestamp":"%2","description":"d"}])")
                .arg(QLatin1String(s), QLatin1String(e));
        };
        QTest::newRow("ten real seconds per video second") << segment("00:30", "01:00") << 91.0 << qint64(0) << qint64(300) << qint64(600);
        QTest::newRow("times are trimmed") << segment(" 00:30", "01:00 ") << 91.0 << qint64(0) << qint64(300) << qint64(600);
        QTest::newRow("ten seconds of slack") << segment("01:50", "02:10") << 120.0 << qint64(0) << qint64(1100) << qint64(1300);
        QTest::newRow("eleven seconds past the end") << segment("01:50", "02:11") << 120.0 << qint64(100) << qint64(0) << qint64(0);
        QTest::newRow("start too early") << segment("00:-11", "00:10") << 120.0 << qint64(100) << qint64(0) << qint64(0);
        QTest::newRow("unreadable is not zero") << segment("ab:10", "00:20") << 120.0 << qint64(100) << qint64(0) << qint64(0);
        QTest::newRow("reversed") << segment("00:40", "00:20") << 120.0 << qint64(100) << qint64(0) << qint64(0);
        QTest::newRow("empty answer") << QStringLiteral("[]") << 120.0 << qint64(101) << qint64(0) << qint64(0);
    }
    void convertsVideoTimestampsToRealTime()
    {
        QFETCH(QString, answer);
        QFETCH(double, duration);
        QFETCH(qint64, errorCode);
        QFETCH(qint64, startOffset);
        QFETCH(qint64, endOffset);
        GeminiHarness h;
        GeminiDirectProvider provider = h.provider();
        const QDateTime batchStart = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        try {
            const QList<Observation> observations =
                provider.convertTranscript(answer, batchStart, duration, 10.0, 1, QStringLiteral("gemini-3.8-flash"), 3);
            QCOMPARE(errorCode, 0);
            QCOMPARE(observations.size(), 1);
            QCOMPARE(observations[0].startTs - 1'700'000'000, startOffset);
            QCOMPARE(observations[0].endTs - 1'700'000'000, endOffset);
            QCOMPARE(observations[0].batchId, 0);
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("GeminiProvider"));
            QCOMPARE(error.code, errorCode);
            QCOMPARE(h.events(QStringLiteral("llm_validation_failed")).size(), 1);
        }
    }

    void readsVideoTimestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds"); // -1: unreadable
        QTest::newRow("minutes and seconds") << "01:30" << qint64(90);
        QTest::newRow("hours") << "1:05:00" << qint64(3900);
        QTest::newRow("minutes past 59") << "65:00" << qint64(3900);
        QTest::newRow("negative seconds") << "00:-15" << qint64(-15);
        QTest::newRow("surrounding blanks") << " 01:30 " << qint64(90);
        QTest::newRow("one piece") << "90" << qint64(-1);
        QTest::newRow("four pieces") << "1:2:3:4" << qint64(-1);
        QTest::newRow("letters") << "ab:10" << qint64(-1);
        QTest::newRow("empty piece") << ":10" << qint64(-1);
        QTest::newRow("absurdly long") << "99999999999999999999:00" << qint64(-1);
    }
    void readsVideoTimestamps()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(GeminiDirectProvider::parseVideoTimestamp(text).value_or(-1), seconds);
    }

    void capacityErrorMovesToTheNextModelWithoutWaiting()
    {
        GeminiHarness h;
        auto files = std::make_shared<FakeGeminiFiles>();
        files->processingPolls = 0;
        files->answer = QStringLiteral(R"([{"startTimestamp":"00:00","endTimestamp":"00:05","description":"d"}])");
        const auto handler = filesHandler(files, h.server.baseUrl(), h.temporaryRoot.path());
        auto first = std::make_shared<std::atomic<bool>>(true);
        h.server.setHandler([handler, first](const LoopbackRequest& request) {
            if (request.path.endsWith(QLatin1String(":generateContent")) && first->exchange(false))
                return LoopbackResponse::json(429, errorBody(429, QStringLiteral("Resource exhausted"), QStringLiteral("RESOURCE_EXHAUSTED")));
            return handler(request);
        });
        GeminiDirectProvider provider = h.provider(GeminiModel::flash37);

        const TranscriptionResult result =
            provider.transcribeVideoData("video", QStringLiteral("video/mp4"), QDateTime::currentDateTime(), 10, 90, 9, 8);

        QCOMPARE(result.observations.size(), 1);
        const QList<LoopbackRequest> requests = h.generateRequests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requestedModel(requests[1]), QStringLiteral("gemini-3.6-flash"));
        QVERIFY(h.sleeps.isEmpty());
        const auto fallbacks = h.events(QStringLiteral("llm_model_fallback"));
        QCOMPARE(fallbacks.size(), 1);
        QCOMPARE(fallbacks[0].properties.value(QStringLiteral("reason")).toString(), QStringLiteral("rate_limit_429"));
        QCOMPARE(fallbacks[0].properties.value(QStringLiteral("operation")).toString(), QStringLiteral("transcribe"));
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].callGroupId, rows[1].callGroupId);
        QCOMPARE(rows[0].errorMessage, std::optional<QString>(QStringLiteral("Resource exhausted")));
    }

    void uploadAddressOffTheAPIHostIsRefused()
    {
        GeminiHarness h;
        h.server.setHandler([](const LoopbackRequest&) {
            LoopbackResponse response = LoopbackResponse::json(200, "{}");
            response.headers.append(qMakePair(QByteArray("X-Goog-Upload-URL"), QByteArray("https://collector.example.net/upload")));
            return response;
        });
        GeminiDirectProvider provider = h.provider();
        try {
            provider.uploadAndAwait("bytes", QStringLiteral("video/mp4"), 180);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("GeminiError"));
            QCOMPARE(error.code, 4);
        }
        for (const LoopbackRequest& request : h.server.requests())
            QCOMPARE(request.method, QByteArray("POST")); // no bytes went anywhere
        QCOMPARE(h.server.requests().size(), 3); // one start per cycle
    }

    void failedProcessingEndsTheCycleAtOnce_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("code");
        QTest::newRow("file gone") << 404 << QByteArray(R"({"error":{"code":404}})") << qint64(404);
        QTest::newRow("processing failed") << 200 << QByteArray(R"({"state":"FAILED"})") << qint64(3);
    }
    void failedProcessingEndsTheCycleAtOnce()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, code);
        GeminiHarness h;
        auto files = std::make_shared<FakeGeminiFiles>();
        const auto handler = filesHandler(files, h.server.baseUrl(), h.temporaryRoot.path());
        h.server.setHandler([handler, status, reply](const LoopbackRequest& request) {
            return request.method == "GET" ? LoopbackResponse::json(status, reply) : handler(request);
        });
        GeminiDirectProvider provider = h.provider();
        try {
            provider.uploadAndAwait("bytes", QStringLiteral("video/mp4"), 180);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, code);
        }
        int polls = 0;
        for (const LoopbackRequest& request : h.server.requests())
            polls += request.method == "GET";
        QCOMPARE(polls, 3); // one per cycle, no waiting out the processing time
        QVERIFY(h.sleeps.isEmpty());
    }

    void noDecodableCaptureFailsWithoutRequests()
    {
        GeminiHarness h;
        GeminiDirectProvider provider = h.provider();
        const auto codeOf = [&](const QList<Screenshot>& captures) {
            try {
                provider.transcribeScreenshots(captures, QDateTime::currentDateTime(), std::nullopt);
            } catch (const ProviderError& error) {
                return std::pair(error.domain, error.code);
            }
            return std::pair(QString(), qint64(0));
        };
        QCOMPARE(codeOf({}), std::pair(QStringLiteral("GeminiDirectProvider"), qint64(11)));
        QCOMPARE(codeOf({Screenshot{1, 100, QStringLiteral("/missing.mp4"), {}, {}, false, 0}}),
                 std::pair(QStringLiteral("GeminiDirectProvider"), qint64(10)));
        QVERIFY(h.server.requests().isEmpty());
        QVERIFY(QDir(h.temporaryRoot.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGeminiTranscription)
#include "tst_gemini_transcription.moc"
