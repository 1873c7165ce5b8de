#include "Core/Surveys/SurveyModels.h"
#include "Platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray queueJson(const QString& surveysJson, const QString& extra = QStringLiteral(", \"pacing_days\": 14"))
{
    return (QStringLiteral("{\"surveys\": [") + surveysJson + QStringLiteral("]") + extra
            + QStringLiteral(", \"new_user_protection_days\": 7}"))
        .toUtf8();
}

QString survey(const QString& questions, const QString& askNow = QStringLiteral("\"ask_now\": false"))
{
    return QStringLiteral("{\"id\": \"s1\", \"audience\": \"everyone\", \"provider\": \"any\", %1, \"questions\": [%2]}")
        .arg(askNow, questions);
}

const QString kRating = QStringLiteral(R"({"id": "q1", "type": "rating", "prompt": "How is it?"})");

} // namespace

class SurveyModelsTest : public QObject {
    Q_OBJECT

private slots:
    void queueDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("supported");
        QTest::newRow("rating survey") << queueJson(survey(kRating)) << true << true;
        QTest::newRow("unknown kind is unsupported")
            << queueJson(survey(QStringLiteral(R"({"id": "q", "type": "slider", "prompt": "?"})"))) << true << false;
        QTest::newRow("no questions is unsupported") << queueJson(survey(QString())) << true << false;
        QTest::newRow("camel case key") << queueJson(survey(kRating, QStringLiteral("\"askNow\": true"))) << true
                                        << true;
        QTest::newRow("no pacing days") << queueJson(survey(kRating), QString()) << false << false;
        QTest::newRow("survey without ask_now")
            << queueJson(survey(kRating, QStringLiteral("\"extra\": 1"))) << false << false;
        QTest::newRow("kind that is not a string")
            << queueJson(survey(QStringLiteral(R"({"id": "q", "type": 3, "prompt": "?"})"))) << false << false;
    }
    void queueDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const std::optional<SurveyQueue> queue = SurveyQueue::decode(json);
        QCOMPARE(queue.has_value(), decodes);
        if (!queue)
            return;
        QCOMPARE(queue->pacingDays, 14);
        QCOMPARE(queue->newUserProtectionDays, 7);
        QTEST(queue->surveys.first().isSupported(), "supported");
    }

    void questionFieldsAndAskNowSpellings()
    {
        const auto queue = SurveyQueue::decode(queueJson(
            survey(QStringLiteral(R"({"id": "q1", "type": "multi", "prompt": "Pick", "choices": ["A", "B"], "optional": false},)"
                                  R"({"id": "q2", "type": "open", "prompt": "Say"})"),
                   QStringLiteral("\"ask_now\": true"))));
        QVERIFY(queue);
        const Survey& s = queue->surveys.first();
        QVERIFY(s.askNow);
        QCOMPARE(s.questions[0].choices, std::optional<QStringList>(QStringList{"A", "B"}));
        QVERIFY(!s.questions[0].isOptional());
        QCOMPARE(s.questions[1].choices, std::nullopt);
        QVERIFY(!s.questions[1].isOptional());
    }

    void jsonValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("kind");
        QTest::newRow("true") << QByteArray("[true]") << true << int(SurveyJSONValue::Kind::boolean);
        QTest::newRow("1 is a number") << QByteArray("[1]") << true << int(SurveyJSONValue::Kind::integer);
        QTest::newRow("\"1\" is a string") << QByteArray("[\"1\"]") << true << int(SurveyJSONValue::Kind::string);
        QTest::newRow("mixed array") << QByteArray("[[2, \"a\", false]]") << true << int(SurveyJSONValue::Kind::array);
        QTest::newRow("fraction") << QByteArray("[1.5]") << false << 0;
        QTest::newRow("null") << QByteArray("[null]") << false << 0;
        QTest::newRow("object") << QByteArray("[{}]") << false << 0;
    }
    void jsonValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const auto value = SurveyJSONValue::fromJson(QJsonDocument::fromJson(json).array().first());
        QCOMPARE(value.has_value(), decodes);
        if (!value)
            return;
        QTEST(int(value->kind), "kind");
        QCOMPARE(QJsonDocument(QJsonArray{value->toJson()}).toJson(QJsonDocument::Compact), json.replace(" ", ""));
    }

    void answersGiveEventValuesAndAnalytics()
    {
        QCOMPARE(SurveyAnswer::ratingValue(4).jsonValue(), SurveyJSONValue::integer(4));
        const SurveyAnswer multi = SurveyAnswer::choiceList({QStringLiteral("A"), QStringLiteral("C")});
        QCOMPARE(multi.jsonValue(), SurveyJSONValue::array({SurveyJSONValue::string(QStringLiteral("A")),
                                                            SurveyJSONValue::string(QStringLiteral("C"))}));
        QCOMPARE(multi.analyticsProperties().value(QStringLiteral("answer")).toString(), QStringLiteral("A, C"));
        // Free text never reaches analytics: only its length in characters a person sees.
        const QVariantMap open = SurveyAnswer::freeText(QStringLiteral("  nine ch👍rs\n")).analyticsProperties();
        QCOMPARE(open, (QVariantMap{{QStringLiteral("answer_length"), 10}}));
    }

    void eventsRoundTripWithOptionalKeysLeftOut()
    {
        const QDateTime at = QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12, 750), Qt::UTC);
        SurveyEvent bare = SurveyEvent::make(QStringLiteral("s1"), QStringLiteral("completed"), at);
        QCOMPARE(bare.clientEventId, bare.clientEventId.toLower());
        const QJsonObject json = bare.toJson();
        QVERIFY(!json.contains(QStringLiteral("question_id")));
        QVERIFY(!json.contains(QStringLiteral("answer")));
        QVERIFY(json.value(QStringLiteral("context")).isObject());
        QCOMPARE(json.value(QStringLiteral("occurred_at")).toString(), QStringLiteral("2025-03-04T10:11:12Z"));

        SurveyEvent full = SurveyEvent::make(QStringLiteral("s1"), QStringLiteral("answered"),
                                             QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12), Qt::UTC),
                                             QStringLiteral("q1"), SurveyJSONValue::integer(4),
                                             {{QStringLiteral("source"), SurveyJSONValue::string(QStringLiteral("launch"))}});
        QCOMPARE(SurveyEvent::fromJson(full.toJson()), std::optional<SurveyEvent>(full));
        QJsonObject noContext = full.toJson();
        noContext.remove(QStringLiteral("context"));
        QVERIFY(!SurveyEvent::fromJson(noContext));
    }

    void addressComesFromTheOverride()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        QCOMPARE(SurveyBackend::url(QStringLiteral("/v1/surveys/live"), settings), std::nullopt);
        settings.setString(QStringLiteral("ombrixProviderEndpointV2"), QStringLiteral("  http://127.0.0.1:8080/ \n"));
        QCOMPARE(SurveyBackend::url(QStringLiteral("/v1/surveys/live"), settings),
                 std::optional<QUrl>(QUrl(QStringLiteral("http://127.0.0.1:8080/v1/surveys/live"))));
    }
};

QTEST_GUILESS_MAIN(SurveyModelsTest)
#include "tst_survey_models.moc"
