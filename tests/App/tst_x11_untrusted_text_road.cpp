// What a model wrote, in the whole program: a day seeded with a card whose
// title, category and summary carry images (HTML and Markdown) pointing at a
// loopback server that records every request, and a card whose application
// is "Terminal". Opening the day and the card in the inspector, over AT-SPI,
// makes no request, and the title reads as it was written.

#include "Core/Storage/StorageManager.h"
#include "helpers/AppSandbox.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

namespace {

// The program runs on a clock started at 14:00 today; the cards lie in the
// hour before, in the day it shows whatever the hour the test runs at.
QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

QDateTime seeded(int minutes) { return clockStart().addSecs((minutes - 60) * 60); }

QString requestList(const LoopbackHttpServer& server)
{
    QStringList lines;
    for (const LoopbackRequest& request : server.requests())
        lines.append(QString::fromUtf8(request.method + ' ' + request.target));
    return lines.join(u'\n');
}

} // namespace

class UntrustedTextRoadTest : public QObject {
    Q_OBJECT

private slots:
    void modelTextLoadsNothing()
    {
        LoopbackHttpServer server;
        const auto image = [&server](const QString& name) {
            return u"<img src=\"%1/%2.png\">"_qs.arg(server.baseUrl(), name);
        };
        const QString title = u"Plan "_qs + image(u"title"_qs) + u" review"_qs;

        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{u"didOnboard"_qs, true}, {u"isRecording"_qs, false}});
        const QList<qint64> captures = sandbox.seedCaptures(seeded(0), 4, 10);
        TimelineSeed seed(sandbox.storage());
        seed.cardOverCaptures(captures, seeded(0), seeded(15), title, image(u"category"_qs) + u"Work"_qs,
                              u"Read std::vector<int> docs ![chart](%1/markdown.png) then %2"_qs.arg(
                                  server.baseUrl(), image(u"summary"_qs)));
        seed.card(seeded(20), seeded(35), u"Shell session"_qs, u"Work"_qs, u"Terminal"_qs);
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The day shows both cards; the first opens in the inspector.
        QVERIFY2(sandbox.waitForAccessible(u"Shell session"_qs, u"push button"_qs, 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(title, u"push button"_qs), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Change category"_qs, u"push button"_qs, 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(title, u"label"_qs), qPrintable(sandbox.accessibleTree()));
        // Then the other card, and back: every view of them has been drawn.
        QVERIFY(sandbox.pressAccessible(u"Shell session"_qs, u"push button"_qs));
        QVERIFY(sandbox.pressAccessible(title, u"push button"_qs));
        QTest::qWait(1500); // a request the text caused would have arrived by now
        QVERIFY2(server.requests().isEmpty(), qPrintable(requestList(server)));
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(UntrustedTextRoadTest)
#include "tst_x11_untrusted_text_road.moc"
