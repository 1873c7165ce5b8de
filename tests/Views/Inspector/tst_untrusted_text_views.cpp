// Text a model wrote, as the views draw it, against a loopback server that
// records every request: a title, category or summary carrying images
// (HTML and Markdown) pointing at the server is drawn as written and makes no
// request, and text in angle brackets stays visible.

#include "System/AppState.h"
#include "Views/Main/MainView.h"
#include "Views/Inspector/RetryCoordinator.h"
#include "Platform/SettingsStore.h"
#include "System/PauseManager.h"
#include "Views/Inspector/ActivityCardModel.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/QmlHarness.h"
#include "helpers/TestEnvironment.h"

#include <QQuickTextDocument>
#include <QTest>
#include <QTextDocument>

namespace {

// What a page on screen could make a model write.
struct Hostile {
    QString base;
    QString image(const QString& name) const { return u"<img src=\"%1/%2.png\">"_qs.arg(base, name); }
    QString title() const { return u"Plan "_qs + image(u"title"_qs) + u" review"_qs; }
    QString category() const { return image(u"category"_qs) + u"Work"_qs; }
    QString summary() const
    {
        return u"Read std::vector<int> docs ![chart](%1/markdown.png) then %2"_qs.arg(base, image(u"summary"_qs));
    }
};

QString shownText(QQuickItem* editor)
{
    auto* document = editor->property("textDocument").value<QQuickTextDocument*>();
    return document ? document->textDocument()->toPlainText() : QString();
}

} // namespace

class UntrustedTextViewsTest : public QObject {
    Q_OBJECT

private slots:
    void cardsDrawTitlesAsWrittenAndLoadNothing_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("failed");
        QTest::newRow("day canvas card") << u"Timeline/CanvasActivityCard.qml"_qs << false;
        QTest::newRow("failed day canvas card") << u"Timeline/CanvasActivityCard.qml"_qs << true;
        QTest::newRow("week card") << u"Timeline/WeekActivityCard.qml"_qs << false;
        QTest::newRow("failed week card") << u"Timeline/WeekActivityCard.qml"_qs << true;
    }

    void cardsDrawTitlesAsWrittenAndLoadNothing()
    {
        QFETCH(QString, view);
        QFETCH(bool, failed);
        LoopbackHttpServer server;
        const Hostile hostile{server.baseUrl()};
        QmlHarness qml;
        QQuickItem* card = qml.load(QmlHarness::viewUrl(view),
                                    {{u"displayTitle"_qs, hostile.title()},
                                     {u"statusLine"_qs, hostile.image(u"status"_qs)},
                                     {u"isFailed"_qs, failed}},
                                    QSize(300, 120));
        QVERIFY2(card, qPrintable(qml.warnings().join(u'\n')));
        QTest::qWait(300); // an image the text asked for would be requested by now
        qml.grab();
        QCOMPARE(server.requests().size(), 0);
    }

    void inspectorShowsMarkupAsTextAndLoadsNothing()
    {
        TestEnvironment env;
        LoopbackHttpServer server;
        const Hostile hostile{server.baseUrl()};
        SettingsStore settings(env.configHome() + u"/Ombrix/settings.json"_qs);
        AppState appState(settings);
        PauseManager pauses(&appState, nullptr, nullptr);
        MainView mainView({&settings, &appState, &pauses});
        RetryCoordinator retry(nullptr, nullptr);
        ActivityCardModel card({&mainView, nullptr, &settings, &appState, nullptr, &retry});

        TimelineActivity activity;
        activity.id = u"record:1"_qs;
        activity.recordId = 1;
        activity.startTime = QDateTime(QDate(2024, 3, 12), QTime(9, 0));
        activity.endTime = activity.startTime.addSecs(900);
        activity.title = hostile.title();
        activity.category = hostile.category();
        activity.summary = hostile.summary();
        activity.detailedSummary = u"<style>p{}</style> List<String> kept\n"_qs + hostile.summary();
        mainView.selectTimelineActivity(activity);

        QmlHarness qml;
        qml.setContextObject(u"cardInspector"_qs, &card);
        qml.setContextObject(u"retryCoordinator"_qs, &retry);
        QQuickItem* root = qml.load(QmlHarness::viewUrl(u"Inspector/ActivityCardInspector.qml"_qs), {}, QSize(358, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QTest::qWait(300);
        qml.grab();
        QCOMPARE(server.requests().size(), 0);

        QCOMPARE(qml.find(u"inspectorTitle"_qs)->property("text").toString(), hostile.title());
        QCOMPARE(shownText(qml.find(u"summaryText"_qs)),
                 u"Read std::vector<int> docs chart then "_qs + hostile.image(u"summary"_qs));
        QCOMPARE(shownText(qml.find(u"detailedSummaryText"_qs)),
                 u"<style>p{}</style> List<String> kept\nRead std::vector<int> docs chart then "_qs
                     + hostile.image(u"summary"_qs));
    }
};

QTEST_MAIN(UntrustedTextViewsTest)
#include "tst_untrusted_text_views.moc"
