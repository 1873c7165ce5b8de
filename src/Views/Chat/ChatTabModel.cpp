#include "Views/Chat/ChatTabModel.h"

#include "Core/Chat/ChatService.h"

#include <QVariantMap>

ChatTabModel::ChatTabModel(ChatService& service, QObject* parent) : QObject(parent), m_service(service)
{
    connect(&service, &ChatService::messagesChanged, this, &ChatTabModel::messagesChanged);
    connect(&service, &ChatService::isProcessingChanged, this, &ChatTabModel::isProcessingChanged);
    connect(&service, &ChatService::errorChanged, this, &ChatTabModel::errorChanged);
}

QVariantList ChatTabModel::messages() const
{
    QVariantList list;
    for (const ChatMessage& message : m_service.messages())
        list.append(QVariantMap{{QStringLiteral("id"), message.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("isAssistant"), message.role == ChatMessage::Role::assistant},
                                {QStringLiteral("content"), message.content}});
    return list;
}

bool ChatTabModel::isProcessing() const
{
    return m_service.isProcessing();
}

QString ChatTabModel::error() const
{
    return m_service.errorText();
}

void ChatTabModel::send(const QString& text)
{
    m_service.sendMessage(text, m_provider);
}
