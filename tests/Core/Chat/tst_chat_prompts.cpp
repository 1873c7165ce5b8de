#include "helpers/TestPaths.h"

#include "Core/AI/ChatEventStream.h"
#include "Core/AI/LLMService.h"
#include "Core/Chat/ChatService.h"
#include "Core/Chat/DashboardChatMemoryStore.h"
#include "Platform/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A model service that only records the requests of the chat.
class RecordingChat : public LLMServicing {
public:
    QList<DashboardChatRequest> requests;
    std::optional<QString> answer; // none fails every turn
    void processBatch(qint64, std::function<void(LLMProcessingStep)>, std::function<void(const BatchOutcome&)>) override {}
    BatchingConfig batchingConfig() const override { return {}; }
    std::shared_ptr<ChatEventStream> generateChatStreaming(const DashboardChatRequest& request) override
    {
        requests.append(request);
        if (answer) {
            auto stream = std::make_shared<ChatEventStream>();
            stream->push(ChatStreamEvent::complete(*answer));
            stream->finish();
            return stream;
        }
        return ChatEventStream::failed(ProviderError(QStringLiteral("Test"), 1, QStringLiteral("recorded")));
    }
};

LLMCategoryDescriptor category(const QString& name, const QString& colour)
{
    LLMCategoryDescriptor d;
    d.id = QUuid::createUuid();
    d.name = name;
    d.colorHex = colour;
    return d;
}

// 01:30 on 3 March: the calendar date is the 3rd though the logical day is the 2nd.
ChatPromptContext fixedContext(std::optional<QString> language)
{
    return {QDateTime(QDate(2026, 3, 3), QTime(1, 30)), QLocale(QLocale::English, QLocale::UnitedStates),
            QStringLiteral("/home/person/.local/share/Ombrix/chunks.sqlite"),
            {category(QStringLiteral("Work"), QStringLiteral("#1F6FEB")), category(QStringLiteral("Personal"), QStringLiteral("#F96E00")),
             category(QStringLiteral("Idle"), QStringLiteral("#8E8E93"))},
            language};
}

} // namespace

// The prompts under a fixed clock, locale and categories, against golden
// files (tests/fixtures/chat). A mismatch writes the prompt beside the test
// binary as "<golden>.actual" to compare.
class ChatPromptsTest : public QObject {
    Q_OBJECT

    static void compareGolden(const QString& actual, const QString& name)
    {
        QFile file(TestPaths::source("/fixtures/chat/") + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        const QString expected = QString::fromUtf8(file.readAll());
        if (actual != expected) {
            QFile out(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name + QStringLiteral(".actual"));
            if (out.open(QIODevice::WriteOnly))
                out.write(actual.toUtf8());
        }
        QCOMPARE(actual, expected);
    }

private slots:
    void agentPrompts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QString>("golden");
        QTest::newRow("plain") << QString() << QString() << "agent_prompt.txt";
        QTest::newRow("German, with memory") << "German" << "Profile: developer\nStyle: brief" << "agent_prompt_german_memory.txt";
    }
    void agentPrompts()
    {
        QFETCH(QString, language);
        QFETCH(QString, memory);
        QFETCH(QString, golden);
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        DashboardChatMemoryStore(settings).save(memory);
        RecordingChat llm;
        ChatService service({&llm, nullptr, &settings, nullptr,
                             [&] { return fixedContext(language.isEmpty() ? std::nullopt : std::optional(language)); }});
        service.sendMessage(QStringLiteral("What did I do yesterday?"), DashboardChatProvider::codex);
        QTRY_VERIFY(!service.isProcessing()); // the recorded turn fails at once
        QCOMPARE(llm.requests.size(), 1);
        compareGolden(llm.requests.first().prompt, golden);
        service.sendMessage(QStringLiteral("Again?"), DashboardChatProvider::claude);
        QTRY_VERIFY(!service.isProcessing());
        // Codex and Claude get the same prompt, with the whole transcript.
        QVERIFY(llm.requests.last().prompt.startsWith(llm.requests.first().prompt.chopped(QStringLiteral("Assistant:").size())));
    }

    void geminiInstructionListsTheLastNineSuggestions()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        DashboardChatMemoryStore(settings).save(QStringLiteral("Profile: designer\nStyle: default=brief"));
        RecordingChat llm;
        ChatService service({&llm, nullptr, &settings, nullptr, [] { return fixedContext(std::nullopt); }});
        QStringList twelve;
        for (int i = 1; i <= 12; ++i)
            twelve.append(QStringLiteral("\"Question %1?\"").arg(i));
        llm.answer = QStringLiteral("Answer.\n\n```suggestions\n[") + twelve.join(QStringLiteral(", ")) + QStringLiteral("]\n```");
        service.sendMessage(QStringLiteral("Hi"), DashboardChatProvider::gemini);
        QTRY_VERIFY(!service.isProcessing());
        QCOMPARE(service.recentSuggestionHistory().size(), 12);
        QCOMPARE(llm.requests.first().systemInstruction,
                 std::optional(ChatPromptBuilder::geminiSystemPrompt(fixedContext(std::nullopt))
                               + QStringLiteral("\n\n## User Memory\nProfile: designer\nStyle: default=brief")));
        compareGolden(service.buildGeminiSystemInstruction(), QStringLiteral("gemini_instruction_12_suggestions.txt"));
        compareGolden(ChatPromptBuilder::geminiSystemPrompt(fixedContext(std::nullopt)), QStringLiteral("gemini_prompt.txt"));
        compareGolden(ChatPromptBuilder::geminiSystemPrompt(fixedContext(QStringLiteral("German"))),
                      QStringLiteral("gemini_prompt_german.txt"));
    }
};

QTEST_GUILESS_MAIN(ChatPromptsTest)
#include "tst_chat_prompts.moc"
