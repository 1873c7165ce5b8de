#pragma once

#include "Core/Chat/ChatService.h"
#include "Views/Chat/ChatViewModel.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/ScriptedChat.h"
#include "helpers/StorageFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>

// The Chat tab's view model over a real chat engine: a scripted model stream,
// a real storage and settings file, events and copies recorded, the batch
// count and the runtimes the test sets.

struct ChatEvent {
    QString name;
    QVariantMap properties;
};

struct ChatViewFixture {
    StorageFixture storage;
    ScriptedChat llm;
    std::unique_ptr<ChatService> chat;
    std::unique_ptr<ChatViewModel> model;
    QList<ChatEvent> events;
    QString clipboard;
    std::atomic<int> batches{40};
    QMutex runtimeMutex;
    ChatRuntimeAvailability runtimes{true, false, false};
    qsizetype streams = 0;

    explicit ChatViewFixture(std::function<ChatRuntimeAvailability()> detect = {})
    {
        storage.open();
        chat = std::make_unique<ChatService>(ChatServiceEnvironment{&llm, &storage.storage(), &storage.settings, nullptr, {}});
        ChatViewEnvironment env;
        env.chat = chat.get();
        env.settings = &storage.settings;
        env.capture = [this](const QString& name, const QVariantMap& properties) { events.append({name, properties}); };
        env.countCompletedBatches = [this] { return batches.load(); };
        env.detectRuntimes = detect ? detect : std::function<ChatRuntimeAvailability()>([this] {
            QMutexLocker locker(&runtimeMutex);
            return runtimes;
        });
        env.copyText = [this](const QString& text) { clipboard = text; };
        env.thanksMs = 60;
        model = std::make_unique<ChatViewModel>(env);
    }
    // The model leaves its batch counts and runtime detections running on the
    // global pool when it goes, and they call this fixture.
    ~ChatViewFixture()
    {
        model.reset();
        drainGlobalPool();
    }

    // Shows the tab and waits for its batch count and runtime detection.
    void show()
    {
        QSignalSpy gate(model.get(), &ChatViewModel::gateChanged);
        model->pageShown();
        QTRY_VERIFY(gate.count() >= 3);
    }
    // Shows the tab of a person who accepted the beta notice: with the 40
    // batches the fixture counts by default, the chat is open.
    void open()
    {
        storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        show();
    }
    QList<ChatEvent> named(const QString& name) const
    {
        QList<ChatEvent> found;
        for (const ChatEvent& event : events) {
            if (event.name == name)
                found.append(event);
        }
        return found;
    }
    // Answers the running turn and waits for its end.
    void answer(const QString& text)
    {
        const auto stream = llm.stream(streams++);
        QVERIFY(stream);
        QSignalSpy finished(chat.get(), &ChatService::turnFinished);
        ChatStreamEvent delta;
        delta.kind = ChatStreamEvent::Kind::textDelta;
        delta.text = text;
        stream->push(delta);
        stream->finish();
        QVERIFY(finished.wait(5000));
    }
    void ask(const QString& question, const QString& reply = QStringLiteral("An answer."))
    {
        model->setInputText(question);
        model->submitCurrentInputIfAllowed();
        answer(reply);
    }
    QString lastAssistantId() const
    {
        const QVariantList rows = model->messages();
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            if (rows.at(i).toMap().value("role") == QLatin1String("assistant"))
                return rows.at(i).toMap().value("id").toString();
        }
        return {};
    }
};

