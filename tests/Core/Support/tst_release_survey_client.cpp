// The release survey record and its one request: the JSON keys (the two
// optional ones left out when unset), the address under the hosted base, and
// which answers of a loopback service count as accepted.

#include "Core/Support/ReleaseSurveyClient.h"
#include "helpers/LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
ReleaseSurveyPayload record(std::optional<QString> option, std::optional<QString> text)
{
    return {u"0f9c1d5e-7a42-4b8e-9d3a-2b6f1c0e8a71"_qs, u"weekly_feedback"_qs, u"2.6.0"_qs, std::move(option),
            std::move(text), u"2.6.1"_qs, false, u"gemini"_qs};
}
} // namespace

class ReleaseSurveyClientTest : public QObject {
    Q_OBJECT

private slots:
    void encodesTheRecord_data()
    {
        QTest::addColumn<QVariant>("option");
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QStringList>("keys");
        const QStringList always{u"analytics_opt_in"_qs, u"app_version"_qs, u"provider_label"_qs,
                                 u"response_id"_qs,      u"survey_key"_qs,  u"version"_qs};
        QTest::newRow("neither") << QVariant() << QVariant() << always;
        QTest::newRow("both") << QVariant(u"valuable"_qs) << QVariant(u"More charts"_qs)
                              << QStringList(always + QStringList{u"pro_interest"_qs, u"pro_price"_qs});
        QTest::newRow("option only") << QVariant(u"3-5"_qs) << QVariant()
                                     << QStringList(always + QStringList{u"pro_interest"_qs});
    }
    void encodesTheRecord()
    {
        QFETCH(QVariant, option);
        QFETCH(QVariant, text);
        QFETCH(QStringList, keys);
        const QByteArray json = record(option.isValid() ? std::optional(option.toString()) : std::nullopt,
                                       text.isValid() ? std::optional(text.toString()) : std::nullopt)
                                    .toJson();
        QVERIFY(!json.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QStringList found = object.keys();
        found.sort();
        keys.sort();
        QCOMPARE(found, keys);
        QCOMPARE(object.value(u"analytics_opt_in"_qs), QJsonValue(false));
        if (option.isValid())
            QCOMPARE(object.value(u"pro_interest"_qs).toString(), option.toString());
        if (text.isValid())
            QCOMPARE(object.value(u"pro_price"_qs).toString(), text.toString());
    }

    void buildsTheAddressUnderTheBase_data()
    {
        QTest::addColumn<QVariant>("base");
        QTest::addColumn<QString>("url"); // empty: none
        QTest::newRow("plain") << QVariant(u"https://api.example.com"_qs) << u"https://api.example.com/v1/release-survey"_qs;
        QTest::newRow("trailing slashes") << QVariant(u"https://api.example.com/base//"_qs)
                                          << u"https://api.example.com/base/v1/release-survey"_qs;
        QTest::newRow("none") << QVariant() << QString();
        QTest::newRow("blank") << QVariant(u"  "_qs) << QString();
        QTest::newRow("unexpanded build value") << QVariant(u"$(OMBRIX_BACKEND_URL)"_qs) << QString();
        QTest::newRow("not a web address") << QVariant(u"ftp://example.com"_qs) << QString();
    }
    void buildsTheAddressUnderTheBase()
    {
        QFETCH(QVariant, base);
        QFETCH(QString, url);
        const std::optional<QUrl> built =
            ReleaseSurveyClient::releaseSurveyURL(base.isValid() ? std::optional(base.toString()) : std::nullopt);
        QCOMPARE(built.has_value(), !url.isEmpty());
        if (built)
            QCOMPARE(built->toString(), url);
    }

    void withoutAnAddressNothingIsSent()
    {
        const ReleaseSurveyResult result = ReleaseSurveyClient::submit(record(std::nullopt, std::nullopt), std::nullopt);
        QCOMPARE(result.outcome, ReleaseSurveyResult::Outcome::badURL);
    }

    void onlyA2xxAnswerIsAccepted_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome");
        for (const int status : {200, 201, 204})
            QTest::addRow("%d", status) << status << int(ReleaseSurveyResult::Outcome::accepted);
        for (const int status : {400, 404, 500, 503})
            QTest::addRow("%d", status) << status << int(ReleaseSurveyResult::Outcome::badServerResponse);
    }
    void onlyA2xxAnswerIsAccepted()
    {
        QFETCH(int, status);
        LoopbackHttpServer server;
        LoopbackResponse response = LoopbackResponse::json(status, status == 204 ? QByteArray() : "{\"ok\":false}");
        server.enqueue(response);
        const ReleaseSurveyPayload payload = record(u"valuable"_qs, std::nullopt);
        const ReleaseSurveyResult result = ReleaseSurveyClient::submit(payload, server.baseUrl() + u"/"_qs);
        QTEST(int(result.outcome), "outcome");

        QCOMPARE(server.requests().size(), 1);
        const LoopbackRequest request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, u"/v1/release-survey"_qs);
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(request.header("authorization").isEmpty());
        QCOMPARE(request.body, payload.toJson());
    }

    void noServiceIsANetworkError()
    {
        QString base;
        {
            LoopbackHttpServer gone;
            base = gone.baseUrl();
        }
        const ReleaseSurveyResult result = ReleaseSurveyClient::submit(record(std::nullopt, std::nullopt), base);
        QCOMPARE(result.outcome, ReleaseSurveyResult::Outcome::networkError);
    }
};

QTEST_MAIN(ReleaseSurveyClientTest)
#include "tst_release_survey_client.moc"
