#include "Core/Onboarding/ReferralOption.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace Referral {
namespace {
QString tr(const char* text) { return QCoreApplication::translate("ReferralOption", text); }
} // namespace

QList<ReferralOption> allOptions()
{
    return {ReferralOption::hackerNews,     ReferralOption::x,
            ReferralOption::friend_,        ReferralOption::youtube,
            ReferralOption::newsletterBlog, ReferralOption::chatGPTClaudeAI,
            ReferralOption::other};
}

QString analyticsValue(ReferralOption option)
{
    switch (option) {
    case ReferralOption::hackerNews: return QStringLiteral("hacker_news");
    case ReferralOption::x: return QStringLiteral("x");
    case ReferralOption::friend_: return QStringLiteral("friend");
    case ReferralOption::youtube: return QStringLiteral("youtube");
    case ReferralOption::newsletterBlog: return QStringLiteral("newsletter_blog");
    case ReferralOption::chatGPTClaudeAI: return QStringLiteral("chatgpt_claude_ai");
    case ReferralOption::other: return QStringLiteral("other");
    }
    return {};
}

std::optional<ReferralOption> fromAnalyticsValue(const QString& value)
{
    for (ReferralOption option : allOptions()) {
        if (analyticsValue(option) == value)
            return option;
    }
    return std::nullopt;
}

QString displayName(ReferralOption option)
{
    switch (option) {
    case ReferralOption::hackerNews: return tr("Hacker News");
    case ReferralOption::x: return tr("X / Twitter");
    case ReferralOption::friend_: return tr("Friend or colleague");
    case ReferralOption::youtube: return tr("YouTube");
    case ReferralOption::newsletterBlog: return tr("Newsletter or blog (which one?)");
    case ReferralOption::chatGPTClaudeAI: return tr("ChatGPT / Claude / AI");
    case ReferralOption::other: return tr("Other (please specify)");
    }
    return {};
}

bool requiresDetail(ReferralOption option)
{
    return option == ReferralOption::youtube || option == ReferralOption::newsletterBlog
        || option == ReferralOption::chatGPTClaudeAI || option == ReferralOption::other;
}

QString detailPlaceholder(ReferralOption option)
{
    switch (option) {
    case ReferralOption::youtube: return tr("Which channel?");
    case ReferralOption::newsletterBlog: return tr("Which newsletter or blog?");
    case ReferralOption::chatGPTClaudeAI: return tr("What did you ask ChatGPT or Claude that led you to Ombrix?");
    case ReferralOption::other: return tr("Where did you hear about Ombrix?");
    default: return {};
    }
}

QList<ReferralOption> randomizedConcreteOptions(QRandomGenerator& random)
{
    QList<ReferralOption> options = allOptions();
    options.removeAll(ReferralOption::other);
    // Fisher-Yates: every order equally likely.
    for (qsizetype i = options.size() - 1; i > 0; --i)
        options.swapItemsAt(i, random.bounded(static_cast<int>(i + 1)));
    return options;
}

bool isComplete(std::optional<ReferralOption> option, const QString& detail)
{
    if (!option)
        return false;
    return !requiresDetail(*option) || !detail.trimmed().isEmpty();
}

std::optional<QString> reportedDetail(ReferralOption option, const QString& detail)
{
    if (!requiresDetail(option))
        return std::nullopt;
    return detail.trimmed();
}

} // namespace Referral
