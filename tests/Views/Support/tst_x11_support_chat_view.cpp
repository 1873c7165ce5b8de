// The support page's web view with a page on 127.0.0.1, over the real web
// channel: its "replies" twice with the same reply give one notice (on a fake
// notification server on a bus of the test's own) and a badge of 2, its
// request for a debug log is answered with secrets masked, and a page or
// frame of another origin never loads in the view, so nothing of it is
// answered.

#include "Utilities/SecretScrubber.h"
#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Support/SupportChatConfiguration.h"
#include "Core/Support/SupportChatSession.h"
#include "Views/Support/SupportChatConnection.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/SettingsStore.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/QmlHarness.h"
#include "helpers/TestSessionBus.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace {

const QString kSecret = QStringLiteral("sk-support-view-test-5555");

// The page: ready at once, the same reply reported twice, a debug log asked
// for (and sent back to the server as it arrives), a frame of the other
// server, and then a move to the other server.
QByteArray pageHtml(const QString& otherBase)
{
    return QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<iframe src="%1/frame"></iframe>
<script>
window.__ombrixSupport = {
    setReading: function () {},
    receiveDebugLog: function (text) {
        fetch("/debug-log", { method: "POST", body: text }).then(function () { location.href = "%1/elsewhere"; });
    }
};
window.ombrixSupport.postMessage({ event: "ready" });
window.ombrixSupport.postMessage({ event: "replies", unread: 2, latestID: "41" });
window.ombrixSupport.postMessage({ event: "replies", unread: 2, latestID: "41" });
window.ombrixSupport.postMessage({ event: "requestDebugLog" });
</script></body></html>)")
        .arg(otherBase)
        .toUtf8();
}

// The other origin: a page that asks for the log too, were it ever loaded.
const QByteArray kOtherPage = R"(<!doctype html><html><body><script>
if (window.ombrixSupport) window.ombrixSupport.postMessage({ event: "requestDebugLog" });
</script></body></html>)";

LoopbackResponse html(const QByteArray& body)
{
    LoopbackResponse response;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body = body;
    return response;
}

// A session bus of the test's own, for the fake notification server.
struct PrivateBus {
    QTemporaryDir folder;
    TestSessionBus daemon{folder.path()};
    QString address;
    PrivateBus()
    {
        QString error;
        if (daemon.start(QProcessEnvironment::systemEnvironment(), &error))
            address = daemon.address();
        else
            qWarning() << error;
    }
    ~PrivateBus() { QDBusConnection::disconnectFromBus(QStringLiteral("support-view")); }
};

} // namespace

class SupportChatViewTest : public QObject {
    Q_OBJECT

private slots:
    void thePageReachesTheBadgeAndTheLogButNoOtherOriginDoes()
    {
        SecretScrubber::registerSecret(kSecret);
        LoopbackHttpServer other;
        other.setHandler([](const LoopbackRequest&) { return html(kOtherPage); });
        LoopbackHttpServer server;
        const QByteArray page = pageHtml(other.baseUrl());
        server.setHandler([page](const LoopbackRequest& request) {
            if (request.path == u"/support-chat"_qs)
                return html(page);
            return LoopbackResponse::json(200, "{}");
        });

        PrivateBus bus;
        QVERIFY(!bus.address.isEmpty());
        FakeNotificationServer notices(bus.address);
        QVERIFY(notices.isRegistered());
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        DesktopNotifications desktop(QDBusConnection::connectToBus(bus.address, QStringLiteral("support-view")));
        NotificationBadgeManager badges(settings);
        NotificationService notifications({&desktop, {}, {}, {}, [&badges] { return badges.supportUnreadCount(); }});
        SupportChatSession session(
            settings, badges, notifications,
            {QUrl(server.baseUrl() + u"/support-chat"_qs),
             {{}, {}, [] { return DebugLogSnapshot{QStringLiteral("key=") + kSecret, {}}; }, {}},
             [] { return false; },
             60'000});
        SupportChatConnection connection(&session, SupportChatConfiguration::configScript({QStringLiteral("1.0"), {}, {}}));
        session.start();

        QmlHarness qml;
        QQuickItem* host = qml.load(QmlHarness::viewUrl(QStringLiteral("Support/SupportChatHost.qml")),
                                    {{QStringLiteral("connection"), QVariant::fromValue<QObject*>(&connection)}}, QSize(700, 500));
        QVERIFY2(host, qPrintable(qml.warnings().join(u'\n')));
        QCOMPARE(connection.view(), qml.find<QObject>(QStringLiteral("supportChatWebView")));

        QTRY_VERIFY_WITH_TIMEOUT(session.isReady(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(notices.notices().size(), 1, 20000);
        QCOMPARE(notices.notices().first().summary, NotificationService::supportReplyTitle());
        QCOMPARE(badges.supportUnreadCount(), 2);
        QCOMPARE(badges.badgeCount(), 2);

        // The log comes back to the page, masked; then the page tries to leave.
        const auto posted = [&server] {
            for (const LoopbackRequest& request : server.requests())
                if (request.path == u"/debug-log"_qs)
                    return QString::fromUtf8(request.body);
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!posted().isEmpty(), 30000);
        QCOMPARE(posted(), QStringLiteral("key=<redacted>"));

        QTest::qWait(1500);
        QCOMPARE(notices.notices().size(), 1);
        // Neither the frame nor the move reached the other origin.
        QVERIFY(other.requests().isEmpty());
        QCOMPARE(qml.find<QObject>(QStringLiteral("supportChatWebView"))->property("url").toUrl().port(), server.port());
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

int main(int argc, char** argv)
{
    // Tests run as root, where Chromium's sandbox cannot start.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    SupportChatViewTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_x11_support_chat_view.moc"
