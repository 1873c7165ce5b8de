#include "Core/AI/AnalysisLogging.h"

#include "Platform/Console.h"

Q_LOGGING_CATEGORY(lcAnalysisContent, "ombrix.analysis.content", QtInfoMsg)

void printScreenContent(const QString& line)
{
    if (lcAnalysisContent().isDebugEnabled())
        Console::print(line);
}
