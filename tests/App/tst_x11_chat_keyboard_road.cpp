// The Chat tab from the keyboard alone, in the whole program: a question typed
// and sent with Return; then Tab from the composer walks the provider pills
// that can be chosen and, round the window, every control of the page in
// reading order (the header's buttons, the answer's Copy and thumbs, the
// follow-up chips) back to the composer. Return on a chip fills the composer;
// Space on another provider asks "Switch provider?" with the keyboard on
// Cancel, and Escape gives it back to the pill; Return on a thumb opens the
// feedback form with the keyboard in its note, and its close button gives it
// back to the thumb. While idle, neither the forms nor the "Answering" label are in the
// accessibility tree. Each answer is told to a screen reader as it comes, the
// next one too while the notification of the one before shows, and not again
// when the tab is shown again.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kButton = QStringLiteral("push button");
const QString kComposer = QStringLiteral("Ask about your Ombrix data...");

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }
QString button(const QString& name) { return node(kButton, name); }

// Whether any node of the tree, shown or not, has that name.
bool inTree(const QString& tree, const QString& name)
{
    return AccessibleTree::statesOf(tree, name).has_value();
}

} // namespace

class ChatKeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    void theChatFromTheKeyboard()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        QTemporaryDir agentCalls;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), QStringLiteral("AIzaChatKeyboardKey0123456789")));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), agentCalls.path());
        sandbox.installOnLoginPath(QStringLiteral("codex"), TestPaths::source("/fixtures/agents/fake-agent"));
        TimelineSeed seed(sandbox.storage());
        seed.batches(40, QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)));
        sandbox.closeStorage();
        gemini.enqueueChatReply(GeminiStandIn::textReply(
            {QStringLiteral("You spent the morning writing the parser.\n\n"),
             QStringLiteral("```suggestions\n[\"What next?\",\"And yesterday?\"]\n```")}));
        gemini.setChatFallback(GeminiStandIn::textReply({QStringLiteral("Next comes the review.")}));

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        // The keys go to the window once the launch animation no longer covers
        // it: behind it no control is seen, and Tab passes none.
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Ombrix is starting")), 60000);
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Unlock Beta"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        // The open chat puts the keyboard in the composer; Return sends.
        const QString composer = node(QStringLiteral("text"), kComposer);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), composer, 20000);
        QVERIFY(AppSandbox::typeText(QStringLiteral("What did I do this morning?")));
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(kComposer), QStringLiteral("What did I do this morning?"), 20000);
        // The answer is told to a screen reader as it comes, once, without
        // its Markdown and its suggestions, while the keyboard stays in the
        // composer.
        std::unique_ptr<QProcess> reader = sandbox.listenToAnnouncements(280000);
        QVERIFY(reader);
        auto stopReader = qScopeGuard([&] {
            reader->kill();
            reader->waitForFinished();
        });
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("And yesterday?"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Thumbs down"), kButton, 20000), qPrintable(sandbox.accessibleTree()));
        QByteArray heard;
        BOUNDED_TRY_VERIFY2((heard += reader->readAll()).contains("notification\tYou spent the morning writing the parser.\n"),
                            heard.constData(), 20000);
        QCOMPARE(heard.count("\n"), 1);
        QCOMPARE(sandbox.focusedAccessible(), composer);

        // Idle: no hidden form or label in the tree.
        {
            const QString tree = sandbox.accessibleTree();
            for (const char* name : {"Answering", "Chat feedback form", "Switch provider?"})
                QVERIFY2(!inTree(tree, QLatin1String(name)), qPrintable(QLatin1String(name) + u'\n' + tree));
        }

        // Tab round the window from the composer and back.
        QCOMPARE(sandbox.focusedAccessible(), composer);
        QStringList walked;
        QString focused = composer;
        for (int presses = 0; presses < 80; ++presses) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
            if (focused == composer)
                break;
            walked.append(focused);
        }
        QVERIFY2(focused == composer, qPrintable(walked.join(u'\n')));
        const QStringList afterComposer{button(QStringLiteral("Gemini")), button(QStringLiteral("Codex"))};
        const QStringList beforeComposer{button(QStringLiteral("New chat")),
                                         button(QStringLiteral("Toggle chat history")),
                                         button(QStringLiteral("Toggle debug panel")),
                                         button(QStringLiteral("Toggle memory panel")),
                                         button(QStringLiteral("Copy answer")),
                                         button(QStringLiteral("Thumbs up")),
                                         button(QStringLiteral("Thumbs down")),
                                         button(QStringLiteral("What next?")),
                                         button(QStringLiteral("And yesterday?"))};
        QVERIFY2(walked.size() > afterComposer.size() + beforeComposer.size(), qPrintable(walked.join(u'\n')));
        QVERIFY2(walked.mid(0, afterComposer.size()) == afterComposer, qPrintable(walked.join(u'\n')));
        QVERIFY2(walked.mid(walked.size() - beforeComposer.size()) == beforeComposer, qPrintable(walked.join(u'\n')));
        // In between, the rest of the window: none of the page's controls again.
        for (const QString& other : walked.mid(afterComposer.size(), walked.size() - afterComposer.size() - beforeComposer.size()))
            QVERIFY2(!afterComposer.contains(other) && !beforeComposer.contains(other), qPrintable(walked.join(u'\n')));

        // Return on a chip puts it in the composer, with the keyboard there.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
        focused = sandbox.focusedAccessible(composer);
        QCOMPARE(focused, button(QStringLiteral("And yesterday?")));
        const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
        QGuiApplication::primaryScreen()
            ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
            .save(TestPaths::screenshots("/chat_keyboard_chip.png"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), composer, 20000);
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(kComposer), QStringLiteral("And yesterday?"), 20000);

        // Space on another provider asks first, with the keyboard on Cancel;
        // Escape cancels and the pill has the keyboard again.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), button(QStringLiteral("Codex")), 20000);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Switch provider?"), QStringLiteral("dialog")), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), button(QStringLiteral("Cancel")), 20000);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        BOUNDED_TRY_VERIFY(!inTree(sandbox.accessibleTree(), QStringLiteral("Switch provider?")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), button(QStringLiteral("Codex")), 20000);

        // Return on a thumb opens the form with the keyboard in its note;
        // its close button, reached with Tab, closes it and the thumb has the
        // keyboard again.
        for (int presses = 0; presses < 80 && focused != button(QStringLiteral("Thumbs down")); ++presses) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
        }
        QCOMPARE(focused, button(QStringLiteral("Thumbs down")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Chat feedback form"), QStringLiteral("dialog")), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), node(QStringLiteral("text"), QStringLiteral("Feedback message")), 20000);
        focused = node(QStringLiteral("text"), QStringLiteral("Feedback message"));
        for (int presses = 0; presses < 6 && focused != button(QStringLiteral("Close feedback")); ++presses) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
        }
        QCOMPARE(focused, button(QStringLiteral("Close feedback")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_VERIFY(!inTree(sandbox.accessibleTree(), QStringLiteral("Chat feedback form")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), button(QStringLiteral("Thumbs down")), 20000);

        // The next answer is told too, though the notification of the one
        // before still shows; once, and not again when the tab is shown again.
        QVERIFY(sandbox.tabTo(composer, 80));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_VERIFY2((heard += reader->readAll()).contains("notification\tNext comes the review.\n"), heard.constData(),
                            60000);
        QCOMPARE(heard.count("\n"), 2);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Timeline"), {}));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Choose a date"), kButton, 20000));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Chat"), {}));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("New chat"), kButton, 20000));
        QTest::qWait(2000);
        heard += reader->readAll();
        QVERIFY2(heard.count("\n") == 2, heard.constData());

        // The quit, while the screen reader still listens, ends in order.
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QCOMPARE(sandbox.crashReports(), QString());
    }
};

QTEST_MAIN(ChatKeyboardRoadTest)
#include "tst_x11_chat_keyboard_road.moc"
