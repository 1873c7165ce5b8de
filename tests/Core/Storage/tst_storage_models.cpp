#include "Core/Storage/ChatMessage.h"
#include "Core/Storage/LLMTypes.h"
#include "Core/AI/Local/LocalEngine.h"
#include "Core/Storage/StorageModels.h"
#include "Core/Storage/TimelineReviewRating.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {

QJsonValue json(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture JSON: %s", text.constData());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

const QByteArray kDistraction = R"({"startTime":"2:00 PM","endTime":"2:05 PM","title":"News","summary":"Headlines"})";
const QByteArray kNoSummaryDistraction = R"({"startTime":"2:00 PM","endTime":"2:05 PM","title":"News"})";

const QByteArray kIdle = R"({"classifierVersion":"v2","inputCoverageRatio":0.95,"coveredSeconds":855,
    "batchDurationSeconds":900,"largestUncoveredGapSeconds":45,"screenshotCount":9,"sampledIdleScreenshotCount":8,
    "averageIdleSecondsAtCapture":412.5,"maxIdleSecondsAtCapture":890,"mergedWithPreviousIdle":true,
    "mergeGapSeconds":12,"skippedLLM":true})";

const QByteArray kCard = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","startTimestamp":"2:30 PM",
    "endTimestamp":"3:00 PM","category":"Work","subcategory":"","title":"Writing","summary":"Drafted",
    "detailedSummary":"Drafted the report","day":"2024-03-05"})";

// A valid JSON object of each record, which the table rows patch.
QJsonObject baseObject(const QString& record)
{
    if (record == u"card")
        return json(kCard).toObject();
    if (record == u"idle")
        return json(kIdle).toObject();
    if (record == u"distraction")
        return json(kDistraction).toObject();
    if (record == u"observation")
        return json(R"({"batchId":7,"startTs":1709650000,"endTs":1709650900,"observation":"Typing"})").toObject();
    if (record == u"standup")
        return json(R"({"standupDay":"2024-03-05","payloadJSON":"{}"})").toObject();
    return {}; // metadata, llmCall
}

bool reads(const QString& record, const QJsonValue& value)
{
    if (record == u"card")
        return TimelineCard::fromJson(value).has_value();
    if (record == u"idle")
        return IdleCardMetadata::fromJson(value).has_value();
    if (record == u"distraction")
        return Distraction::fromJson(value).has_value();
    if (record == u"metadata")
        return TimelineMetadata::fromJson(value).has_value();
    if (record == u"observation")
        return Observation::fromJson(value).has_value();
    if (record == u"llmCall")
        return LLMCall::fromJson(value).has_value();
    if (record == u"standup")
        return DailyStandupEntry::fromJson(value).has_value();
    qFatal("unknown record");
}

template <typename Enum, typename ToText, typename FromText>
void checkRawTexts(const QList<std::pair<Enum, QString>>& cases, ToText toText, FromText fromText)
{
    for (const auto& [value, raw] : cases) {
        QCOMPARE(toText(value), raw);
        QVERIFY(fromText(raw) == value);
        QVERIFY(!fromText(raw.toUpper()));
    }
    QVERIFY(!fromText(QString()));
}

} // namespace

class StorageModelsTest : public QObject {
    Q_OBJECT

private slots:
    void distractionWithoutUsableIdGetsFreshId_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("text that is no UUID") << QJsonValue(u"not-a-uuid"_qs);
        QTest::newRow("braced UUID") << QJsonValue(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"_qs);
        QTest::newRow("number") << QJsonValue(42);
    }

    void distractionWithoutUsableIdGetsFreshId()
    {
        QFETCH(QJsonValue, id);
        QJsonObject object = json(kDistraction).toObject();
        if (!id.isUndefined())
            object.insert(u"id"_qs, id);

        const auto first = Distraction::fromJson(object);
        const auto second = Distraction::fromJson(object);
        QVERIFY(first && second);
        QVERIFY(!first->id.isNull());
        QVERIFY(first->id != second->id);
        QCOMPARE(first->summary, u"Headlines"_qs);
        QVERIFY(!first->videoSummaryURL);
    }

    void distractionKeepsItsIdAsUpperCaseText()
    {
        QJsonObject object = json(kDistraction).toObject();
        object.insert(u"id"_qs, u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_qs);
        object.insert(u"videoSummaryURL"_qs, u"/tmp/d.mp4"_qs);

        const auto distraction = Distraction::fromJson(object);
        QVERIFY(distraction);
        QCOMPARE(distraction->id, QUuid(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_qs));
        QJsonObject expected = object;
        expected.insert(u"id"_qs, u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_qs);
        QCOMPARE(distraction->toJson(), expected);
    }

