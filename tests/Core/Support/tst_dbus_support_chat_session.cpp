#include "Utilities/SecretScrubber.h"
#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Support/SupportChatConfiguration.h"
#include "Core/Support/SupportChatSession.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/SettingsStore.h"
#include "helpers/FakeNotificationServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    FakeNotificationServer server{qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")};
    DesktopNotifications desktop{QDBusConnection::sessionBus()};
    NotificationBadgeManager badges{settings};
    NotificationService notifications{{&desktop, {}, {}, {}, [this] { return badges.supportUnreadCount(); }}};
    SupportChatSession session{settings, badges, notifications};

    // Lets the bus answer: a post or a close that is coming has come.
    static void settle() { QTest::qWait(300); }
};

const QUrl kPage(QStringLiteral("http://127.0.0.1:8123/support-chat"));
const QString kSecret = QStringLiteral("sk-support-test-0123456789");

// A session with a configured page, whose bridge's effects are recorded.
struct PageFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    DesktopNotifications desktop{QDBusConnection::sessionBus()};
    NotificationBadgeManager badges{settings};
    NotificationService notifications{{&desktop, {}, {}, {}, [this] { return badges.supportUnreadCount(); }}};
    QList<QPair<QString, QVariantMap>> events;
    QList<QUrl> opened;
    QStringList scripts;
    int logsBuilt = 0;
    int permissionAsks = 0;
    bool active = true;
    std::unique_ptr<SupportChatSession> session;

    explicit PageFixture(int tickMs = 60'000)
    {
        SupportChatBridge::Dependencies bridge{
            [this](const QString& event, const QVariantMap& properties) { events.append({event, properties}); },
            [this] { ++permissionAsks; },
            [this] {
                ++logsBuilt;
                return DebugLogSnapshot{QStringLiteral("request with key ") + kSecret,
                                        {{QStringLiteral("timeline_count"), 5}}};
            },
            [this](const QUrl& url) { opened.append(url); }};
        session = std::make_unique<SupportChatSession>(settings, badges, notifications,
                                                       SupportChatSession::Dependencies{kPage, bridge, [this] { return active; }, tickMs});
        session->bridge()->setScriptRunner([this](const QString& script) { scripts.append(script); });
    }
    void post(const QVariantMap& body, const QUrl& origin = kPage)
    {
        session->bridge()->receive(body, origin);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& event : events)
            names.append(event.first);
        return names;
    }
};

QVariantMap message(const QString& event, const QVariantMap& fields = {})
{
    QVariantMap body = fields;
    body.insert(QStringLiteral("event"), event);
    return body;
}

QVariantMap replies(const QVariant& unread, const QVariant& latestId = {})
{
    QVariantMap body{{QStringLiteral("unread"), unread}};
    if (latestId.isValid())
        body.insert(QStringLiteral("latestID"), latestId);
    return body;
}

} // namespace

class SupportChatSessionTest : public QObject {
    Q_OBJECT

private slots:
    void theSameReplyIsNotifiedOnceAndNoUnreadRemovesTheNotice()
    {
        Fixture f;
        QVERIFY(f.server.isRegistered());
        f.session.receiveReplies(replies(2, QStringLiteral("41")));
        f.session.receiveReplies(replies(2, QStringLiteral("41")));
        QTRY_COMPARE(f.server.notices().size(), 1);
        Fixture::settle();
        QCOMPARE(f.server.notices().size(), 1);
        QCOMPARE(f.server.notices().first().summary, QStringLiteral("New reply from Ombrix"));
        QCOMPARE(f.badges.supportUnreadCount(), 2);
        QCOMPARE(f.badges.badgeCount(), 2);

        f.session.receiveReplies(replies(0));
        QCOMPARE(f.badges.supportUnreadCount(), 0);
        QTRY_COMPARE(f.server.closedIds(), QList<uint>{f.server.notices().first().id});

        f.session.receiveReplies(replies(1, QStringLiteral("41"))); // notified already
        Fixture::settle();
        QCOMPARE(f.server.notices().size(), 1);
        f.session.receiveReplies(replies(1, QStringLiteral("42")));
        QTRY_COMPARE(f.server.notices().size(), 2);
    }

    void oddBodiesCountAsNothingToNotify_data()
    {
        QTest::addColumn<QVariantMap>("body");
        QTest::addColumn<int>("unread");
        QTest::newRow("no latest id") << replies(1) << 1;
        QTest::newRow("empty latest id") << replies(1, QString()) << 1;
        QTest::newRow("unread as text") << replies(QStringLiteral("3"), QStringLiteral("50")) << 0;
        QTest::newRow("negative unread") << replies(-4, QStringLiteral("51")) << 0;
    }
    void oddBodiesCountAsNothingToNotify()
    {
        QFETCH(QVariantMap, body);
        Fixture f;
        f.session.receiveReplies(body);
        QTEST(f.badges.supportUnreadCount(), "unread");
        Fixture::settle();
        QVERIFY(f.server.notices().isEmpty());
    }

