#include "Platform/WebEngineSandbox.h"

#include <QTest>

// Pages are refused only where Chromium would end the program: as root with
// its sandbox on. The person's own switch lets them load.
class WebEngineSandboxTest : public QObject {
    Q_OBJECT

private slots:
    void pagesAreRefusedOnlyAsRootWithTheSandboxOn_data()
    {
        QTest::addColumn<uint>("user");
        QTest::addColumn<QByteArray>("disable");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("a person") << 1000u << QByteArray() << QByteArray() << QStringList{"ombrix"} << false;
        QTest::newRow("root") << 0u << QByteArray() << QByteArray() << QStringList{"ombrix"} << true;
        QTest::newRow("root, switch set to 0") << 0u << QByteArray("0") << QByteArray() << QStringList{"ombrix"} << true;
        QTest::newRow("root, sandbox switched off") << 0u << QByteArray("1") << QByteArray() << QStringList{"ombrix"} << false;
        QTest::newRow("root, --no-sandbox given") << 0u << QByteArray() << QByteArray() << QStringList{"ombrix", "--no-sandbox"} << false;
        QTest::newRow("root, --no-sandbox in the flags")
            << 0u << QByteArray() << QByteArray("--disable-gpu --no-sandbox") << QStringList{"ombrix"} << false;
        QTest::newRow("root, a look-alike flag") << 0u << QByteArray() << QByteArray("--no-sandboxes") << QStringList{"ombrix"} << true;
    }

    void pagesAreRefusedOnlyAsRootWithTheSandboxOn()
    {
        QFETCH(uint, user);
        QFETCH(QByteArray, disable);
        QFETCH(QByteArray, flags);
        QFETCH(QStringList, arguments);
        QFETCH(bool, blocked);
        const auto reason = WebEngineSandbox::blockedReason({uid_t(user), disable, flags, arguments});
        QCOMPARE(reason.has_value(), blocked);
        if (blocked)
            QCOMPARE(*reason, QStringLiteral("web pages cannot be shown while Ombrix runs as root"));
    }
};

QTEST_GUILESS_MAIN(WebEngineSandboxTest)
#include "tst_web_engine_sandbox.moc"