    void distractionWithoutSummaryFailsEveryEnclosingRecord()
    {
        const QJsonValue bad = json(kNoSummaryDistraction);
        const QJsonArray list{json(kDistraction), bad};
        QVERIFY(!Distraction::fromJson(bad));
        QVERIFY(!distractionsFromJson(list));

        QJsonObject card = json(kCard).toObject();
        card.insert(u"distractions"_qs, list);
        QVERIFY(!TimelineCard::fromJson(card));
        QVERIFY(!TimelineMetadata::fromJson(QJsonObject{{u"distractions"_qs, list}}));
    }

    void bareDistractionArrayReadsInOrder()
    {
        QJsonObject second = json(kDistraction).toObject();
        second.insert(u"title"_qs, u"Video"_qs);
        const auto distractions = distractionsFromJson(QJsonArray{json(kDistraction), second});
        QVERIFY(distractions);
        QCOMPARE(distractions->size(), 2);
        QCOMPARE(distractions->at(1).title, u"Video"_qs);
        const auto readBack = distractionsFromJson(distractionsToJson(*distractions));
        QVERIFY(readBack && readBack->size() == 2);
        QCOMPARE(readBack->at(1).id, distractions->at(1).id);
        QVERIFY(!distractionsFromJson(json(kDistraction))); // an object is no list
    }

    void emptyMetadataRoundTripsAsEmptyObject()
    {
        const auto metadata = TimelineMetadata::fromJson(QJsonObject());
        QVERIFY(metadata);
        QVERIFY(!metadata->distractions && !metadata->appSites && !metadata->isBackupGenerated && !metadata->idle);
        QCOMPARE(metadata->toJson(), QJsonObject());
    }

    void fullMetadataRoundTrips()
    {
        TimelineMetadata metadata;
        metadata.distractions = distractionsFromJson(QJsonArray{json(kDistraction)});
        metadata.appSites = AppSites{u"Xcode"_qs, std::nullopt};
        metadata.isBackupGenerated = false;
        metadata.idle = IdleCardMetadata::fromJson(json(kIdle));
        QVERIFY(metadata.distractions && metadata.idle);

        const QJsonObject written = metadata.toJson();
        QCOMPARE(written.value(u"appSites"_qs).toObject(), (QJsonObject{{u"primary"_qs, u"Xcode"_qs}}));
        QCOMPARE(written.value(u"isBackupGenerated"_qs), QJsonValue(false));
        QCOMPARE(written.value(u"idle"_qs).toObject(), json(kIdle).toObject());

        const auto readBack = TimelineMetadata::fromJson(written);
        QVERIFY(readBack);
        QCOMPARE(readBack->distractions->first().id, metadata.distractions->first().id);
        QCOMPARE(readBack->idle->mergeGapSeconds, std::optional<qint64>(12));
        QCOMPARE(readBack->toJson(), written);
    }

    void idleWithoutClassifierVersionFailsWholeMetadata()
    {
        QJsonObject idle = json(kIdle).toObject();
        idle.remove(u"classifierVersion"_qs);
        const QJsonObject metadata{{u"distractions"_qs, QJsonArray{json(kDistraction)}},
                                   {u"appSites"_qs, QJsonObject{{u"primary"_qs, u"Safari"_qs}}},
                                   {u"idle"_qs, idle}};
        QVERIFY(!TimelineMetadata::fromJson(metadata));
    }

    void idleWithoutMergeGapRoundTripsWithoutKey()
    {
        QJsonObject object = json(kIdle).toObject();
        object.remove(u"mergeGapSeconds"_qs);
        const auto idle = IdleCardMetadata::fromJson(object);
        QVERIFY(idle);
        QVERIFY(!idle->mergeGapSeconds);
        QCOMPARE(idle->averageIdleSecondsAtCapture, 412.5);
        QCOMPARE(idle->toJson(), object);
    }

