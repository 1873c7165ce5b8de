#pragma once

#include "Views/Surveys/SurveyPromptCardModel.h"

#include <memory>

class SurveyCenter;
class ViewContext;

// The survey prompt card ("surveyCard") over the survey center.
std::unique_ptr<SurveyPromptCardModel> installSurveyPrompt(SurveyCenter& center, ViewContext& qml);
