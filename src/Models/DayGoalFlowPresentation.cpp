#include "Models/DayGoalFlowPresentation.h"

QString dayGoalFlowInitialScreenText(DayGoalFlowInitialScreen screen)
{
    return screen == DayGoalFlowInitialScreen::review ? QStringLiteral("review") : QStringLiteral("setup");
}

std::optional<DayGoalFlowInitialScreen> dayGoalFlowInitialScreenFromText(const QString& text)
{
    for (const auto screen : {DayGoalFlowInitialScreen::review, DayGoalFlowInitialScreen::setup})
        if (dayGoalFlowInitialScreenText(screen) == text)
            return screen;
    return std::nullopt;
}