    void cardRoundTripKeepsIdAndEveryField()
    {
        TimelineCard card;
        card.recordId = 41;
        card.batchId = 7;
        card.startTimestamp = u"2:30 PM"_qs;
        card.endTimestamp = u"3:00 PM"_qs;
        card.category = u"Work"_qs;
        card.title = u"Writing"_qs;
        card.summary = u"Drafted"_qs;
        card.detailedSummary = u"Drafted the report"_qs;
        card.day = u"2024-03-05"_qs;
        card.distractions = distractionsFromJson(QJsonArray{json(kDistraction)});
        card.videoSummaryURL = u"/v/a.mp4"_qs;
        card.otherVideoSummaryURLs = QStringList{u"/v/b.mp4"_qs, u"/v/c.mp4"_qs};
        card.appSites = AppSites{u"Pages"_qs, u"docs.example.com"_qs};
        card.isBackupGenerated = true;

        const QJsonObject written = card.toJson();
        QCOMPARE(written.value(u"id"_qs).toString(), card.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(written.value(u"subcategory"_qs), QJsonValue(QString()));
        QCOMPARE(written.size(), 16);

        const auto readBack = TimelineCard::fromJson(written);
        QVERIFY(readBack);
        QCOMPARE(readBack->id, card.id);
        QCOMPARE(readBack->recordId, card.recordId);
        QCOMPARE(readBack->otherVideoSummaryURLs, card.otherVideoSummaryURLs);
        QCOMPARE(readBack->toJson(), written);
    }

    void cardWithoutOptionalsWritesOnlyRequiredKeys()
    {
        const auto card = TimelineCard::fromJson(json(kCard));
        QVERIFY(card);
        QVERIFY(!card->recordId && !card->distractions && !card->appSites && !card->isBackupGenerated);
        QCOMPARE(card->toJson(), json(kCard).toObject());
    }

    // Each row patches a valid object of the record: `set` is merged over it and
    // `remove` names a key taken out.
    void readingAcceptsOrRejects_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<bool>("accepted");

        const auto row = [](const char* name, const char* record, const QByteArray& set, const char* remove,
                            bool accepted) {
            QTest::newRow(name) << QString::fromLatin1(record) << set << QString::fromLatin1(remove) << accepted;
        };
        row("card unchanged", "card", "{}", "", true);
        row("card unknown key ignored", "card", R"({"colour":"red"})", "", true);
        row("card null optionals read as absent", "card", R"({"recordId":null,"appSites":null,"distractions":null})", "", true);
        row("card without subcategory", "card", "{}", "subcategory", false);
        row("card without id", "card", "{}", "id", false);
        row("card id not a UUID", "card", R"({"id":"card-1"})", "", false);
        row("card recordId with a fraction", "card", R"({"recordId":1.5})", "", false);
        row("card recordId as text", "card", R"({"recordId":"41"})", "", false);
        row("card title a number", "card", R"({"title":3})", "", false);
        row("card distractions an object", "card", R"({"distractions":{}})", "", false);
        row("card video list with a number", "card", R"({"otherVideoSummaryURLs":["/a.mp4",2]})", "", false);
        row("card appSites primary a number", "card", R"({"appSites":{"primary":1}})", "", false);
        row("card appSites not an object", "card", R"({"appSites":"Xcode"})", "", false);
        row("card backup flag as text", "card", R"({"isBackupGenerated":"true"})", "", false);
        row("metadata as a bare array", "metadata", "[]", "", false);
        row("metadata appSites with null secondary", "metadata", R"({"appSites":{"secondary":null}})", "", true);
        row("idle ratio given as integer", "idle", R"({"inputCoverageRatio":1,"averageIdleSecondsAtCapture":0})", "", true);
        row("idle seconds with a fraction", "idle", R"({"coveredSeconds":854.5})", "", false);
        row("idle flag as number", "idle", R"({"mergedWithPreviousIdle":1})", "", false);
        row("idle without skippedLLM", "idle", "{}", "skippedLLM", false);
        row("idle merge gap null", "idle", R"({"mergeGapSeconds":null})", "", true);
        row("distraction without title", "distraction", "{}", "title", false);
        row("distraction video as number", "distraction", R"({"videoSummaryURL":5})", "", false);
        row("observation minimal", "observation", "{}", "", true);
        row("observation without batchId", "observation", "{}", "batchId", false);
        row("observation startTs as text", "observation", R"({"startTs":"1709650000"})", "", false);
        row("observation createdAt not a date", "observation", R"({"createdAt":"yesterday"})", "", false);
        row("observation createdAt a number", "observation", R"({"createdAt":731000000})", "", false);
        row("llmCall empty", "llmCall", "{}", "", true);
        row("llmCall all null", "llmCall", R"({"timestamp":null,"latency":null,"input":null,"output":null})", "", true);
        row("llmCall latency as text", "llmCall", R"({"latency":"1.2"})", "", false);
        row("standup without payload", "standup", "{}", "payloadJSON", false);
        row("standup payload an object", "standup", R"({"payloadJSON":{}})", "", false);
        row("standup dates null", "standup", R"({"createdAt":null,"updatedAt":null})", "", true);
    }

