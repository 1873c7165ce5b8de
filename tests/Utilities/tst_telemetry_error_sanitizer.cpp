#include "Utilities/BalancedJSON.h"
#include "Utilities/TelemetryErrorSanitizer.h"

#include <QTest>

using namespace TelemetryErrorSanitizer;

class TelemetryErrorSanitizerTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("HOME", "/srv/people/alice"); }

    void sanitizeRedacts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("input cards cut off")
            << "Validation failed: overlap\n\n📥 INPUT CARDS:\n[{\"title\":\"Secret plan\"}]" << "Validation failed: overlap";
        QTest::newRow("raw output after one newline")
            << "Decode error\nRAW OUTPUT:\nmy private words" << "Decode error";
        QTest::newRow("marker first in the text is trimmed away, not matched")
            << "\n\n📄 RAW OUTPUT: abc" << "📄 RAW OUTPUT: abc";
        QTest::newRow("segment out of bounds")
            << "Segment out of bounds: 00:14:00 - 00:16:00 (duration 00:15:00)" << "Segment is outside the recording duration.";
        QTest::newRow("segment end before start")
            << "Segment end time must be after start time: 00:05:00 → 00:04:00" << "Segment end time must be after start time.";
        QTest::newRow("short card keeps fractional minutes")
            << "Card 3 Reading the diary of 9:00 AM - 9:03 AM is only 3.5 minutes long" << "Card 3 is only 3.5 minutes long";
        QTest::newRow("terminal escapes")
            << "\x1B[31mfailed\x1B[0m to run" << "failed to run";
        QTest::newRow("e-mail")
            << "account alice.b+x@example.co.uk is locked" << "account <redacted-email> is locked";
        QTest::newRow("key assignment keeps the name as written")
            << "bad API_KEY=abc123, retry" << "bad API_KEY=<redacted>, retry";
        QTest::newRow("key assignment before a comma") << "api_key=AIzaXYZ,next" << "api_key=<redacted>,next";
        QTest::newRow("url-encoded key assignment")
            << "body api_key%3DAIzaXYZ123 rejected" << "body api_key=<redacted> rejected";
        QTest::newRow("authorization header loses its bearer token")
            << "header Authorization: Bearer abc.def" << "header Authorization=<redacted>";
        QTest::newRow("authorization header in lower case")
            << "authorization: bearer abc.def sent" << "authorization=<redacted> sent";
        QTest::newRow("authorization header with basic credentials")
            << "Authorization=Basic bWU6cHc= refused" << "Authorization=<redacted> refused";
        QTest::newRow("bearer in lower case")
            << "sent bearer eyJhbGciOi.payload.sig" << "sent Bearer <redacted>";
        QTest::newRow("bearer as written") << "sent Bearer abc123" << "sent Bearer <redacted>";
        QTest::newRow("token-like words")
            << "key sk-proj-abcdefgh12 and phc_ABCDEFGH123 rejected" << "key <redacted-token> and <redacted-token> rejected";
        QTest::newRow("url-encoded token-like word")
            << "key sk-live%2Fab%2Bcd12 rejected" << "key <redacted-token> rejected";
        QTest::newRow("url")
            << "GET https://api.example.com/v1?key=1 failed" << "GET <redacted-url> failed";
        QTest::newRow("password in a base url")
            << "connect http://me:hunter22@10.0.0.5:11434/v1 refused" << "connect <redacted-url> refused";
        QTest::newRow("password in a url of another scheme or case")
            << "HTTP://me:hunter22@10.0.0.5 and postgres://me:hunter22@db/x down" << "<redacted-url> and <redacted-url> down";
        QTest::newRow("linux home path before a comma")
            << "/home/alice/notes.txt, not found" << "<redacted-path>, not found";
        QTest::newRow("plain acceptance fixture")
            << "/home/alice/notes.txt," << "<redacted-path>,";
        QTest::newRow("macOS user path")
            << "open /Users/bob/Library/x.db; failed" << "open <redacted-path>; failed";
        QTest::newRow("scratch and mounted roots")
            << "/tmp/a.mp4 /var/lib/x /run/user/1000/bus /media/usb/f /mnt/d/e /root/.cache/k"
            << "<redacted-path> <redacted-path> <redacted-path> <redacted-path> <redacted-path> <redacted-path>";
        QTest::newRow("the person's home outside /home")
            << "cannot read /srv/people/alice/journal.db, locked" << "cannot read <redacted-path>, locked";
        QTest::newRow("a path under another root stays")
            << "missing /usr/lib/libx.so" << "missing /usr/lib/libx.so";
        QTest::newRow("a folder that only begins like the home folder stays")
            << "missing /srv/people/alicexyz" << "missing /srv/people/alicexyz";
        QTest::newRow("single-quoted text")
            << "no such table 'cards of today'" << "no such table '<redacted>'";
        QTest::newRow("double-quoted text")
            << "unexpected value \"my diary\" here" << "unexpected value \"<redacted>\" here";
    }
    void sanitizeRedacts()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(sanitize(input), std::optional<QString>(expected));
    }

    void sanitizeGivesNothingForBlankResults()
    {
        QCOMPARE(sanitize(std::nullopt), std::nullopt);
        QCOMPARE(sanitize(QString()), std::nullopt);
        QCOMPARE(sanitize(QStringLiteral(" \n\t ")), std::nullopt);
        QCOMPARE(sanitize(QStringLiteral("\x1B[2J\x1B[0m")), std::nullopt);
    }

    void redactTakesAHomeFolderOutsideTheUsualRoots()
    {
        QCOMPARE(redact(QStringLiteral("at /srv/people/jane/file.db now"), QStringLiteral("/srv/people/jane")),
                 std::optional(QStringLiteral("at <redacted-path> now")));
    }

    void sanitizeCutsAfterRedactionInGraphemes()
    {
        // A key straddling the cut is still redacted, and a cut never splits an emoji.
        const QString text = QString(495, QLatin1Char('a')) + QStringLiteral(" sk-abcdefghijkl ") + QString(40, QLatin1Char('b'));
        const QString result = *sanitize(text);
        QVERIFY(!result.contains(QStringLiteral("sk-")));
        QCOMPARE(result.size(), 500);
        QVERIFY(result.endsWith(QStringLiteral(" <red")));
        // Without the cut the whole redacted text stays.
        const QString assignment = QString(495, QLatin1Char('x')) + QStringLiteral(" token=") + QString(600, QLatin1Char('a'));
        QCOMPARE(sanitize(assignment)->size(), 500);
        QVERIFY(redact(assignment)->endsWith(QStringLiteral(" token=<redacted>")));

        const QString emoji = QStringLiteral("👩‍💻");
        QString many;
        for (int i = 0; i < 600; ++i)
            many += emoji;
        QCOMPARE(*sanitize(many), many.left(500 * emoji.size()));
    }

    void failureStdoutSeparatesJSONFromProse_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("removedJSON");
        QTest::addColumn<QString>("detail");

        QTest::newRow("inline object") << "Here you go: {\"cards\": [1, {\"a\": \"}\"}]} done" << true << "Here you go: done";
        QTest::newRow("fenced json") << "Result:\n```json\n[{\"t\": 1}]\n```\nbye" << true << "Result:\n\nbye";
        QTest::newRow("unclosed brace loses its line only")
            << "first {\"open\": 1,\nsecond line" << true << "first \nsecond line";
        QTest::newRow("prose only") << "Rate limit reached for user@example.com" << false
                                    << "Rate limit reached for <redacted-email>";
        QTest::newRow("json only") << "[1,2,3]" << true << QString();
    }
    void failureStdoutSeparatesJSONFromProse()
    {
        QFETCH(QString, output);
        QFETCH(bool, removedJSON);
        QFETCH(QString, detail);
        const auto result = sanitizeFailureStdout(output);
        QVERIFY(result);
        QCOMPARE(result->removedJSON, removedJSON);
        QCOMPARE(result->totalLength, qsizetype(output.size()));
        QCOMPARE(result->sanitizedDetail.value_or(QString()), detail);
    }

    void failureOutputPropertiesNameEachFigure()
    {
        QCOMPARE(failureOutputProperties(std::nullopt, QStringLiteral("stdout")), QVariantMap());
        QCOMPARE(failureOutputProperties(QString(), QStringLiteral("stdout")),
                 (QVariantMap{{QStringLiteral("stdout_was_present"), false},
                              {QStringLiteral("stdout_length"), qint64(0)},
                              {QStringLiteral("stdout_json_removed"), false},
                              {QStringLiteral("stdout_non_json_length"), qint64(0)}}));
        const QVariantMap props = failureOutputProperties(QStringLiteral("oops {\"a\":1} at /home/bob/x"), QStringLiteral("output"));
        QCOMPARE(props.value(QStringLiteral("output_was_present")), QVariant(true));
        QCOMPARE(props.value(QStringLiteral("output_length")), QVariant(qint64(27)));
        QCOMPARE(props.value(QStringLiteral("output_json_removed")), QVariant(true));
        QCOMPARE(props.value(QStringLiteral("output_non_json_length")), QVariant(qint64(19)));
        QCOMPARE(props.value(QStringLiteral("output_non_json_detail")), QVariant(QStringLiteral("oops at <redacted-path>")));
        QCOMPARE(props.value(QStringLiteral("output_non_json_sanitized")), QVariant(true));
    }

    void balancedJSONEndFindsTheMatchingCloser()
    {
        QCOMPARE(balancedJSONEnd("{\"a\":[1,\"]\\\"\"]}x", 0), std::optional<qsizetype>(14));
        QCOMPARE(balancedJSONEnd("{[}]", 0), std::nullopt);
        QCOMPARE(balancedJSONEnd("{", 0), std::nullopt);
        QCOMPARE(balancedJSONEnd("{}", 2), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TelemetryErrorSanitizerTests)
#include "tst_telemetry_error_sanitizer.moc"
