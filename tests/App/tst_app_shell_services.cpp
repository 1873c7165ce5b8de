#include "App/AppShellServices.h"

#include <QTest>

class AppShellServicesTests : public QObject {
    Q_OBJECT

private slots:
    // The delegate asks for the support chat at launch, before the window's
    // services have made it: that start waits for the chat; without a start
    // asked for, the chat is only handed over.
    void supportChatStartsOnceAskedForAndMade_data()
    {
        QTest::addColumn<QString>("steps"); // "a": the delegate asks, "m": the chat is made
        QTest::addColumn<int>("starts");
        QTest::newRow("asked before it is made") << QStringLiteral("am") << 1;
        QTest::newRow("asked after it is made") << QStringLiteral("ma") << 1;
        QTest::newRow("asked twice") << QStringLiteral("ama") << 2;
        QTest::newRow("never asked") << QStringLiteral("m") << 0;
        QTest::newRow("never made") << QStringLiteral("a") << 0;
    }
    void supportChatStartsOnceAskedForAndMade()
    {
        QFETCH(QString, steps);
        QFETCH(int, starts);
        AppShellServices services;
        int started = 0;
        for (const QChar step : steps) {
            if (step == u'a')
                services.startSupportChatSession();
            else
                services.setSupportChat([&started] { ++started; });
        }
        QCOMPARE(started, starts);
    }
};

QTEST_GUILESS_MAIN(AppShellServicesTests)
#include "tst_app_shell_services.moc"
