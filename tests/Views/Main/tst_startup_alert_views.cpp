// The alert window of a start that cannot go on, in the real engine: its text
// and button in the light and dark appearance (screenshots in
// build/tests/screenshots/startup_alert_*.png), and every way of dismissing it
// reports once.

#include "Views/Components/ThemeSingleton.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kMessage = QStringLiteral("Ombrix Can't Open Its Database");
const QString kInformative = QStringLiteral(
    "Ombrix couldn't open its database and has to quit. This usually happens when the disk is full — free up some "
    "space and open Ombrix again.\n\nError: unable to open database file: /home/ada/.local/share/Ombrix/chunks.sqlite");

QVariantMap alertProperties()
{
    return {{QStringLiteral("message"), kMessage},
            {QStringLiteral("informativeText"), kInformative},
            {QStringLiteral("buttonTitle"), QStringLiteral("Quit")}};
}

QColor themeColor(bool dark, const char* name)
{
    return ThemeSingleton::instance().palette(dark).value(QLatin1String(name)).value<QColor>();
}

} // namespace

class StartupAlertViewsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void drawsItsTextAndButtonInTheAppearance_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void drawsItsTextAndButtonInTheAppearance()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        QmlHarness qml;
        QQuickItem* content = qml.load(QmlHarness::viewUrl(QStringLiteral("Main/StartupAlertWindow.qml")), alertProperties());
        QVERIFY2(content, qPrintable(qml.warnings().join(u'\n')));
        QQuickWindow* window = qml.window();
        QCOMPARE(window->title(), kMessage);
        QCOMPARE(window->color(), themeColor(dark, "panelSolid"));

        QQuickItem* message = qml.find(QStringLiteral("alertMessage"));
        QQuickItem* informative = qml.find(QStringLiteral("alertInformativeText"));
        QQuickItem* button = qml.find(QStringLiteral("alertButton"));
        QVERIFY(message && informative && button);
        QCOMPARE(message->property("text").toString(), kMessage);
        QCOMPARE(message->property("color").value<QColor>(), themeColor(dark, "textPrimary"));
        QCOMPARE(informative->property("text").toString(), kInformative);
        QCOMPARE(informative->property("color").value<QColor>(), themeColor(dark, "textSecondary"));
        QCOMPARE(button->property("title").toString(), QStringLiteral("Quit"));
        // Everything fits the window, the button at the bottom right.
        const QRectF buttonRect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        QVERIFY2(buttonRect.bottom() <= window->height() - 12 && buttonRect.right() <= window->width() - 12,
                 qPrintable(QStringLiteral("%1,%2 in %3x%4").arg(buttonRect.right()).arg(buttonRect.bottom())
                                .arg(window->width()).arg(window->height())));
        const QRectF textRect = informative->mapRectToScene(QRectF(0, 0, informative->width(), informative->height()));
        QVERIFY(textRect.bottom() <= buttonRect.top());
        // The window's own fill, not a stock dialog's, behind the text.
        const QImage shot = qml.grab();
        QCOMPARE(shot.pixelColor(4, shot.height() - 4).rgb(), themeColor(dark, "panelSolid").rgb());

        qml.saveScreenshot(dark ? QStringLiteral("startup_alert_dark") : QStringLiteral("startup_alert_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void eachWayOfDismissingReportsOnce_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Return") << "return";
        QTest::newRow("window closed") << "close";
    }
    void eachWayOfDismissingReportsOnce()
    {
        QFETCH(QString, way);
        QmlHarness qml;
        QVERIFY(qml.load(QmlHarness::viewUrl(QStringLiteral("Main/StartupAlertWindow.qml")), alertProperties()));
        QSignalSpy dismissed(qml.rootObject(), SIGNAL(dismissed()));
        QQuickWindow* window = qml.window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (way == QLatin1String("button"))
            qml.click(qml.find(QStringLiteral("alertButton")));
        else if (way == QLatin1String("escape"))
            QTest::keyClick(window, Qt::Key_Escape);
        else if (way == QLatin1String("return"))
            QTest::keyClick(window, Qt::Key_Return);
        else
            window->close();
        QTRY_COMPARE_WITH_TIMEOUT(dismissed.count(), 1, 5000);
        // A close after the button (the presenter hides it) reports nothing more.
        window->close();
        QTest::qWait(50);
        QCOMPARE(dismissed.count(), 1);
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(StartupAlertViewsTest)
#include "tst_startup_alert_views.moc"
