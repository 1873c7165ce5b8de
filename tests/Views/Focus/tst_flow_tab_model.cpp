#include "Views/Focus/FlowTabModel.h"

#include "Core/Focus/FlowTestDoubles.h"
#include "helpers/GlobalPoolDrain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>

namespace {

const QUrl page(QStringLiteral("http://127.0.0.1:8123/flow/"));

// The Flow tab over a real mirror and timeline; what it opens in the browser
// and the scripts each web view is asked to run are recorded.
struct TabFixture : ManualMirrorStack {
    bool accountRead = true;
    QList<QUrl> opened;
    std::unique_ptr<FlowTabFactory> factory;
    QObject owner;

    TabFixture()
    {
        factory = std::make_unique<FlowTabFactory>(FlowTabModel::Dependencies{
            {mirror, timeline, clock, page, [] { return std::optional<QString>(QStringLiteral("token")); }, {},
             QStringLiteral("1.0"), {}},
            [this] { return accountRead; },
            [this](const QUrl& url) { opened.append(url); },
            nullptr,
            [this] { return blocked; },
            [this] { return codexInstalled.load(); }});
    }
    std::optional<QString> blocked; // why no web page can be made
    std::atomic<bool> codexInstalled{true}; // read on the thread pool
    FlowTabModel* makeTab() { return factory->makeTab(&owner); }
    // Each tab looks for the agent on the global pool and reads
    // `codexInstalled` there; the tab does not wait for it.
    ~TabFixture() { drainGlobalPool(); }
};

FlowPageConnection* connectionOf(FlowTabModel* tab) { return qobject_cast<FlowPageConnection*>(tab->page()); }

// The messages one web view is asked to run, decoded.
struct PageListener : FlowPageMessages {
    explicit PageListener(FlowPageConnection* connection)
    {
        QObject::connect(connection, &FlowPageConnection::runScript, connection,
                         [this](const QString& script) { record(script); });
    }
};

void post(FlowPageConnection* connection, const QString& command, const QString& id)
{
    static_cast<FlowPageEndpoint*>(connection->endpoint())
        ->postMessage(QVariantMap{{QStringLiteral("command"), command}, {QStringLiteral("id"), id}});
}

} // namespace

class TestFlowTabModel : public QObject {
    Q_OBJECT

private slots:
    void waitsForTheStoredSessionBeforeMakingThePage()
    {
        TabFixture fixture;
        fixture.accountRead = false;
        FlowTabModel* tab = fixture.makeTab();
        QVERIFY(tab->isWaitingForAccount());
        QCOMPARE(tab->page(), nullptr);
        QCOMPARE(fixture.mirror.webBridge(), nullptr);

        fixture.factory->accountStateChanged(); // still restoring
        QCOMPARE(tab->page(), nullptr);
        fixture.accountRead = true;
        fixture.factory->accountStateChanged();
        QVERIFY(!tab->isWaitingForAccount());
        QObject* first = tab->page();
        QVERIFY(first);
        QCOMPARE(tab->loadState(), u"loading"_qs);
        // A later change of the account keeps the page it has.
        fixture.factory->accountStateChanged();
        QCOMPARE(tab->page(), first);
    }

    void readyLoadsFailureShowsTheCardAndRetryMakesANewPage()
    {
        TabFixture fixture;
        FlowTabModel* tab = fixture.makeTab();
        FlowPageConnection* first = connectionOf(tab);
        PageListener listener(first);

        post(first, u"ready"_qs, u"r1"_qs);
        QCOMPARE(tab->loadState(), u"loaded"_qs);
        QVERIFY(tab->isLoaded());
        QCOMPARE(listener.answer(u"r1"_qs).value(u"ok"_qs).toBool(), true);

        // A load stopped for another is not a failure; a failing one is, even after the page loaded.
        first->loadFinished(true, -3, u"net::ERR_ABORTED"_qs);
        QCOMPARE(tab->loadState(), u"loaded"_qs);
        first->loadFinished(true, -102, u"net::ERR_CONNECTION_REFUSED"_qs);
        QCOMPARE(tab->loadState(), u"failed"_qs);
        QCOMPARE(tab->failureMessage(), u"net::ERR_CONNECTION_REFUSED"_qs);
        QVERIFY(tab->canRetry());
        QCOMPARE(tab->failureSymbol(), u"wifi.slash"_qs);

        QPointer<FlowPageConnection> old(first);
        for (int token = 1; token <= 3; ++token) {
            const QObject* before = tab->page();
            tab->retry();
            QCOMPARE(tab->reloadToken(), token);
            QCOMPARE(tab->loadState(), u"loading"_qs);
            QVERIFY(tab->page() != before);
        }
        // The newest page keeps the session's events once the old ones are gone.
        QTRY_VERIFY(old.isNull());
        FlowPageConnection* newest = connectionOf(tab);
        QCOMPARE(fixture.mirror.webBridge(), static_cast<FlowBridgeForwarding*>(&newest->bridge()));

        // The new page starts again: its bridge waits for its own "ready".
        QVERIFY(!newest->bridge().pageIsReady());
        post(newest, u"ready"_qs, u"r2"_qs);
        QCOMPARE(tab->loadState(), u"loaded"_qs);
    }

