#include "App/MainWindowController.h"

#include <QTest>

class TestMainWindowController : public QObject {
    Q_OBJECT

private slots:
    void requestsBeforeRegistrationOpenTheWindowOnceOnRegistration()
    {
        MainWindowController controller;
        controller.showMainWindow();
        controller.showMainWindow();
        QVERIFY(controller.hasPendingOpenRequest());

        int opens = 0;
        controller.registerOpenWindowAction([&] { ++opens; });
        QCOMPARE(opens, 1);
        QVERIFY(!controller.hasPendingOpenRequest());

        // Registering again (the window's content was created anew) opens nothing.
        controller.registerOpenWindowAction([&] { ++opens; });
        QCOMPARE(opens, 1);
    }

    void registrationWithoutRequestOnlyStoresTheAction()
    {
        MainWindowController controller;
        int opens = 0;
        controller.registerOpenWindowAction([&] { ++opens; });
        QCOMPARE(opens, 0);
        QVERIFY(!controller.hasPendingOpenRequest());
    }

    void laterRequestsGoThroughTheLatestAction()
    {
        MainWindowController controller;
        int first = 0;
        int second = 0;
        controller.registerOpenWindowAction([&] { ++first; });
        controller.showMainWindow();
        controller.showMainWindow(); // after the window was closed: opened again
        QCOMPARE(first, 2);
        QVERIFY(!controller.hasPendingOpenRequest());

        controller.registerOpenWindowAction([&] { ++second; });
        controller.showMainWindow();
        QCOMPARE(first, 2);
        QCOMPARE(second, 1);
    }
};

QTEST_GUILESS_MAIN(TestMainWindowController)
#include "tst_main_window_controller.moc"
