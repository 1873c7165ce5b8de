// The Flow tab's view on a real X display with Qt WebEngine drawn by the
// software scene graph: the page that ships inside Ombrix loads, says it is
// ready and shows its set-up; a page that cannot be reached shows the error
// card, whose "Retry" makes a new web view; while the account's stored
// session is read only the progress indicator shows. Light and dark.

#include "Views/Focus/FlowTabModel.h"

#include "Core/Focus/FlowTestDoubles.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/QmlHarness.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTcpServer>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace {

struct ViewFixture : ManualMirrorStack {
    bool accountRead = true;
    std::unique_ptr<FlowTabFactory> factory;
    QmlHarness qml;

    explicit ViewFixture(const QUrl& page)
    {
        factory = std::make_unique<FlowTabFactory>(FlowTabModel::Dependencies{
            {mirror, timeline, clock, page, [] { return std::optional<QString>(); }, {}, QStringLiteral("1.0"), {}},
            [this] { return accountRead; },
            {}});
    }
    QQuickItem* load(FlowTabModel*& tab)
    {
        QQuickItem* view = qml.load(QmlHarness::viewUrl(u"Focus/FlowView.qml"_qs), {}, QSize(900, 640));
        if (!view)
            return nullptr;
        tab = factory->makeTab(view);
        view->setProperty("tab", QVariant::fromValue(tab));
        return view;
    }
    bool shows(const QString& objectName)
    {
        QQuickItem* item = qml.findItem(objectName);
        return item && item->isVisible();
    }
};

// A loopback port nothing listens on.
QUrl closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/flow/").arg(port));
}

} // namespace

class FlowViewTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void theShippedPageLoadsAndDraws_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theShippedPageLoadsAndDraws()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        ViewFixture fixture(FlowWebConfiguration::builtInPage());
        FlowTabModel* tab = nullptr;
        QVERIFY2(fixture.load(tab), qPrintable(fixture.qml.warnings().join(u"\n"_qs)));
        QVERIFY(fixture.shows(u"flowPageProgress"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(tab->loadState(), u"loaded"_qs, 60000);
        QVERIFY(!fixture.shows(u"flowPageProgress"_qs));
        QVERIFY(!fixture.shows(u"flowErrorCard"_qs));
        // The page's card is drawn in the middle of the view: white in the
        // light window, dark in the dark one.
        if (dark)
            QTRY_VERIFY_WITH_TIMEOUT(fixture.qml.grab().pixelColor(450, 200).lightness() < 80, 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(fixture.qml.grab().pixelColor(450, 200).lightness() > 240, 20000);
        fixture.qml.saveScreenshot(dark ? u"flow/page_dark"_qs : u"flow/page_light"_qs);
        // The window changes its appearance while the page shows: the page follows.
        ThemeSingleton::instance().setDark(!dark);
        if (dark)
            QTRY_VERIFY_WITH_TIMEOUT(fixture.qml.grab().pixelColor(450, 200).lightness() > 240, 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(fixture.qml.grab().pixelColor(450, 200).lightness() < 80, 20000);
        QVERIFY_NO_QML_WARNINGS(fixture.qml);
    }

    void anUnreachablePageShowsTheCardAndRetryMakesANewView_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void anUnreachablePageShowsTheCardAndRetryMakesANewView()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        ViewFixture fixture(closedPort());
        FlowTabModel* tab = nullptr;
        QVERIFY2(fixture.load(tab), qPrintable(fixture.qml.warnings().join(u"\n"_qs)));
        QTRY_COMPARE_WITH_TIMEOUT(tab->loadState(), u"failed"_qs, 60000);
        QVERIFY(fixture.shows(u"flowErrorCard"_qs));
        QVERIFY(!fixture.shows(u"flowPageProgress"_qs));
        QCOMPARE(fixture.qml.findItem(u"flowErrorMessage"_qs)->property("text").toString(), tab->failureMessage());
        QVERIFY(!tab->failureMessage().isEmpty());
        fixture.qml.saveScreenshot(dark ? u"flow/failed_dark"_qs : u"flow/failed_light"_qs);

        const QObject* firstView = fixture.qml.findItem(u"flowWebView"_qs);
        fixture.qml.click(fixture.qml.findItem(u"flowRetryButton"_qs));
        QTRY_COMPARE(tab->reloadToken(), 1);
        QTRY_VERIFY(fixture.qml.findItem(u"flowWebView"_qs) != firstView);
        QVERIFY(fixture.shows(u"flowPageProgress"_qs) || tab->loadState() == u"failed"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(tab->loadState(), u"failed"_qs, 60000);
        QVERIFY_NO_QML_WARNINGS(fixture.qml);
    }

    void waitsForTheAccountWithOnlyTheProgressIndicator()
    {
        ViewFixture fixture(FlowWebConfiguration::builtInPage());
        fixture.accountRead = false;
        FlowTabModel* tab = nullptr;
        QVERIFY2(fixture.load(tab), qPrintable(fixture.qml.warnings().join(u"\n"_qs)));
        QVERIFY(fixture.shows(u"flowAccountProgress"_qs));
        QVERIFY(!fixture.qml.findItem(u"flowWebView"_qs));
        fixture.accountRead = true;
        fixture.factory->accountStateChanged();
        QTRY_VERIFY(fixture.qml.findItem(u"flowWebView"_qs));
        QVERIFY(!fixture.shows(u"flowAccountProgress"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(tab->loadState(), u"loaded"_qs, 60000);
        QVERIFY_NO_QML_WARNINGS(fixture.qml);
    }
};

// Qt WebEngine is set up before the application object, as the program does.
int main(int argc, char** argv)
{
    // Tests run as root, where Chromium's sandbox cannot start.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    FlowViewTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_x11_flow_view.moc"
