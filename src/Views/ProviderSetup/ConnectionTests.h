#pragma once

#include "Core/AI/Agents/AgentRunTypes.h"
#include "Core/AI/Local/LocalEngine.h"
#include "Core/ProviderSetup/CLIDetection.h"
#include "Core/ProviderSetup/ProviderSetupServices.h"
#include "Platform/LatestResultRunner.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <QtQml/qqmlregistration.h>

// An error as a person sees it under a test: plain text with every
// registered secret masked, cut to a few lines; the whole masked text is kept
// for the copied details.
struct ShownError {
    static constexpr int lineLimit = 3;
    static constexpr qsizetype characterLimit = 300; // user-visible characters

    QString summary; // at most lineLimit lines and characterLimit characters, "…" where cut
    QString details; // the whole text, masked; empty when the summary holds all of it

    static ShownError from(const QString& text);
};

// The three connection tests of the set-up wizard (and of the Providers tab's
// connection health). Each runs its request off the GUI thread through the
// providers' own code, keeps its progress and result for its view, and emits
// testCompleted(passed) once per test that reached a verdict, on the GUI
// thread, after its own state is updated; its `verdict` is then what the
// test found, in the words its view shows for it (a screen reader is told
// it). A test in flight ignores a second start.

// Whether a Gemini key works: one small request through the Gemini
// provider's connection test. A rate-limited answer counts as working.
class GeminiConnectionTest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(bool resultIsSuccess READ resultIsSuccess NOTIFY changed)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY changed)
    Q_PROPERTY(QString resultDetails READ resultDetails NOTIFY changed)
    Q_PROPERTY(QString verdict READ verdict NOTIFY changed)

public:
    explicit GeminiConnectionTest(QObject* parent = nullptr);
    GeminiConnectionTest(const ProviderSetupServices& services, QObject* parent = nullptr);

    bool isTesting() const { return m_isTesting; }
    bool hasResult() const { return m_result.has_value(); }
    bool resultIsSuccess() const { return m_result && m_result->first; }
    QString resultMessage() const { return m_result ? m_result->second.summary : QString(); }
    QString resultDetails() const { return m_result ? m_result->second.details : QString(); }
    // The result's line, passed or failed ("Connection successful."); empty
    // before any result and while testing.
    QString verdict() const { return resultMessage(); }

    // Tests the typed key, or the stored one when none is typed, with the
    // model id as the preferred model.
    Q_INVOKABLE void testConnection(const QString& apiKeyOverride, const QString& modelId);
    // Puts the failure's whole text on the clipboard.
    Q_INVOKABLE void copyDetails() const;

    Q_SIGNAL void changed();
    Q_SIGNAL void testCompleted(bool passed);

private:
    void start(const QString& key, const QString& modelId);
    void finish(bool passed, const QString& message);

    ProviderSetupServices m_services;
    bool m_isTesting = false;
    std::optional<std::pair<bool, ShownError>> m_result;
    LatestResultRunner m_run;
};

// The one chat completion the endpoint test sends, and its verdict rules.
namespace EndpointTestRequest {
QString prompt();
QString slowMachineMessage();
// "data:image/jpeg;base64,…" of a white 1280×720 JPEG, made once per process.
QString blankImageDataURL();
// {"model", "messages": [user: question text, blank image], "max_tokens": 10}.
QJsonObject body(const QString& modelId);
// The failure text of a finished exchange, none when it passed. `elapsed` is
// the time from the request to its end; `latencyLimit` none when not enforced.
struct Exchange {
    double elapsedSeconds = 0;
    bool transportFailed = false;
    QString transportError;
    int status = 0;
    QByteArray body;
};
std::optional<QString> failure(const Exchange& exchange, bool requiresMeaningfulResponse,
                               std::optional<double> latencyLimitSeconds);
} // namespace EndpointTestRequest

// Whether a local model server or a compatible endpoint answers one small
// multimodal chat completion. The test holds the values its fields show now
// (base URL, model id, key, engine); a result counts only for the exact
// values it tested: changing one clears the result, and the answer of a test
// started with other values is dropped (no testCompleted).
class EndpointConnectionTest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY changed)
    Q_PROPERTY(QString modelId READ modelId WRITE setModelId NOTIFY changed)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed)
    Q_PROPERTY(QString engine READ engine WRITE setEngine NOTIFY changed)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY changed)
    Q_PROPERTY(bool success READ success NOTIFY changed)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY changed)
    Q_PROPERTY(QString resultDetails READ resultDetails NOTIFY changed)
    Q_PROPERTY(QString verdict READ verdict NOTIFY changed)

