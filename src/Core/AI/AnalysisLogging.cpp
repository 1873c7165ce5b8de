#include "Core/AI/AnalysisLogging.h"

#include "Platform/Logging.h"

Q_LOGGING_CATEGORY(lcAnalysisContent, "ombrix.analysis.content", QtInfoMsg)

void printScreenContent(const QString& line)
{
    if (lcAnalysisContent().isDebugEnabled())
        qCInfo(lcLLM).noquote() << line;
}