    void aMessageFromAnotherOriginIsNotAnswered_data()
    {
        QTest::addColumn<QUrl>("origin");
        QTest::newRow("other port") << QUrl(QStringLiteral("http://127.0.0.1:8124/support-chat"));
        QTest::newRow("other host") << QUrl(QStringLiteral("http://localhost:8123/support-chat"));
        QTest::newRow("other scheme") << QUrl(QStringLiteral("https://127.0.0.1:8123/support-chat"));
    }
    void aMessageFromAnotherOriginIsNotAnswered()
    {
        QFETCH(QUrl, origin);
        PageFixture f;
        f.post(message(QStringLiteral("requestDebugLog")), origin);
        f.post(message(QStringLiteral("ready")), origin);
        f.post(replies(3, QStringLiteral("77")), origin);
        f.post(message(QStringLiteral("openExternal"), {{QStringLiteral("url"), QStringLiteral("https://example.com/")}}), origin);
        QTest::qWait(200);
        QCOMPARE(f.logsBuilt, 0);
        QVERIFY(f.scripts.isEmpty());
        QVERIFY(f.events.isEmpty());
        QVERIFY(f.opened.isEmpty());
        QVERIFY(!f.session->isReady());
        QCOMPARE(f.badges.supportUnreadCount(), 0);
    }

    void theDebugLogGoesToThePageWithSecretsMasked()
    {
        SecretScrubber::registerSecret(kSecret);
        PageFixture f;
        f.post(message(QStringLiteral("requestDebugLog")));
        QTRY_COMPARE(f.scripts.size(), 1);
        QCOMPARE(f.logsBuilt, 1);
        const QString script = f.scripts.first();
        QVERIFY2(script.startsWith(QStringLiteral("window.__ombrixSupport && window.__ombrixSupport.receiveDebugLog(\"")),
                 qPrintable(script));
        QVERIFY(!script.contains(kSecret));
        QVERIFY(script.contains(QStringLiteral("request with key <redacted>")));
        QCOMPARE(f.eventNames(), QStringList{QStringLiteral("support_debug_log_attached")});
        QCOMPARE(f.events.first().second.value(QStringLiteral("timeline_count")).toInt(), 5);
    }