public:
    explicit EndpointConnectionTest(QObject* parent = nullptr);
    EndpointConnectionTest(const ProviderSetupServices& services, QObject* parent = nullptr);

    QString baseURL() const { return m_baseURL; }
    QString modelId() const { return m_modelId; }
    QString apiKey() const { return m_apiKey; }
    QString engine() const { return m_engine; }
    void setBaseURL(const QString& value) { setValue(m_baseURL, value); }
    void setModelId(const QString& value) { setValue(m_modelId, value); }
    void setApiKey(const QString& value) { setValue(m_apiKey, value); }
    // "ollama", "lmstudio" or "custom": Ollama gets no authorization, LM
    // Studio its server token, a custom server the key when one is given.
    void setEngine(const QString& value) { setValue(m_engine, value); }

    bool isTesting() const { return m_isTesting; }
    bool success() const { return m_success; }
    QString resultMessage() const { return m_failure ? m_failure->summary : QString(); }
    QString resultDetails() const { return m_failure ? m_failure->details : QString(); }
    // What the last test found, in the words shown for it: "Test successful."
    // or the failure's summary; empty before any result and while testing.
    QString verdict() const;

    // Tests the values held now.
    Q_INVOKABLE void runTest(bool requiresMeaningfulResponse, bool enforcesLocalLatencyLimit);
    // Takes these values, then tests them.
    void runTest(const QString& baseURL, const QString& modelId, const QString& apiKey, const QString& engine,
                 bool requiresMeaningfulResponse, bool enforcesLocalLatencyLimit);
    // Puts the failure's whole text on the clipboard.
    Q_INVOKABLE void copyDetails() const;

    Q_SIGNAL void changed();
    Q_SIGNAL void testCompleted(bool passed);

private:
    void setValue(QString& field, const QString& value);
    void finish(const std::optional<QString>& failure);

    ProviderSetupServices m_services;
    QString m_baseURL;
    QString m_modelId;
    QString m_apiKey;
    QString m_engine = QStringLiteral("custom");
    // Counts the values' changes: an answer for an older count is dropped.
    bool m_isTesting = false;
    bool m_success = false;
    std::optional<ShownError> m_failure;
    LatestResultRunner m_run;
};

// What one agent test run left: the answer and what the diagnostics show.
struct AgentTestOutput {
    QString stdout_;
    QString stderr_;
    int exitCode = 0;
    std::optional<QString> shellCommand;
    EnvironmentMap environmentOverrides;
};

namespace AgentTestRules {
QString prompt(); // "What is 2+2? Answer with just the number."
bool parseForSuccess(const AgentTestOutput& output);
std::optional<QString> detectAuthError(const AgentTestOutput& output, CLITool tool);
// The verdict of a finished run: none when it passed, else the message and
// the failure reason of the analytics event.
std::optional<std::pair<QString, QString>> failure(const AgentTestOutput& output, CLITool tool);
// Whether an environment override's name looks like a credential; its value
// is left out of the copied diagnostics.
bool looksLikeCredential(const QString& name);
// The diagnostic log of a finished run: the tool, exit code, shell, command,
// environment overrides (credentials redacted), the executables found
// ("which -a": none when it failed) and both outputs, a blank line apart.
QString diagnosticLog(const AgentTestOutput& output, CLITool tool, const QString& shell,
                      const std::optional<QString>& installations);
} // namespace AgentTestRules

// Whether a command-line agent is installed, starts and is signed in: asks it
// "What is 2+2?" once and passes when the answer holds a 4.
class AgentConnectionTest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY changed)
    Q_PROPERTY(bool success READ success NOTIFY changed)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY changed)
    Q_PROPERTY(QString debugOutput READ debugOutput NOTIFY changed)
    Q_PROPERTY(QString verdict READ verdict NOTIFY changed)

public:
    explicit AgentConnectionTest(QObject* parent = nullptr);
    AgentConnectionTest(const ProviderSetupServices& services, QObject* parent = nullptr);

    bool isTesting() const { return m_isTesting; }
    bool success() const { return m_success; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    QString debugOutput() const { return m_debugOutput.value_or(QString()); }
    // "Test successful." or the failure's message; empty before any result
    // and while testing.
    QString verdict() const;

    // `tool` "codex" or "claude"; empty when none is chosen.
    Q_INVOKABLE void runTest(const QString& tool);
    // Puts the diagnostic log on the clipboard.
    Q_INVOKABLE void copyDebugLogs() const;

    Q_SIGNAL void changed();
    Q_SIGNAL void testCompleted(bool passed);

private:
    QVariantMap baseProperties(CLITool tool) const;

    ProviderSetupServices m_services;
    bool m_isTesting = false;
    bool m_success = false;
    std::optional<QString> m_resultMessage;
    std::optional<QString> m_debugOutput;
    LatestResultRunner m_run;
};

// The copy button of a command block: puts the command on the clipboard and
// says "Copied" for two seconds.
class TerminalCommandCopier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isCopied READ isCopied NOTIFY changed)

public:
    explicit TerminalCommandCopier(QObject* parent = nullptr);

    bool isCopied() const { return m_isCopied; }
    Q_INVOKABLE void copy(const QString& command, const QString& title);

    Q_SIGNAL void changed();

private:
    ProviderSetupServices m_services;
    bool m_isCopied = false;
    int m_generation = 0;
};