    void readingAcceptsOrRejects()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, set);
        QFETCH(QString, remove);
        QFETCH(bool, accepted);

        const QJsonValue patch = json(set);
        QJsonValue value = patch;
        if (patch.isObject()) {
            QJsonObject object = baseObject(record);
            const QJsonObject changes = patch.toObject();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                object.insert(it.key(), it.value());
            object.remove(remove);
            value = object;
        }
        QCOMPARE(reads(record, value), accepted);
    }

    void llmCallFromEmptyObjectHasEveryFieldAbsent()
    {
        const auto call = LLMCall::fromJson(QJsonObject());
        QVERIFY(call);
        QVERIFY(!call->timestamp && !call->latency && !call->input && !call->output);
        QCOMPARE(call->toJson(), QJsonObject());
    }

    void datedRecordsRoundTripTheirInstants()
    {
        const QDateTime local(QDate(2024, 3, 5), QTime(14, 30, 15, 250), QTimeZone(-5 * 3600));
        Observation observation{std::nullopt, 7, 1709650000, 1709650900, u"Typing"_qs, u"{}"_qs, std::nullopt, local};
        const QJsonObject written = observation.toJson();
        QCOMPARE(written.value(u"createdAt"_qs).toString(), u"2024-03-05T19:30:15.250Z"_qs);
        QVERIFY(!written.contains(u"id"_qs) && !written.contains(u"llmModel"_qs));
        const auto readObservation = Observation::fromJson(written);
        QVERIFY(readObservation);
        QCOMPARE(*readObservation->createdAt, local);
        QCOMPARE(readObservation->toJson(), written);

        const LLMCall call{local, 1.25, u"prompt"_qs, std::nullopt};
        const auto readCall = LLMCall::fromJson(call.toJson());
        QVERIFY(readCall);
        QCOMPARE(*readCall->timestamp, local);
        QCOMPARE(*readCall->latency, 1.25);
        QVERIFY(!readCall->output);

        const DailyStandupEntry entry{u"2024-03-05"_qs, uR"({"done":[]})"_qs, std::nullopt, local};
        const auto readEntry = DailyStandupEntry::fromJson(entry.toJson());
        QVERIFY(readEntry);
        QCOMPARE(readEntry->payloadJSON, entry.payloadJSON);
        QVERIFY(!readEntry->createdAt);
        QCOMPARE(*readEntry->updatedAt, local);
    }

    void rawTextsConvertBothWays()
    {
        checkRawTexts<LLMProviderID>({{LLMProviderID::ombrix, u"ombrix"_qs},
                                      {LLMProviderID::gemini, u"gemini"_qs},
                                      {LLMProviderID::chatGPT, u"chatgpt"_qs},
                                      {LLMProviderID::claude, u"claude"_qs},
                                      {LLMProviderID::openAICompatible, u"openai_compatible"_qs},
                                      {LLMProviderID::local, u"local"_qs}},
                                     llmProviderIDText, llmProviderIDFromText);
        checkRawTexts<TimelineReviewRating>({{TimelineReviewRating::distracted, u"distracted"_qs},
                                             {TimelineReviewRating::neutral, u"neutral"_qs},
                                             {TimelineReviewRating::focused, u"focused"_qs}},
                                            timelineReviewRatingText, timelineReviewRatingFromText);
        checkRawTexts<LocalEngine>({{LocalEngine::ollama, u"ollama"_qs},
                                    {LocalEngine::lmstudio, u"lmstudio"_qs},
                                    {LocalEngine::custom, u"custom"_qs}},
                                   localEngineText, localEngineFromText);
        checkRawTexts<ChatMessage::Role>({{ChatMessage::Role::user, u"user"_qs},
                                          {ChatMessage::Role::assistant, u"assistant"_qs},
                                          {ChatMessage::Role::toolCall, u"toolCall"_qs}},
                                         ChatMessage::roleText, ChatMessage::roleFromText);
    }
};

QTEST_GUILESS_MAIN(StorageModelsTest)
#include "tst_storage_models.moc"