    // Where no web page can be made (run as root with Chromium's sandbox on),
    // the tab makes none; its card says why and what to do instead, with no
    // network symbol and no Retry, which could not help.
    void withoutWebPagesTheCardSaysWhyAndNoPageIsMade()
    {
        TabFixture fixture;
        fixture.blocked = u"web pages cannot be shown while Ombrix runs as root"_qs;
        FlowTabModel* tab = fixture.makeTab();
        QCOMPARE(tab->page(), nullptr);
        QCOMPARE(tab->loadState(), u"failed"_qs);
        QVERIFY(tab->failureMessage().contains(u"runs as root"_qs));
        QVERIFY(tab->failureMessage().contains(u"your own user account"_qs));
        QVERIFY(!tab->canRetry());
        QCOMPARE(tab->failureSymbol(), u"lock"_qs);
        tab->retry();
        QCOMPARE(tab->page(), nullptr);
        QCOMPARE(tab->loadState(), u"failed"_qs);
        QCOMPARE(fixture.mirror.webBridge(), nullptr);
    }

    // Without codex the distraction agent never starts: the tab says that
    // nudges need it, instead of leaving it to the log.
    void withoutCodexTheTabSaysNudgesNeedIt()
    {
        TabFixture fixture;
        fixture.codexInstalled = false;
        FlowTabModel* missing = fixture.makeTab();
        QVERIFY(missing->agentNotice().isEmpty()); // looked for off the GUI thread
        QTRY_VERIFY(missing->agentNotice().contains(u"Codex"_qs));

        fixture.codexInstalled = true;
        FlowTabModel* found = fixture.makeTab();
        QSignalSpy notice(found, &FlowTabModel::agentNoticeChanged);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(notice.size(), 0);
        QVERIFY(found->agentNotice().isEmpty());
    }

    void onlyTheConfiguredOriginIsServed()
    {
        TabFixture fixture;
        FlowTabModel* tab = fixture.makeTab();
        FlowPageConnection* connection = connectionOf(tab);
        PageListener listener(connection);

        // A redirect took the view elsewhere: no handshake, no token.
        connection->pageAddressChanged(QUrl(u"https://elsewhere.example/flow/"_qs));
        post(connection, u"ready"_qs, u"r1"_qs);
        const QJsonObject refused = listener.answer(u"r1"_qs);
        QCOMPARE(refused.value(u"error"_qs).toString(), u"untrusted origin"_qs);
        QVERIFY(!refused.contains(u"payload"_qs));
        QCOMPARE(tab->loadState(), u"loading"_qs);

        // Back on the page: served; a body that is not an object is ignored.
        connection->pageAddressChanged(QUrl(u"http://127.0.0.1:8123/flow/?again"_qs));
        static_cast<FlowPageEndpoint*>(connection->endpoint())->postMessage(u"ready"_qs);
        post(connection, u"getToken"_qs, u"t1"_qs);
        QCOMPARE(listener.answer(u"t1"_qs).value(u"payload"_qs).toObject().value(u"token"_qs).toString(), u"token"_qs);
        QCOMPARE(listener.received.size(), 2);
    }

    void navigationAndNewWindows_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("linkClicked");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("opened");
        QTest::newRow("link on the page's host") << QUrl(u"http://127.0.0.1:9999/other"_qs) << true << true << false;
        QTest::newRow("link to another host") << QUrl(u"https://example.org/help"_qs) << true << false << true;
        QTest::newRow("mail link") << QUrl(u"mailto:help@example.org"_qs) << true << false << true;
        QTest::newRow("file link is refused, not opened") << QUrl(u"file:///etc/passwd"_qs) << true << false << false;
        QTest::newRow("custom scheme is refused, not opened") << QUrl(u"ombrix://settings"_qs) << true << false << false;
        QTest::newRow("redirect is not examined") << QUrl(u"https://example.org/"_qs) << false << true << false;
    }
    void navigationAndNewWindows()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, linkClicked);
        QFETCH(bool, allowed);
        QFETCH(bool, opened);
        TabFixture fixture;
        FlowPageConnection* connection = connectionOf(fixture.makeTab());
        QCOMPARE(connection->navigationAllowed(url, linkClicked), allowed);
        QCOMPARE(fixture.opened, opened ? QList<QUrl>{url} : QList<QUrl>{});

        // A new window is never made; the address goes to the browser under the same rule.
        fixture.opened.clear();
        connection->newWindowRequested(url);
        const bool openable = url.scheme() != u"file"_qs && url.scheme() != u"ombrix"_qs;
        QCOMPARE(fixture.opened, openable ? QList<QUrl>{url} : QList<QUrl>{});
    }

    void theMicrophoneIsAskedForOncePerPageAndTheCameraRefused()
    {
        TabFixture fixture;
        FlowTabModel* tab = fixture.makeTab();
        FlowPageConnection* connection = connectionOf(tab);
        const QUrl origin(u"http://127.0.0.1:8123"_qs);

        QCOMPARE(connection->mediaDecision(origin, false), u"deny"_qs); // camera, or camera and microphone
        QCOMPARE(connection->mediaDecision(QUrl(u"https://elsewhere.example"_qs), true), u"deny"_qs);
        QVERIFY(tab->microphoneQuestion().isEmpty());

        QCOMPARE(connection->mediaDecision(origin, true), u"ask"_qs);
        QVERIFY(tab->microphoneQuestion().contains(u"127.0.0.1"_qs));
        QCOMPARE(tab->answerMicrophone(true), true);
        QVERIFY(tab->microphoneQuestion().isEmpty());
        QCOMPARE(tab->answerMicrophone(false), false); // nothing asked: nothing granted

        // Remembered for the next request, also on the next visit to the tab.
        QCOMPARE(connection->mediaDecision(origin, true), u"grant"_qs);
        FlowTabModel* later = fixture.makeTab();
        QCOMPARE(connectionOf(later)->mediaDecision(origin, true), u"grant"_qs);
    }
};

QTEST_MAIN(TestFlowTabModel)
#include "tst_flow_tab_model.moc"
