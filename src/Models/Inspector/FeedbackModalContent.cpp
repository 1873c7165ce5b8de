#include "Models/Inspector/FeedbackModalContent.h"

#include <QCoreApplication>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("FeedbackModal", text); }
} // namespace

const FeedbackModalContent& FeedbackModalContent::timeline()
{
    static const FeedbackModalContent content{
        tr("Timeline feedback form"),
        tr("Share more context after rating this summary."),
        tr("Thank you!"),
        tr("Tell us more about your feedback"),
        tr("I don't have access to your timeline (privacy first!), so your feedback here helps improve the quality of "
           "Ombrix for everyone."),
        tr("I'd like to share this log to the developer to help improve the product."),
        tr("Submit"),
        tr("Thank you for your feedback!"),
        tr("If you find that your activities are summarized inaccurately, try editing the descriptions of your "
           "categories to improve Ombrix's accuracy."),
        QStringLiteral("CategoryEditUI"),
        tr("Illustration showing how to edit categories"),
    };
    return content;
}

const FeedbackModalContent& FeedbackModalContent::chat()
{
    static const FeedbackModalContent content{
        tr("Chat feedback form"),
        tr("Share more context after rating this chat answer."),
        tr("Thanks for the report"),
        tr("Tell us what went wrong"),
        tr("What was wrong with this answer? If you're comfortable, include what you expected instead."),
        tr("I'd like to share this answer and related logs with the developer to help improve the product."),
        tr("Submit"),
        tr("Thank you for your feedback!"),
        tr("Your note will help improve future Dashboard answers."),
        std::nullopt,
        std::nullopt,
    };
    return content;
}

QVariantMap FeedbackModalContent::toVariantMap() const
{
    return {
        {QStringLiteral("accessibilityLabel"), accessibilityLabel},
        {QStringLiteral("accessibilityHint"), accessibilityHint},
        {QStringLiteral("formTitle"), formTitle},
        {QStringLiteral("formSubtitle"), formSubtitle},
        {QStringLiteral("placeholder"), placeholder},
        {QStringLiteral("shareLogsLabel"), shareLogsLabel},
        {QStringLiteral("submitButtonTitle"), submitButtonTitle},
        {QStringLiteral("thanksTitle"), thanksTitle},
        {QStringLiteral("thanksBody"), thanksBody.value_or(QString())},
        {QStringLiteral("illustrationImageName"), illustrationImageName.value_or(QString())},
        {QStringLiteral("illustrationAccessibilityLabel"),
         illustrationAccessibilityLabel.value_or(tr("Feedback illustration"))},
    };
}
