// The Chat tab's view model over a real chat engine (a scripted model stream,
// a real storage and settings file): the access gate, refused sends, the
// question events, provider switching, runtime detection, memory, and the
// rating and feedback of answers.

#include "Core/Chat/ChatService.h"
#include "Core/Chat/DashboardChatMemoryStore.h"
#include "Views/Chat/ChatViewModel.h"
#include "helpers/ChatViewFixture.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

using Fixture = ChatViewFixture;

class ChatViewModelTest : public QObject {
    Q_OBJECT

private slots:
    void theGateNeedsTheNoticeAndFortyBatches_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("batches");
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<QString>("state"); // the unlock screen's, or "chat"
        QTest::newRow("new, 39, none") << false << 39 << false << "recording";
        QTest::newRow("new, 39, runtime") << false << 39 << true << "recording";
        QTest::newRow("new, 40, none") << false << 40 << false << "needsRuntime";
        QTest::newRow("new, 40, runtime") << false << 40 << true << "ready";
        QTest::newRow("accepted, 39, runtime") << true << 39 << true << "chat";
        QTest::newRow("accepted, 40, none") << true << 40 << false << "chat";
        QTest::newRow("accepted, 40, runtime") << true << 40 << true << "chat";
    }
    void theGateNeedsTheNoticeAndFortyBatches()
    {
        QFETCH(bool, accepted);
        QFETCH(int, batches);
        QFETCH(bool, runtime);
        QFETCH(QString, state);
        Fixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), accepted);
        f.batches = batches;
        f.runtimes = {false, runtime, false};
        f.show();
        const bool chat = state == QLatin1String("chat");
        // 39 batches keep an accepted notice locked, in the recording state.
        QCOMPARE(f.model->isUnlocked(), chat && batches >= 40);
        if (!chat)
            QCOMPARE(f.model->unlockState(), state);
        else if (batches < 40)
            QCOMPARE(f.model->unlockState(), QStringLiteral("recording"));
    }

    // The count is read off the GUI thread at each visit. Until the first
    // count neither the unlock screen nor the chat shows; a later visit of an
    // unlocked person keeps the known count, so the unlock screen never
    // shows in between.
    void aVisitKeepsTheKnownBatchCount()
    {
        Fixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        f.model->pageShown();
        QVERIFY(!f.model->accessKnown());
        QVERIFY(!f.model->showsUnlockScreen());
        QVERIFY(!f.model->isUnlocked());
        QTRY_VERIFY(f.model->isUnlocked());
        QVERIFY(f.model->accessKnown());
        f.model->pageHidden();

        QList<bool> lockScreen;
        connect(f.model.get(), &ChatViewModel::gateChanged, this,
                [&] { lockScreen.append(f.model->showsUnlockScreen() || !f.model->isUnlocked()); });
        f.model->pageShown();
        QVERIFY(f.model->isUnlocked());
        QTRY_VERIFY(lockScreen.size() >= 3); // the reset, the count, the runtimes
        QVERIFY(!lockScreen.contains(true));
        QCOMPARE(f.model->completedBatchCount(), 40);

        // A count that fell below the gate locks it once read.
        f.model->pageHidden();
        f.batches = 39;
        f.model->pageShown();
        QTRY_VERIFY(f.model->showsUnlockScreen());
        QCOMPARE(f.model->unlockState(), QStringLiteral("recording"));
    }

    void unlockingRecountsBeforeStoringTheNotice()
    {
        Fixture f;
        f.show();
        QCOMPARE(f.model->unlockButtonTitle(), QStringLiteral("Unlock Beta"));
        // The count fell below 40 since the screen was refreshed: nothing is stored.
        f.batches = 39;
        f.model->unlock();
        QTRY_COMPARE(f.model->unlockState(), QStringLiteral("recording"));
        QVERIFY(!f.storage.settings.contains(QStringLiteral("hasChatBetaAccepted")));
        QCOMPARE(f.model->unlockButtonTitle(), QStringLiteral("Keep recording to unlock"));
        f.model->unlock(); // refused: not ready
        f.batches = 40;
        f.model->refreshAccess();
        QTRY_COMPARE(f.model->unlockState(), QStringLiteral("ready"));
        f.model->unlock();
        QTRY_VERIFY(f.model->isUnlocked());
        QCOMPARE(f.storage.settings.boolValue(QStringLiteral("hasChatBetaAccepted")), std::optional<bool>(true));
    }

    // A locked tab sends nothing, whatever reaches it (Return, the send
    // button, a welcome question): the composer keeps its text and no model
    // hears of it. Once the gate opens, the same text goes, and the send
    // button hears that it can.
    void aLockedTabSendsNothing_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("batches");
        QTest::newRow("accepted, no analysed batch") << true << 0;
        QTest::newRow("accepted, 39 batches") << true << 39;
        QTest::newRow("not accepted, 40 batches") << false << 40;
    }
    void aLockedTabSendsNothing()
    {
        QFETCH(bool, accepted);
        QFETCH(int, batches);
        Fixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), accepted);
        f.batches = batches;
        f.show();
        QVERIFY(!f.model->isUnlocked());
        QVERIFY(f.model->runtimes().gemini);
        f.model->setInputText(QStringLiteral("What did I do today"));
        QVERIFY(!f.model->canSubmit());
        f.model->submitCurrentInputIfAllowed();
        f.model->sendMessage(QStringLiteral("What did I get done last week?"));
        QCOMPARE(f.model->inputText(), QStringLiteral("What did I do today"));
        QVERIFY(f.chat->messages().isEmpty());
        QVERIFY(!f.model->isProcessing());
        QVERIFY(f.named(QStringLiteral("chat_question_asked")).isEmpty());
        QVERIFY(f.llm.requests().isEmpty());

        QSignalSpy input(f.model.get(), &ChatViewModel::inputChanged);
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        f.batches = 40;
        f.model->refreshAccess();
        QTRY_VERIFY(f.model->isUnlocked());
        QVERIFY(f.model->canSubmit());
        QVERIFY(input.count() > 0);
        f.model->submitCurrentInputIfAllowed();
        QCOMPARE(f.chat->messages().size(), 1);
        QCOMPARE(f.chat->messages().first().content, QStringLiteral("What did I do today"));
    }

    void refusedSendsChangeNothing()
    {
        Fixture f;
        f.open();
        // Blank text.
        f.model->setInputText(QStringLiteral("  \n\t "));
        QVERIFY(!f.model->canSubmit());
        f.model->submitCurrentInputIfAllowed();
        f.model->sendMessage(QStringLiteral(" \n"));
        QCOMPARE(f.model->inputText(), QStringLiteral("  \n\t "));
        // An unavailable provider.
        f.storage.settings.setString(QStringLiteral("dashboardChatProvider"), QStringLiteral("claude"));
        f.model->setInputText(QStringLiteral("Hello"));
        QVERIFY(!f.model->canSubmit());
        f.model->submitCurrentInputIfAllowed();
        QCOMPARE(f.model->providerToggleHelpText(), QStringLiteral("Configure Gemini key or install Codex/Claude CLI"));
        // Busy.
        f.storage.settings.setString(QStringLiteral("dashboardChatProvider"), QStringLiteral("gemini"));
        QVERIFY(f.model->canSubmit());
        f.model->submitCurrentInputIfAllowed();
        QVERIFY(f.model->isProcessing());
        QCOMPARE(f.model->inputText(), QString());
        f.model->setInputText(QStringLiteral("Another"));
        QVERIFY(!f.model->canSubmit());
        f.model->sendMessage(QStringLiteral("Another"));
        QCOMPARE(f.model->inputText(), QStringLiteral("Another"));
        QCOMPARE(f.named(QStringLiteral("chat_question_asked")).size(), 1);
        QCOMPARE(f.chat->messages().size(), 1);
    }

    void questionEventsCountTheConversationsQuestions()
    {
        Fixture f;
        f.open();
        f.ask(QStringLiteral("  First?  "));
        f.ask(QStringLiteral("Second?"));
        auto asked = f.named(QStringLiteral("chat_question_asked"));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].properties.value("question").toString(), QStringLiteral("First?"));
        QCOMPARE(asked[0].properties.value("is_new_conversation").toBool(), true);
        QCOMPARE(asked[0].properties.value("message_index").toInt(), 0);
        QCOMPARE(asked[0].properties.value("provider").toString(), QStringLiteral("gemini"));
        QCOMPARE(asked[0].properties.value("chat_runtime").toString(), QStringLiteral("gemini_function_calling"));
        const QString firstId = asked[0].properties.value("conversation_id").toString();
        QCOMPARE(firstId.size(), 36);
        QCOMPARE(firstId, firstId.toUpper());
        QCOMPARE(asked[1].properties.value("is_new_conversation").toBool(), false);
        QCOMPARE(asked[1].properties.value("conversation_id").toString(), firstId);
        QCOMPARE(asked[1].properties.value("message_index").toInt(), 1);

        // A stored conversation with three questions, reopened.
        ChatConversationRecord record{QUuid::createUuid(), QStringLiteral("Old"), QStringLiteral("claude"), std::nullopt,
                                      QDateTime::currentDateTime().addDays(-2), QDateTime::currentDateTime().addDays(-2)};
        QList<ChatMessage> stored;
        for (int i = 0; i < 3; ++i) {
            stored.append({QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("Q%1").arg(i), record.createdAt, std::nullopt});
            stored.append({QUuid::createUuid(), ChatMessage::Role::assistant, QStringLiteral("A%1").arg(i), record.createdAt, std::nullopt});
        }
        f.storage->saveChatConversation(record, stored);
        f.chat->refreshConversationList();
        QTRY_COMPARE(f.chat->conversations().size(), 2);
        QSignalSpy loaded(f.chat.get(), &ChatService::conversationLoaded);
        f.model->openConversation(record.id.toString());
        QVERIFY(loaded.wait(5000) || loaded.count() == 1);
        QTRY_COMPARE(f.chat->messages().size(), 6);
        const auto reopened = f.named(QStringLiteral("chat_conversation_reopened"));
        QCOMPARE(reopened.size(), 1);
        QCOMPARE(reopened[0].properties.value("provider").toString(), QStringLiteral("claude"));
        // Claude is not detected: the selection stays.
        QCOMPARE(f.model->selectedProviderText(), QStringLiteral("gemini"));
        f.model->openConversation(record.id.toString()); // already open: nothing
        QCOMPARE(f.named(QStringLiteral("chat_conversation_reopened")).size(), 1);

        f.ask(QStringLiteral("Fourth?"));
        asked = f.named(QStringLiteral("chat_question_asked"));
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[2].properties.value("conversation_id").toString(), record.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(asked[2].properties.value("is_new_conversation").toBool(), false);
        QCOMPARE(asked[2].properties.value("message_index").toInt(), 3);
    }

    void aProviderSwitchAsksOnlyWhenTheChatHasMessages()
    {
        Fixture f;
        f.runtimes = {true, true, false};
        f.open();
        // Empty transcript: at once.
        f.model->selectProvider(QStringLiteral("codex"));
        QCOMPARE(f.model->selectedProviderText(), QStringLiteral("codex"));
        QVERIFY(!f.model->showSwitchConfirm());
        f.model->selectProvider(QStringLiteral("claude")); // not available
        QCOMPARE(f.model->selectedProviderText(), QStringLiteral("codex"));
        f.model->selectProvider(QStringLiteral("gemini"));
        f.ask(QStringLiteral("Hi"));
        // With messages: only the confirmation.
        f.model->selectProvider(QStringLiteral("codex"));
        QVERIFY(f.model->showSwitchConfirm());
        QCOMPARE(f.model->switchConfirmMessage(), QStringLiteral("Switching to Codex will clear this chat's context."));
        QCOMPARE(f.model->selectedProviderText(), QStringLiteral("gemini"));
        f.model->cancelProviderSwitch();
        QVERIFY(!f.model->showSwitchConfirm());
        QVERIFY(!f.model->pendingProvider());
        QCOMPARE(f.chat->messages().size(), 2);
        f.model->selectProvider(QStringLiteral("codex"));
        f.model->setInputText(QStringLiteral("draft"));
        f.model->confirmProviderSwitch();
        QCOMPARE(f.model->selectedProviderText(), QStringLiteral("codex"));
        QVERIFY(f.chat->messages().isEmpty());
        QVERIFY(!f.model->conversationId());
        QCOMPARE(f.model->inputText(), QStringLiteral("draft"));
    }

    void aSupersededDetectionWritesNothing()
    {
        QSemaphore releaseFirst;
        std::atomic<int> calls{0};
        Fixture f([&] {
            const int call = ++calls;
            if (call == 2) {
                releaseFirst.acquire();
                return ChatRuntimeAvailability{false, false, true};
            }
            return ChatRuntimeAvailability{true, false, false};
        });
        f.storage.settings.setString(QStringLiteral("dashboardChatProvider"), QStringLiteral("codex"));
        f.show(); // the first detection: only a Gemini key, so gemini is selected
        QCOMPARE(f.model->selectedProviderText(), QStringLiteral("gemini"));
        QSignalSpy gate(f.model.get(), &ChatViewModel::gateChanged);
        f.model->refreshRuntimeAvailability(); // its checks block until released
        QTRY_COMPARE(calls.load(), 2);
        f.model->refreshRuntimeAvailability(); // a newer detection
        QTRY_VERIFY(gate.count() >= 1);
        releaseFirst.release();
        QTest::qWait(100);
        QVERIFY(f.model->runtimes().gemini);
        QVERIFY(!f.model->runtimes().claude);
    }

    void memorySavesAtMostTenThousandCharacters()
    {
        Fixture f;
        f.open();
        QCOMPARE(f.model->memoryUpdatedLabel(), QStringLiteral("Not saved yet"));
        QVERIFY(!f.model->canClearMemory());
        QString text;
        for (int i = 0; i < 12000; ++i)
            text.append(QChar(u'a' + i % 26));
        // Typed into the editor: cut at once.
        f.model->setMemoryDraft(text);
        QCOMPARE(f.model->memoryDraft().size(), 10000);
        QCOMPARE(f.model->memoryCounterText(), QStringLiteral("10000/10000"));
        QVERIFY(f.model->isMemoryDirty());
        f.model->saveMemoryDraft();
        QCOMPARE(DashboardChatMemoryStore(f.storage.settings).load(), text.left(10000));
        QCOMPARE(f.model->memoryDraft(), text.left(10000));
        QVERIFY(!f.model->isMemoryDirty());
        QVERIFY(f.model->canClearMemory());
        QVERIFY(f.model->memoryUpdatedLabel() != QStringLiteral("Not saved yet"));
        auto saved = f.named(QStringLiteral("chat_memory_manual_saved"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].properties.value("chars").toInt(), 10000);
        // Typing and deleting back to the stored text is not dirty.
        f.model->setMemoryDraft(text.left(9999));
        QVERIFY(f.model->isMemoryDirty());
        f.model->setMemoryDraft(text.left(10000));
        QVERIFY(!f.model->isMemoryDirty());
        // An answer arriving keeps an unsaved draft.
        f.model->setMemoryDraft(QStringLiteral("draft"));
        DashboardChatMemoryStore(f.storage.settings).save(QStringLiteral("from the engine"));
        f.ask(QStringLiteral("Hi"));
        QCOMPARE(f.model->memoryDraft(), QStringLiteral("draft"));
        QCOMPARE(f.model->storedMemory(), QStringLiteral("from the engine"));
        f.model->clearMemoryDraft();
        QCOMPARE(f.model->memoryDraft(), QString());
        QCOMPARE(f.model->memoryUpdatedLabel(), QStringLiteral("Not saved yet"));
        QCOMPARE(f.named(QStringLiteral("chat_memory_cleared")).size(), 1);
        QVERIFY(f.named(QStringLiteral("chat_memory_cleared"))[0].properties.isEmpty());
    }

    void ratingsThanksAndFeedbackPayloads()
    {
        Fixture f;
        f.open();
        QString longAnswer(1000, QLatin1Char('x'));
        longAnswer.prepend(QStringLiteral("```chart type=bar\n{}\n```\n"));
        f.ask(QStringLiteral("Q"), longAnswer);
        const QString answerId = f.lastAssistantId();
        QVERIFY(!answerId.isEmpty());

        f.model->rate(answerId, QStringLiteral("up"));
        QVERIFY(f.model->showsThanks(QUuid(answerId)));
        QTRY_VERIFY(!f.model->showsThanks(QUuid(answerId)));
        const auto rated = f.named(QStringLiteral("chat_answer_rated"));
        QCOMPARE(rated.size(), 1);
        QCOMPARE(rated[0].properties.value("thumb_direction").toString(), QStringLiteral("up"));
        QCOMPARE(rated[0].properties.value("message_index").toInt(), 1);
        QCOMPARE(rated[0].properties.value("assistant_has_chart").toBool(), true);
        QVERIFY(!rated[0].properties.contains("assistant_message_preview")); // no answer text

        // Down opens the form; submitted with share logs on: the answer's context.
        f.model->rate(answerId, QStringLiteral("down"));
        QVERIFY(f.model->feedbackVisible());
        QCOMPARE(f.model->feedbackMode(), QStringLiteral("form"));
        QVERIFY(f.model->feedbackShareLogs());
        f.model->submitFeedback(QStringLiteral("  Wrong day  "));
        QCOMPARE(f.model->feedbackMode(), QStringLiteral("thanks"));
        auto submitted = f.named(QStringLiteral("chat_answer_feedback_submitted"));
        QCOMPARE(submitted.size(), 1);
        QVariantMap p = submitted[0].properties;
        QCOMPARE(p.value("feedback_message").toString(), QStringLiteral("Wrong day"));
        QCOMPARE(p.value("feedback_message_length").toInt(), 9);
        QCOMPARE(p.value("share_logs_enabled").toBool(), true);
        QCOMPARE(p.value("assistant_message_preview").toString(), longAnswer.left(240));
        QCOMPARE(p.value("message_id").toString(), answerId.toUpper());
        // Closing after the submit thanks under the answer.
        f.model->closeFeedback();
        QVERIFY(!f.model->feedbackVisible());
        QVERIFY(f.model->showsThanks(QUuid(answerId)));

        // Share logs off and a blank note: none of the six context keys.
        f.model->rate(answerId, QStringLiteral("down"));
        f.model->setFeedbackShareLogs(false);
        f.model->submitFeedback(QStringLiteral("   "));
        submitted = f.named(QStringLiteral("chat_answer_feedback_submitted"));
        p = submitted.last().properties;
        QCOMPARE(QStringList(p.keys()),
                 (QStringList{"chat_runtime", "feedback_message_length", "provider", "share_logs_default",
                              "share_logs_enabled", "thumb_direction"}));
        QCOMPARE(p.value("feedback_message_length").toInt(), 0);
        // Closing without submitting shows no thanks; a new chat forgets the votes.
        f.model->closeFeedback();
        QTRY_VERIFY(!f.model->showsThanks(QUuid(answerId)));
        f.model->rate(answerId, QStringLiteral("down"));
        f.model->closeFeedback();
        QVERIFY(!f.model->showsThanks(QUuid(answerId)));
        QCOMPARE(f.model->selectedDirection(QUuid(answerId)), std::optional<QString>(QStringLiteral("down")));
        f.model->rate(answerId, QStringLiteral("up"));
        f.model->resetConversation();
        QVERIFY(!f.model->showsThanks(QUuid(answerId)));
        QVERIFY(!f.model->selectedDirection(QUuid(answerId)));

        // Copying gives the raw text and an event without it.
        f.ask(QStringLiteral("Again"), QStringLiteral("**Bold** text"));
        f.model->copyAnswer(f.lastAssistantId());
        QCOMPARE(f.clipboard, QStringLiteral("**Bold** text"));
        const auto copied = f.named(QStringLiteral("chat_answer_copied"));
        QCOMPARE(copied.size(), 1);
        QVERIFY(!copied[0].properties.contains("thumb_direction"));
        QVERIFY(!copied[0].properties.contains("assistant_message_preview"));
        QCOMPARE(copied[0].properties.value("assistant_message_length").toInt(), 13);
    }

    void anAnswerInProgressHasNoFooterAndHidesTheSuggestions()
    {
        Fixture f;
        f.open();
        f.model->setInputText(QStringLiteral("Q"));
        f.model->submitCurrentInputIfAllowed();
        const auto stream = f.llm.stream(0);
        QVERIFY(stream);
        ChatStreamEvent delta;
        delta.kind = ChatStreamEvent::Kind::textDelta;
        delta.text = QStringLiteral("Partial answer");
        stream->push(delta);
        QTRY_COMPARE(f.chat->messages().size(), 2);
        QCOMPARE(f.model->messages().last().toMap().value("showsFooter").toBool(), false);
        QVERIFY(!f.model->showsSuggestions());
        QSignalSpy finished(f.chat.get(), &ChatService::turnFinished);
        stream->finish();
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.model->messages().last().toMap().value("showsFooter").toBool(), true);
        // A chip fills the composer and asks for focus; nothing is sent.
        const int token = f.model->composerFocusToken();
        f.model->chooseSuggestion(QStringLiteral("What next?"));
        QCOMPARE(f.model->inputText(), QStringLiteral("What next?"));
        QVERIFY(f.model->isInputFocused());
        QCOMPARE(f.model->composerFocusToken(), token + 1);
        QCOMPARE(f.named(QStringLiteral("chat_question_asked")).size(), 1);
    }
};

QTEST_MAIN(ChatViewModelTest)
#include "tst_chat_view_model.moc"
