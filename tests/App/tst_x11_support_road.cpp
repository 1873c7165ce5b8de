// The support chat in the whole program, with a support page on 127.0.0.1
// and a fake notification server on the program's private bus: a reply the
// page reports brings "New reply from Ombrix" and the Support badge, and the
// notice's click shows the Support tab. Without a configured page the tab
// says the chat cannot be reached.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/LoopbackHttpServer.h"

#include <QScopeGuard>
#include <QTest>

namespace {

// A support page that is ready at once and has one unread reply, "r-7", until
// it is told the person reads the chat.
const QByteArray kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Support</title></head>
<body><p>Support test page</p>
<script>
var unread = 1;
function report() { window.ombrixSupport.postMessage({ event: "replies", unread: unread, latestID: "r-7" }); }
window.__ombrixSupport = {
    setReading: function (reading) { if (reading) unread = 0; report(); },
    poll: report,
    receiveDebugLog: function () {},
    applyPalette: function () {}
};
window.ombrixSupport.postMessage({ event: "ready" });
report();
</script></body></html>)";

// Loads of the page itself (the browser also asks for a site icon).
int pageLoads(const LoopbackHttpServer& server)
{
    int loads = 0;
    for (const LoopbackRequest& request : server.requests())
        loads += request.path == u"/support-chat"_qs ? 1 : 0;
    return loads;
}

// The names the tree reports as shown (hidden items stay in the tree).
QStringList shownNames(const AppSandbox& sandbox)
{
    QStringList names;
    for (const AccessibleNode& node : AccessibleTree::nodes(sandbox.accessibleTree()))
        if (node.isShowing())
            names.append(node.name);
    return names;
}

} // namespace

class SupportRoadTest : public QObject {
    Q_OBJECT

private slots:
    void aReplyOnThePageIsNotifiedAndItsClickShowsSupport()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackRequest& request) {
            LoopbackResponse response;
            if (request.path != u"/support-chat"_qs) {
                response.status = 404;
                return response;
            }
            response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            response.body = kPage;
            return response;
        });
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeNotificationServer notifications(sandbox.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_qs));
        QVERIFY(notifications.isRegistered());
        sandbox.setVariable(u"OMBRIX_SUPPORT_CHAT_URL"_qs, server.baseUrl() + u"/support-chat"_qs);
        sandbox.writeSettings({{u"didOnboard"_qs, true}, {u"isRecording"_qs, false}, {u"gitHubStarPromptDone"_qs, true}});

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // The page is loaded at launch, without the Support tab.
        QTRY_COMPARE_WITH_TIMEOUT(notifications.notices().size(), 1, 90000);
        const FakeNotificationServer::Notice notice = notifications.notices().first();
        QCOMPARE(notice.summary, u"New reply from Ombrix"_qs);
        BOUNDED_TRY_COMPARE(sandbox.settings().value(u"support.unreadCount"_qs).toInt(), 1, 20000);
        QCOMPARE(sandbox.settings().value(u"support.lastNotifiedReply"_qs).toString(), u"r-7"_qs);
        QVERIFY2(sandbox.waitForAccessible(u"Support badge"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(shownNames(sandbox).contains(u"Support badge"_qs), 20000);
        QVERIFY(!sandbox.accessibleTree().contains(u"Thanks for using Ombrix"_qs));
        QCOMPARE(pageLoads(server), 1);

        // Its click shows the Support tab, with the same page in its card.
        notifications.invokeAction(notice.id);
        QVERIFY2(sandbox.waitForAccessible(u"Thanks for using Ombrix"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(!shownNames(sandbox).contains(u"Chat isn't reachable right now"_qs));
        // The reply stays notified once, and the page was not loaded again.
        QTest::qWait(1000);
        QCOMPARE(notifications.notices().size(), 1);
        QCOMPARE(pageLoads(server), 1);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void withoutAPageTheTabSaysTheChatIsUnreachable()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(u"OMBRIX_SUPPORT_CHAT_URL"_qs, u"http://support.example.com/chat"_qs); // not loopback: refused
        sandbox.writeSettings({{u"didOnboard"_qs, true}, {u"isRecording"_qs, false}, {u"gitHubStarPromptDone"_qs, true}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(u"Support"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Chat isn't reachable right now"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(shownNames(sandbox).contains(u"Chat isn't reachable right now"_qs), 20000);
        QVERIFY(sandbox.waitForAccessible(u"Copy debug logs"_qs, u"push button"_qs));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(SupportRoadTest)
#include "tst_x11_support_road.moc"
