// The release note's embedded post in its real web view: our page reaches
// the sheet's model over the web channel. A loopback widget script that
// draws the post makes it "ready" with the page's height; one that is not
// there makes it fall back to the card. Where web pages cannot be made, no
// web view is.

#include "Views/WhatsNew/WhatsNewSheetModel.h"
#include "Platform/SettingsStore.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/QmlHarness.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace {

// A stand-in for the network's widget script: it draws the quote as a
// 240-pixel block and reports "rendered" at once.
const QByteArray kWidgetScript = R"js(
window.twttr = { ready: function (callback) {
  callback({ events: { bind: function (name, handler) {
    if (name !== "rendered") return;
    document.querySelector("blockquote").style.height = "240px";
    setTimeout(handler, 0);
  } } });
} };
)js";

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(u"settings.json"_qs)};
    LoopbackHttpServer server;
    std::unique_ptr<WhatsNewSheetModel> sheet;
    QmlHarness qml;

    explicit Fixture(const QString& scriptPath, const std::optional<QString>& webPagesBlocked = std::nullopt)
    {
        ReleaseNote note{u"n"_qs, u"2.6.0"_qs, u"Title"_qs, {}};
        note.socialPreview = ReleaseNoteSocialPreview{u"Ombrix"_qs, u"@ombrix"_qs, u"Dec 1"_qs, u"Hello"_qs,
                                                      u"https://x.com/ombrix/status/1"_qs};
        WhatsNewSheetModel::Dependencies deps;
        deps.settings = &settings;
        deps.embedWidgetScript = server.baseUrl() + scriptPath;
        deps.embedTimeoutMs = 120000; // what happens comes from the page, not the time-out
        deps.webPagesBlocked = [webPagesBlocked] { return webPagesBlocked; };
        sheet = std::make_unique<WhatsNewSheetModel>(note, std::move(deps));
        server.setHandler([](const LoopbackRequest& request) {
            if (request.path != u"/widgets.js"_qs)
                return LoopbackResponse::json(404, "{}");
            LoopbackResponse response;
            response.headers = {{"Content-Type", "text/javascript"}};
            response.body = kWidgetScript;
            return response;
        });
    }

    bool load()
    {
        return qml.load(QmlHarness::viewUrl(u"WhatsNew/WhatsNewEmbeddedPost.qml"_qs),
                        {{u"sheet"_qs, QVariant::fromValue<QObject*>(sheet.get())}}, QSize(640, 400));
    }
};

} // namespace

class WhatsNewPostViewTest : public QObject {
    Q_OBJECT

private slots:
    void drawnPostBecomesReadyWithItsHeight()
    {
        Fixture f(u"/widgets.js"_qs);
        QVERIFY2(f.load(), qPrintable(f.qml.warnings().join(u'\n')));
        f.sheet->appeared();
        QTRY_COMPARE_WITH_TIMEOUT(f.sheet->embedState(), u"ready"_qs, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(f.sheet->embedHeight() >= 240, 10000);
        QCOMPARE(f.server.requests().size(), 1);
    }

    void missingWidgetScriptFallsBackToTheCard()
    {
        Fixture f(u"/missing.js"_qs);
        QVERIFY2(f.load(), qPrintable(f.qml.warnings().join(u'\n')));
        f.sheet->appeared();
        QTRY_COMPARE_WITH_TIMEOUT(f.sheet->embedState(), u"failed"_qs, 30000);
    }

    // Where no web page can be made (root with Chromium's sandbox on), the
    // post makes no web view at all: Chromium would end the whole program.
    void noWebViewWhereWebPagesAreBlocked()
    {
        Fixture f(u"/widgets.js"_qs, u"web pages cannot be shown while Ombrix runs as root"_qs);
        QVERIFY2(f.load(), qPrintable(f.qml.warnings().join(u'\n')));
        f.sheet->appeared();
        // The loader decides as the view is made.
        for (const QQuickItem* item : f.qml.rootObject()->findChildren<QQuickItem*>())
            QVERIFY2(!QByteArray(item->metaObject()->className()).contains("WebEngineView"), item->metaObject()->className());
        QCOMPARE(f.sheet->embedState(), u"failed"_qs);
        QVERIFY(f.server.requests().isEmpty());
    }
};

// Qt WebEngine is set up before the application object, as the program does.
int main(int argc, char** argv)
{
    // Tests run as root, where Chromium's sandbox cannot start.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    WhatsNewPostViewTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_x11_whats_new_post_view.moc"
