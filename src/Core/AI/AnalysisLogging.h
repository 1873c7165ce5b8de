#pragma once

#include <QLoggingCategory>
#include <QString>

// Lines that carry screen content (observation texts, prompts, model output,
// card titles) are printed only while this category's debug output is on, as
// with QT_LOGGING_RULES="ombrix.analysis.content.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcAnalysisContent)

void printScreenContent(const QString& line);
