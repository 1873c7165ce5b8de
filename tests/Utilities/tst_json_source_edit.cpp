#include "Utilities/JsonSourceEdit.h"

#include <QTest>

// Another program's file is only edited when it is JSON: what the scanner
// takes for JSON must be JSON, and an edit must leave it JSON.
class JsonSourceEditTest : public QObject {
    Q_OBJECT

private slots:
    void onlyJsonIsTakenForJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("object") << QByteArray(" {\"a\": [1, -0.5e+3, true, null, \"\\u00e9\\n\"]}\n") << true;
        QTest::newRow("duplicates") << QByteArray("{\"a\": 1, \"a\": 2}") << true;
        QTest::newRow("big integer") << QByteArray("{\"id\": 123456789012345678901234567890}") << true;
        QTest::newRow("empty text") << QByteArray() << false;
        QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}") << false;
        QTest::newRow("leading zero") << QByteArray("{\"a\": 01}") << false;
        QTest::newRow("bare point") << QByteArray("{\"a\": 1.}") << false;
        QTest::newRow("lone minus") << QByteArray("{\"a\": -}") << false;
        QTest::newRow("plus sign") << QByteArray("{\"a\": +1}") << false;
        QTest::newRow("unknown word") << QByteArray("{\"a\": tru}") << false;
        QTest::newRow("bad escape") << QByteArray("{\"a\": \"\\x\"}") << false;
        QTest::newRow("short unicode escape") << QByteArray("{\"a\": \"\\u12\"}") << false;
        QTest::newRow("raw line feed in a string") << QByteArray("{\"a\": \"x\ny\"}") << false;
        QTest::newRow("unterminated string") << QByteArray("{\"a\": \"x") << false;
        QTest::newRow("single quotes") << QByteArray("{'a': 1}") << false;
        QTest::newRow("comment") << QByteArray("{\"a\": 1 // note\n}") << false;
        QTest::newRow("two values") << QByteArray("{} {}") << false;
        QTest::newRow("unclosed") << QByteArray("{\"a\": [1, 2}") << false;
        QTest::newRow("too deep") << QByteArray(2000, '[') + QByteArray(2000, ']') << false;
    }

    void onlyJsonIsTakenForJson()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(JsonSourceEdit::parse(text).has_value(), valid);
    }

    void membersAreSetAndRemovedInTheirOwnLayout()
    {
        const QByteArray text = "{\n  \"a\" : 1,\n  \"b\" : {\"x\":1}\n}";
        const auto root = JsonSourceEdit::parse(text);
        QVERIFY(root);
        QCOMPARE(JsonSourceEdit::setMember(text, *root, QStringLiteral("c"), "[]"), QByteArray("{\n  \"a\" : 1,\n  \"b\" : {\"x\":1},\n  \"c\" : []\n}"));
        QCOMPARE(JsonSourceEdit::setMember(text, *root, QStringLiteral("a"), "\"one\""), QByteArray("{\n  \"a\" : \"one\",\n  \"b\" : {\"x\":1}\n}"));
        QCOMPARE(JsonSourceEdit::removeMember(text, *root, 0), QByteArray("{\n  \"b\" : {\"x\":1}\n}"));
        QCOMPARE(JsonSourceEdit::removeMember(text, *root, 1), QByteArray("{\n  \"a\" : 1\n}"));
        const JsonSourceEdit::Node& inner = root->children.at(1);
        QCOMPARE(JsonSourceEdit::removeMember(text, inner, 0), QByteArray("{\n  \"a\" : 1,\n  \"b\" : {}\n}"));
        // A key written with an escape is still that key.
        const QByteArray escaped = "{\"\\u006fmbrix\": 1}";
        QCOMPARE(JsonSourceEdit::parse(escaped)->members(QStringLiteral("ombrix")).size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(JsonSourceEditTest)
#include "tst_json_source_edit.moc"
