#include "Views/Surveys/SurveysInstall.h"

#include "Views/Components/ViewContext.h"

std::unique_ptr<SurveyPromptCardModel> installSurveyPrompt(SurveyCenter& center, ViewContext& qml)
{
    auto card = std::make_unique<SurveyPromptCardModel>(&center);
    qml.setContextObject(QStringLiteral("surveyCard"), card.get());
    return card;
}
