#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The texts of the feedback modal for one of its hosts: the timeline's card
// summaries and the chat's answers.
struct FeedbackModalContent {
    QString accessibilityLabel;
    QString accessibilityHint;
    QString formTitle;
    QString formSubtitle;
    QString placeholder;
    QString shareLogsLabel;
    QString submitButtonTitle;
    QString thanksTitle;
    std::optional<QString> thanksBody;
    std::optional<QString> illustrationImageName;
    std::optional<QString> illustrationAccessibilityLabel;

    static const FeedbackModalContent& timeline();
    static const FeedbackModalContent& chat();

    // For the view: every field by name; absent ones are empty texts.
    QVariantMap toVariantMap() const;
};
