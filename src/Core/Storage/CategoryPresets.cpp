#include "Core/Storage/CategoryPresets.h"

namespace {

using Row = OnboardingCategoryDefinition;

const QString kBlue = QStringLiteral("#6A7EFF");
const QString kCyan = QStringLiteral("#56CFEE");
const QString kPurple = QStringLiteral("#C787F7");
const QString kPeach = QStringLiteral("#FFAE8C");

QList<Row> specificRows(OnboardingCategoryPreset preset)
{
    switch (preset) {
    case OnboardingCategoryPreset::softwareEngineer:
        return {
            {QStringLiteral("Coding / Debugging"), kBlue,
             QStringLiteral("Writing, refactoring, and fixing code in an IDE or terminal")},
            {QStringLiteral("Code Review"), kCyan, QStringLiteral("Reviewing PRs, reading diffs, and leaving comments")},
            {QStringLiteral("Research"), kPurple,
             QStringLiteral("Reading docs, Stack Overflow, exploring tools and APIs, and writing design docs or "
                            "technical specs")},
            {QStringLiteral("Communication"), kPeach,
             QStringLiteral("Meetings, standups, Slack, email, video calls, messaging, and syncs")},
        };
    case OnboardingCategoryPreset::founderExecutive:
        return {
            {QStringLiteral("Engineering / Product"), kBlue,
             QStringLiteral("Coding, design work, shipping features, and hands-on building")},
            {QStringLiteral("Research & Strategy"), kCyan,
             QStringLiteral("Competitive research, positioning, long-form thinking, and investor prep")},
            {QStringLiteral("Data & Insights"), kPurple,
             QStringLiteral("Dashboards, retention data, funnels, and financials")},
            {QStringLiteral("Communication"), kPeach,
             QStringLiteral("Team syncs, investor calls, user demos, and hiring")},
        };
    case OnboardingCategoryPreset::designer:
        return {
            {QStringLiteral("Design"), kBlue,
             QStringLiteral("Prototyping, UI components, user flows, visual design, and handoff specs")},
            {QStringLiteral("Research"), kCyan,
             QStringLiteral("Browsing patterns, competitive audits, user studies, and reviewing metrics")},
            {QStringLiteral("Communication"), kPeach,
             QStringLiteral("Design reviews, standups, critique sessions, and presenting concepts")},
        };
    case OnboardingCategoryPreset::student:
        return {
            {QStringLiteral("Studying"), kBlue,
             QStringLiteral("Lectures, reading, reviewing slides, flashcards, and course material")},
            {QStringLiteral("Assignments"), kCyan,
             QStringLiteral("Papers, problem sets, coding projects, and lab reports")},
            {QStringLiteral("Communication"), kPeach,
             QStringLiteral("Study groups, office hours, group chats, and emailing professors")},
        };
    case OnboardingCategoryPreset::productManager:
        return {
            {QStringLiteral("Specs & Planning"), kBlue,
             QStringLiteral("PRDs, roadmaps, backlog grooming, sprint planning, and tickets")},
            {QStringLiteral("Research & Analysis"), kCyan,
             QStringLiteral("User research, metrics review, competitive analysis, and A/B tests")},
            {QStringLiteral("Communication"), kPeach,
             QStringLiteral("Standups, stakeholder syncs, design reviews, and engineering check-ins")},
        };
    case OnboardingCategoryPreset::dataScientist:
        return {
            {QStringLiteral("Analysis & Modeling"), kBlue,
             QStringLiteral("Notebooks, statistical analysis, ML training, and data exploration")},
            {QStringLiteral("Data Engineering"), kCyan,
             QStringLiteral("SQL queries, pipelines, data cleaning, and ETL scripts")},
            {QStringLiteral("Research"), kPurple,
             QStringLiteral("Reading papers, docs, and exploring new methods and tools")},
            {QStringLiteral("Communication"), kPeach,
             QStringLiteral("Presenting findings, stakeholder syncs, and team discussions")},
        };
    case OnboardingCategoryPreset::other:
        return {
            {QStringLiteral("Work"), kBlue,
             QStringLiteral("Focused work tasks and professional responsibilities that do not fit a more specific "
                            "category")},
            {QStringLiteral("Communication"), kPeach,
             QStringLiteral("Meetings, standups, Slack, email, video calls, messaging, and syncs")},
        };
    }
    Q_UNREACHABLE();
}

} // namespace

OnboardingCategoryPreset onboardingCategoryPreset(const QString& roleName)
{
    static const QList<QPair<QString, OnboardingCategoryPreset>> titles = {
        {QStringLiteral("Software Engineer"), OnboardingCategoryPreset::softwareEngineer},
        {QStringLiteral("Founder / Executive"), OnboardingCategoryPreset::founderExecutive},
        {QStringLiteral("Designer"), OnboardingCategoryPreset::designer},
        {QStringLiteral("Student"), OnboardingCategoryPreset::student},
        {QStringLiteral("Product Manager"), OnboardingCategoryPreset::productManager},
        {QStringLiteral("Data Scientist"), OnboardingCategoryPreset::dataScientist},
    };
    for (const auto& [title, preset] : titles)
        if (title == roleName)
            return preset;
    return OnboardingCategoryPreset::other;
}

QString onboardingCategoryPresetRawValue(OnboardingCategoryPreset preset)
{
    switch (preset) {
    case OnboardingCategoryPreset::softwareEngineer: return QStringLiteral("softwareEngineer");
    case OnboardingCategoryPreset::founderExecutive: return QStringLiteral("founderExecutive");
    case OnboardingCategoryPreset::designer: return QStringLiteral("designer");
    case OnboardingCategoryPreset::student: return QStringLiteral("student");
    case OnboardingCategoryPreset::productManager: return QStringLiteral("productManager");
    case OnboardingCategoryPreset::dataScientist: return QStringLiteral("dataScientist");
    case OnboardingCategoryPreset::other: return QStringLiteral("other");
    }
    Q_UNREACHABLE();
}

QList<OnboardingCategoryDefinition> onboardingCategoryDefinitions(OnboardingCategoryPreset preset)
{
    return specificRows(preset)
           + QList<Row>{
               {QStringLiteral("Distraction"), QStringLiteral("#FF4721"),
                QStringLiteral("Unfocused browsing and passive content consumption: social media feeds, random "
                               "videos, idle scrolling, entertainment with no clear intent, and gaming")},
               {QStringLiteral("Personal"), QStringLiteral("#ADE3E3"),
                QStringLiteral("Intentional non-work activity with a purpose: messaging friends and family, managing "
                               "finances, booking travel, errands, life admin, and hobbies")},
           };
}

QList<TimelineCategory> onboardingPresetCategories(OnboardingCategoryPreset preset, const QDateTime& now)
{
    QList<TimelineCategory> categories;
    for (const Row& row : onboardingCategoryDefinitions(preset))
        categories.append({QUuid::createUuid(), row.name, row.colorHex, row.details, categories.size(), false, false,
                           false, now, now});
    return categories;
}