    void pageEventsReachTheSessionAndTheView()
    {
        PageFixture f;
        QSignalSpy ready(f.session->bridge(), &SupportChatBridge::pageReady);
        QSignalSpy unavailable(f.session->bridge(), &SupportChatBridge::pageUnavailable);
        f.post(message(QStringLiteral("unavailable")));
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable.first().first().toString(), QStringLiteral("unknown"));
        QVERIFY(f.session->hasFailed());
        f.post(message(QStringLiteral("ready")));
        QCOMPARE(ready.size(), 1);
        QVERIFY(f.session->isReady() && !f.session->hasFailed());
        f.post(message(QStringLiteral("sent")));
        f.post(message(QStringLiteral("sent"), {{QStringLiteral("hasDebugLog"), true}, {QStringLiteral("newTicket"), QStringLiteral("yes")}}));
        QCOMPARE(f.permissionAsks, 2);
        QCOMPARE(f.eventNames(), (QStringList{QStringLiteral("support_chat_unavailable"), QStringLiteral("support_message_sent"),
                                              QStringLiteral("support_message_sent")}));
        QCOMPARE(f.events[0].second.value(QStringLiteral("reason")).toString(), QStringLiteral("unknown"));
        QCOMPARE(f.events[1].second, (QVariantMap{{QStringLiteral("has_debug_log"), false}, {QStringLiteral("new_ticket"), false}}));
        QCOMPARE(f.events[2].second, (QVariantMap{{QStringLiteral("has_debug_log"), true}, {QStringLiteral("new_ticket"), false}}));
        f.post(message(QStringLiteral("nonsense")));
        f.post(QVariantMap{{QStringLiteral("event"), 4}});
        QCOMPARE(f.events.size(), 3);
    }

    void onlyWebAndMailAddressesLeaveThePage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("linkClicked");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("opened");
        QTest::newRow("clicked https link") << "https://example.com/help" << true << true << false << true;
        QTest::newRow("clicked mail link") << "mailto:team@example.com" << true << true << false << true;
        QTest::newRow("clicked file link") << "file:///etc/passwd" << true << true << false << false;
        QTest::newRow("clicked script link") << "javascript:alert(1)" << true << true << false << false;
        QTest::newRow("clicked link on the page") << kPage.toString() + "#top" << true << true << false << true;
        QTest::newRow("the page itself") << kPage.toString() << false << true << true << false;
        QTest::newRow("redirect elsewhere") << "https://example.com/" << false << true << false << false;
        QTest::newRow("frame elsewhere") << "https://example.com/widget" << false << false << false << false;
        QTest::newRow("blank frame") << "about:blank" << false << false << true << false;
        QTest::newRow("blank page") << "about:blank" << false << true << false << false;
    }
    void onlyWebAndMailAddressesLeaveThePage()
    {
        QFETCH(QString, url);
        QFETCH(bool, linkClicked);
        QFETCH(bool, mainFrame);
        PageFixture f;
        QTEST(f.session->bridge()->navigationAllowed(QUrl(url), linkClicked, mainFrame), "allowed");
        QCoreApplication::processEvents();
        QTEST(f.opened.size() == 1, "opened");
        // The page's own request to open something: web addresses only.
        f.opened.clear();
        f.post(message(QStringLiteral("openExternal"), {{QStringLiteral("url"), url}}));
        QCoreApplication::processEvents();
        QCOMPARE(f.opened.size() == 1, url.startsWith(QStringLiteral("http")));
    }

    void theSessionStartsOnceAndTellsThePageWhetherThePersonReads()
    {
        PageFixture f(50);
        QSignalSpy loads(f.session.get(), &SupportChatSession::loadRequested);
        QSignalSpy started(f.session.get(), &SupportChatSession::startedChanged);
        f.session->setVisible(true); // starts it
        f.session->start();
        QCOMPARE(started.size(), 1);
        QVERIFY(f.session->isStarted());
        // Nothing goes to a page that has not said it is ready, tick or not.
        f.session->setViewShown(true);
        f.session->setVisible(true);
        QTest::qWait(200);
        QVERIFY(f.scripts.isEmpty());
        QCOMPARE(loads.size(), 0);

        f.post(message(QStringLiteral("ready")));
        QCOMPARE(f.scripts.last(), QStringLiteral("window.__ombrixSupport && window.__ombrixSupport.setReading(true)"));
        f.active = false;
        QTRY_COMPARE(f.scripts.last(), QStringLiteral("window.__ombrixSupport && window.__ombrixSupport.setReading(false)"));
        f.active = true;
        f.session->setViewShown(false); // minimised
        QTRY_COMPARE(f.scripts.last(), QStringLiteral("window.__ombrixSupport && window.__ombrixSupport.setReading(false)"));

        // A failed page is loaded again at the next tick, once.
        f.post(message(QStringLiteral("unavailable"), {{QStringLiteral("reason"), QStringLiteral("script_load_failed")}}));
        QTRY_COMPARE(loads.size(), 1);
        QVERIFY(!f.session->hasFailed());
        QTest::qWait(200);
        QCOMPARE(loads.size(), 1);
    }

    void withoutAPageTheSessionNeverStarts()
    {
        Fixture f;
        QVERIFY(!f.session.isConfigured());
        f.session.start();
        f.session.setVisible(true);
        QVERIFY(!f.session.isStarted());
        QVERIFY(!SupportChatConfiguration::pageUrl(QString()));
    }

    void thePageAddressMustBeHttpsOrLoopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://support.example.com/support-chat" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:9000/chat" << true;
        QTest::newRow("http localhost") << "http://localhost/chat" << true;
        QTest::newRow("http elsewhere") << "http://support.example.com/chat" << false;
        QTest::newRow("file") << "file:///tmp/chat.html" << false;
        QTest::newRow("with a login") << "https://user:pass@example.com/chat" << false;
        QTest::newRow("not an address") << "support chat" << false;
    }
    void thePageAddressMustBeHttpsOrLoopback()
    {
        QFETCH(QString, address);
        QTEST(SupportChatConfiguration::pageUrl(address).has_value(), "accepted");
    }

    void theConfigurationCarriesNoKeyAndTheIdOnlyWhenGiven()
    {
        const auto parse = [](const QString& script) {
            const QString prefix = QStringLiteral("window.__ombrixSupportConfig = ");
            return QJsonDocument::fromJson(script.mid(prefix.size()).chopped(1).toUtf8()).object();
        };
        const QJsonObject optedOut = parse(SupportChatConfiguration::configScript({QStringLiteral("1.2.0"), {}, std::nullopt}));
        QVERIFY(!optedOut.contains(QStringLiteral("token")));
        QVERIFY(!optedOut.contains(QStringLiteral("distinctId")));
        QCOMPARE(optedOut.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        QCOMPARE(optedOut.value(QStringLiteral("strings")).toObject().size(), 12);
        QCOMPARE(optedOut.value(QStringLiteral("palette")).toObject().value(QStringLiteral("teamBubbleFill")).toString(),
                 QStringLiteral("rgba(255,255,255,0.900)"));
        QCOMPARE(optedOut.value(QStringLiteral("palette")).toObject().value(QStringLiteral("accent")).toString(),
                 QStringLiteral("rgba(243,133,75,1.000)"));
        const QJsonObject optedIn =
            parse(SupportChatConfiguration::configScript({QStringLiteral("1.2.0"), QStringLiteral("de"), QStringLiteral("abc")}));
        QCOMPARE(optedIn.value(QStringLiteral("distinctId")).toString(), QStringLiteral("abc"));
        QCOMPARE(optedIn.value(QStringLiteral("appVersion")).toString(), QStringLiteral("1.2.0"));
    }
};

QTEST_GUILESS_MAIN(SupportChatSessionTest)
#include "tst_dbus_support_chat_session.moc"
