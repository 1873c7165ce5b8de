#pragma once

#include "Core/AI/LLMServiceTypes.h"

#include <QObject>
#include <QVariantList>

class ChatService;

// The Chat tab's transcript and composer over the chat service, until the
// full tab replaces it: the messages as plain values, the turn's state and
// the send action.
class ChatTabModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit ChatTabModel(ChatService& service, QObject* parent = nullptr);

    QVariantList messages() const;
    bool isProcessing() const;
    QString error() const;

    // Sends the question to the tab's provider (Gemini until the full tab
    // lets the person choose).
    Q_INVOKABLE void send(const QString& text);
    void setProvider(DashboardChatProvider provider) { m_provider = provider; }

signals:
    void messagesChanged();
    void isProcessingChanged();
    void errorChanged();

private:
    ChatService& m_service;
    DashboardChatProvider m_provider = DashboardChatProvider::gemini;
};
