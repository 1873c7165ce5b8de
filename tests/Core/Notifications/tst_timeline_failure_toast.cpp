// The failure notice's user info: rebuilt only from the six required keys of
// the right kinds, with fallbacks for the rest, and written back unchanged.

#include "Core/Notifications/TimelineFailureToast.h"

#include <QTest>

namespace {

QVariantMap required()
{
    return {{QStringLiteral("message"), QStringLiteral("Gemini failed")},
            {QStringLiteral("operation"), QStringLiteral("transcribe")},
            {QStringLiteral("primary_provider"), QStringLiteral("gemini")},
            {QStringLiteral("backup_configured"), false},
            {QStringLiteral("rate_limit_detected"), true},
            {QStringLiteral("error_domain"), QStringLiteral("GeminiError")}};
}

} // namespace

class TimelineFailureToastTest : public QObject {
    Q_OBJECT

private slots:
    void requiredKeysOnlyFallBack()
    {
        const auto payload = TimelineFailureToastPayload::fromUserInfo(required());
        QVERIFY(payload);
        QCOMPARE(payload->message, QStringLiteral("Gemini failed"));
        QVERIFY(!payload->title);
        QCOMPARE(payload->destination, TimelineFailureToastDestination::providers);
        QCOMPARE(payload->failureKind, QStringLiteral("unknown"));
        QCOMPARE(payload->primaryProviderLabel, QStringLiteral("gemini"));
        QVERIFY(!payload->backupProvider);
        QVERIFY(!payload->backupProviderLabel);
        QCOMPARE(payload->backupConfigured, false);
        QCOMPARE(payload->rateLimitDetected, true);
        QCOMPARE(payload->errorCode, qint64(0));
        QVERIFY(!payload->batchId);
    }

    void missingOrMistypedRequiredKeyGivesNone_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid: the key is removed
        for (const char* key : {"message", "operation", "primary_provider", "backup_configured", "rate_limit_detected", "error_domain"})
            QTest::newRow(QByteArray("missing ").append(key).constData()) << QString::fromLatin1(key) << QVariant();
        QTest::newRow("backup_configured as the word true") << QStringLiteral("backup_configured") << QVariant(QStringLiteral("true"));
        QTest::newRow("rate_limit_detected as 1") << QStringLiteral("rate_limit_detected") << QVariant(1);
        QTest::newRow("message as a number") << QStringLiteral("message") << QVariant(7);
        QTest::newRow("error_domain as a Boolean") << QStringLiteral("error_domain") << QVariant(true);
    }

    void missingOrMistypedRequiredKeyGivesNone()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap info = required();
        if (value.isValid())
            info.insert(key, value);
        else
            info.remove(key);
        QVERIFY(!TimelineFailureToastPayload::fromUserInfo(info));
    }

    void optionalKeysTakeOnlyTheirKind_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected"); // the field as text; "-" for none

        QTest::newRow("destination account") << "destination" << QVariant(QStringLiteral("account")) << "destination" << "account";
        QTest::newRow("destination Account") << "destination" << QVariant(QStringLiteral("Account")) << "destination" << "providers";
        QTest::newRow("destination a number") << "destination" << QVariant(1) << "destination" << "providers";
        QTest::newRow("error_code a number object") << "error_code" << QVariant(429.0) << "error_code" << "429";
        QTest::newRow("error_code a 64-bit integer") << "error_code" << QVariant(qint64(5000000000)) << "error_code" << "5000000000";
        QTest::newRow("error_code a text") << "error_code" << QVariant(QStringLiteral("429")) << "error_code" << "0";
        QTest::newRow("batch_id a plain integer") << "batch_id" << QVariant(42) << "batch_id" << "42";
        QTest::newRow("batch_id a number object") << "batch_id" << QVariant(42.0) << "batch_id" << "42";
        QTest::newRow("batch_id a text") << "batch_id" << QVariant(QStringLiteral("42")) << "batch_id" << "-";
        QTest::newRow("title a text") << "title" << QVariant(QStringLiteral("Rate limited")) << "title" << "Rate limited";
        QTest::newRow("title a number") << "title" << QVariant(3) << "title" << "-";
        QTest::newRow("failure_kind a number") << "failure_kind" << QVariant(3) << "failure_kind" << "unknown";
        QTest::newRow("label a text") << "primary_provider_label" << QVariant(QStringLiteral("Gemini")) << "label" << "Gemini";
        QTest::newRow("label a number") << "primary_provider_label" << QVariant(3) << "label" << "gemini";
        QTest::newRow("backup_provider a Boolean") << "backup_provider" << QVariant(true) << "backup" << "-";
    }

    void optionalKeysTakeOnlyTheirKind()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QVariantMap info = required();
        info.insert(key, value);
        const auto payload = TimelineFailureToastPayload::fromUserInfo(info);
        QVERIFY(payload);
        const auto optionalText = [](const auto& v) { return v ? QVariant(*v).toString() : QStringLiteral("-"); };
        QString actual;
        if (field == QLatin1String("destination"))
            actual = timelineFailureToastDestinationText(payload->destination);
        else if (field == QLatin1String("error_code"))
            actual = QString::number(payload->errorCode);
        else if (field == QLatin1String("batch_id"))
            actual = optionalText(payload->batchId);
        else if (field == QLatin1String("title"))
            actual = optionalText(payload->title);
        else if (field == QLatin1String("failure_kind"))
            actual = payload->failureKind;
        else if (field == QLatin1String("label"))
            actual = payload->primaryProviderLabel;
        else
            actual = optionalText(payload->backupProvider);
        QCOMPARE(actual, expected);
    }

    void payloadSurvivesItsUserInfo()
    {
        TimelineFailureToastPayload bare = *TimelineFailureToastPayload::fromUserInfo(required());
        QCOMPARE(bare.notificationUserInfo().size(), 10);

        TimelineFailureToastPayload full = bare;
        full.title = QStringLiteral("Rate limited");
        full.destination = TimelineFailureToastDestination::account;
        full.failureKind = QStringLiteral("rate_limit");
        full.primaryProviderLabel = QStringLiteral("Gemini");
        full.backupProvider = QStringLiteral("ollama");
        full.backupProviderLabel = QStringLiteral("Ollama");
        full.errorCode = 429;
        full.batchId = 5000000000;
        const QVariantMap info = full.notificationUserInfo();
        QCOMPARE(info.size(), 14);
        const auto back = TimelineFailureToastPayload::fromUserInfo(info);
        QVERIFY(back);
        QCOMPARE(back->notificationUserInfo(), info);
    }
};

QTEST_MAIN(TimelineFailureToastTest)
#include "tst_timeline_failure_toast.moc"
