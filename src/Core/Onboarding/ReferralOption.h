#pragma once

#include <QList>
#include <QString>

#include <optional>

class QRandomGenerator;

// The answers to "where did you hear about Ombrix?", in the order they are
// listed; `other` always comes last.
enum class ReferralOption {
    hackerNews,
    x,
    friend_,
    youtube,
    newsletterBlog,
    chatGPTClaudeAI,
    other,
};

namespace Referral {

QList<ReferralOption> allOptions();
// The value analytics receive ("hacker_news", "x" …); it also identifies the
// option in views and is never translated.
QString analyticsValue(ReferralOption option);
std::optional<ReferralOption> fromAnalyticsValue(const QString& value);
QString displayName(ReferralOption option);
bool requiresDetail(ReferralOption option);
// The question the detail field asks; empty for an option without detail.
QString detailPlaceholder(ReferralOption option);

// Every option but `other`, shuffled uniformly with `random`.
QList<ReferralOption> randomizedConcreteOptions(QRandomGenerator& random);

// Whether the answer is complete: an option is chosen and, when it asks for
// a detail, the detail holds more than white space.
bool isComplete(std::optional<ReferralOption> option, const QString& detail);
// The detail to report for a complete answer: trimmed for an option that asks
// for one, none otherwise.
std::optional<QString> reportedDetail(ReferralOption option, const QString& detail);

} // namespace Referral
