// The Support tab's page in the real engine, at the size of the main window's
// panel: the header, the chat card (with its notice when the chat cannot be
// reached) and the action row, light and dark (screenshots in
// build/tests/screenshots/feedback_page_*.png).

#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Support/SupportChatSession.h"
#include "Views/Support/FeedbackPageModel.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/SettingsStore.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QSize kPanel(1070, 630);

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    DesktopNotifications desktop{QDBusConnection::sessionBus()};
    NotificationBadgeManager badges{settings};
    NotificationService notifications{{&desktop, {}, {}, {}, [this] { return badges.supportUnreadCount(); }}};
    SupportChatSession unconfigured{settings, badges, notifications};
    QList<QUrl> opened;

    FeedbackPageModel* model(const QString& email, QObject* owner)
    {
        return new FeedbackPageModel({&unconfigured,
                                      {email, QStringLiteral("https://discord.gg/ombrix"),
                                       QStringLiteral("https://cal.example.com/ombrix"),
                                       QUrl(QStringLiteral("https://github.com/ombrix/ombrix/issues/new"))},
                                      {}, {}, [this](const QUrl& url) { opened.append(url); }, {}, {}, 5000, {}},
                                     owner);
    }
};

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

} // namespace

class FeedbackPageViewsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void laysOutTheCardAndTheActions_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("email");
        QTest::newRow("light") << false << QStringLiteral("team@ombrix.app");
        QTest::newRow("dark") << true << QStringLiteral("team@ombrix.app");
        QTest::newRow("no email") << false << QString();
    }
    void laysOutTheCardAndTheActions()
    {
        QFETCH(bool, dark);
        QFETCH(QString, email);
        ThemeSingleton::instance().setDark(dark);
        Fixture f;
        QObject owner;
        QmlHarness qml;
        QQuickItem* page = qml.load(QmlHarness::viewUrl(QStringLiteral("Support/FeedbackPage.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(f.model(email, &owner))}}, kPanel);
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        // The main window's solid colour behind the page, as in the program.
        qml.window()->setColor(ThemeSingleton::instance().palette(dark).value(QStringLiteral("panelSolid")).value<QColor>());

        // Without a configured chat the card shows its notice.
        QQuickItem* notice = qml.find(QStringLiteral("supportChatUnavailable"));
        QVERIFY(notice && notice->isVisible());
        QQuickItem* card = qml.find(QStringLiteral("supportChatCard"));
        QQuickItem* actions = qml.find(QStringLiteral("supportActions"));
        QQuickItem* title = qml.find(QStringLiteral("feedbackTitle"));
        QVERIFY(card && actions && title);
        QCOMPARE(card->width(), 680.0);
        const QRectF cardRect = sceneRect(card);
        QCOMPARE(cardRect.center().x(), kPanel.width() / 2.0);
        QVERIFY(sceneRect(title).bottom() < cardRect.top());
        QVERIFY(cardRect.bottom() < sceneRect(actions).top());
        QCOMPARE(sceneRect(actions).bottom(), kPanel.height() - 28.0);
        QVERIFY(cardRect.contains(sceneRect(notice)));

        QQuickItem* emailButton = qml.find(QStringLiteral("supportEmailButton"));
        QQuickItem* copyEmail = qml.find(QStringLiteral("supportCopyEmail"));
        QQuickItem* copyLogs = qml.find(QStringLiteral("supportCopyDebugLogs"));
        QVERIFY(emailButton && copyEmail && copyLogs);
        QCOMPARE(emailButton->property("text").toString(),
                 email.isEmpty() ? QStringLiteral("Report an issue") : QStringLiteral("Email"));
        QCOMPARE(copyEmail->isVisible(), !email.isEmpty());
        QVERIFY(copyLogs->isVisible());
        QVERIFY(sceneRect(emailButton).right() < sceneRect(copyLogs).left());
        QCOMPARE(emailButton->property("borderColor").value<QColor>(),
                 QColor(dark ? QStringLiteral("#777777") : QStringLiteral("#D0D0D0")));

        const QString name = email.isEmpty() ? QStringLiteral("feedback_page_report_issue")
                                              : dark ? QStringLiteral("feedback_page_dark")
                                                     : QStringLiteral("feedback_page_light");
        QVERIFY(!qml.saveScreenshot(name).isEmpty());

        qml.click(emailButton);
        QTRY_COMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened.first().scheme(), email.isEmpty() ? QStringLiteral("https") : QStringLiteral("mailto"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(FeedbackPageViewsTest)
#include "tst_feedback_page_views.moc"
