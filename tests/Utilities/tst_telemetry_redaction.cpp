#include "Utilities/TelemetryErrorSanitizer.h"

#include <QTest>

class TelemetryRedactionTest : public QObject {
    Q_OBJECT

private slots:
    void redactsPrivateParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cards after the message") << u"Bad output\n\n📥 INPUT CARDS:\n[{\"title\":\"x\"}]"_qs << u"Bad output"_qs;
        QTest::newRow("raw output") << u"Failed\nRAW OUTPUT: secret"_qs << u"Failed"_qs;
        QTest::newRow("known segment message") << u"Segment out of bounds: 00:10 > 00:05"_qs
                                               << u"Segment is outside the recording duration."_qs;
        QTest::newRow("short card keeps fractional minutes")
            << u"Card 3 Writing the quarterly report 09:00-09:03 is only 3.5 minutes long"_qs
            << u"Card 3 is only 3.5 minutes long"_qs;
        QTest::newRow("e-mail") << u"mail jane.doe@example.org failed"_qs << u"mail <redacted-email> failed"_qs;
        QTest::newRow("authorization before bearer") << u"authorization: Bearer abc.def"_qs
                                                     << u"authorization=<redacted> abc.def"_qs;
        QTest::newRow("bearer alone") << u"sent bearer abc123"_qs << u"sent Bearer <redacted>"_qs;
        QTest::newRow("api key assignment") << u"api_key=AIzaXYZ,next"_qs << u"api_key=<redacted>,next"_qs;
        QTest::newRow("token-like word") << u"key sk-proj-abcdef123456 rejected"_qs << u"key <redacted-token> rejected"_qs;
        QTest::newRow("url") << u"GET https://example.com/a?b=c done"_qs << u"GET <redacted-url> done"_qs;
        QTest::newRow("linux home path") << u"open /home/jane/notes.txt, then"_qs << u"open <redacted-path>, then"_qs;
        QTest::newRow("run user path") << u"socket /run/user/1000/bus;"_qs << u"socket <redacted-path>;"_qs;
        QTest::newRow("path under another root stays") << u"read /opt/app/x"_qs << u"read /opt/app/x"_qs;
        QTest::newRow("single quotes") << u"name 'Project X' missing"_qs << u"name '<redacted>' missing"_qs;
        QTest::newRow("double quotes") << u"title \"Budget\" invalid"_qs << u"title \"<redacted>\" invalid"_qs;
        QTest::newRow("escape sequences only") << u"\x1b[31m\x1b[0m"_qs << QString();
        QTest::newRow("blank") << u"  \n "_qs << QString();
    }

    void redactsPrivateParts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<QString> result = TelemetryErrorSanitizer::sanitize(text);
        QCOMPARE(result.value_or(QString()), expected);
        QCOMPARE(result.has_value(), !expected.isEmpty());
    }

    void homeFolderOutsideTheUsualRootsIsRedacted()
    {
        QCOMPARE(TelemetryErrorSanitizer::redact(u"at /srv/people/jane/file.db now"_qs, u"/srv/people/jane"_qs),
                 std::optional(u"at <redacted-path> now"_qs));
    }

    void cutsOnlyAfterRedaction()
    {
        const QString secret = u"token="_qs + QString(600, u'a');
        const QString text = QString(495, u'x') + u' ' + secret;
        const QString result = *TelemetryErrorSanitizer::sanitize(text);
        QCOMPARE(result.size(), 500);
        QVERIFY(!result.contains(u"aaaa"_qs));
        // Without the cut the whole redacted text stays.
        QVERIFY(TelemetryErrorSanitizer::redact(text)->endsWith(u"token=<redacted>"_qs));
        QVERIFY(!TelemetryErrorSanitizer::sanitize(std::nullopt));
    }
};

QTEST_GUILESS_MAIN(TelemetryRedactionTest)
#include "tst_telemetry_redaction.moc"
