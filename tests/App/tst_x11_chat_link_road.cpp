// Links in a chat answer, in the whole program: a link written without a
// scheme ("example.com/a") opens as https through the desktop's opener (a
// fake xdg-open on PATH that notes what it was given), and one the opener
// fails on ("//host/fail") leaves its "[ChatView] Failed opening URL" line.

#include "helpers/BoundedWait.h"
#include "helpers/ChatRoad.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/TimelineSeed.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class ChatLinkRoadTest : public QObject {
    Q_OBJECT

private slots:
    void schemeLessLinkOpensAsHttps()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), QStringLiteral("AIzaChatLinkRoadKey0123456789")));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());

        // The desktop's opener: notes each address, fails on one naming "fail".
        QTemporaryDir bin;
        const QString opened = bin.filePath(QStringLiteral("opened"));
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\ncase \"$1\" in *fail*) exit 1;; esac\n")
                         .arg(opened)
                         .toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        sandbox.setVariable(QStringLiteral("PATH"), bin.path() + u':' + qEnvironmentVariable("PATH"));

        TimelineSeed seed(sandbox.storage());
        seed.batches(40, QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)));
        sandbox.closeStorage();
        gemini.setChatFallback(GeminiStandIn::textReply(
            {QStringLiteral("[example.com/a](example.com/a)\n\n"), QStringLiteral("> [//host/fail](//host/fail)\n")}));

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY(askInChat(sandbox, QStringLiteral("Where are the docs?")));

        // A click on the link's first letters.
        const auto clickLink = [&](const QString& text) {
            const QRect link = sandbox.settledExtents(text, {}, 60000);
            return !link.isEmpty() && AppSandbox::clickAt(QPoint(link.left() + 6, link.center().y()));
        };
        const auto openedLines = [&] {
            QFile file(opened);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                                  : QStringList();
        };
        QVERIFY2(clickLink(QStringLiteral("example.com/a")), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(openedLines(), QStringList{QStringLiteral("https://example.com/a")}, 20000);

        QVERIFY2(clickLink(QStringLiteral("//host/fail")), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForOutput("[ChatView] Failed opening URL https://host/fail: xdg-open exited with status 1", 20000),
                 qPrintable(sandbox.output().right(4000)));
        QCOMPARE(openedLines().size(), 2);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ChatLinkRoadTest)
#include "tst_x11_chat_link_road.moc"
