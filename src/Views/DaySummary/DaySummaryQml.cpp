#include "Views/DaySummary/DaySummaryQml.h"

#include "Views/DaySummary/CategoryDonutRing.h"

#include <QQmlEngine>

void registerDaySummaryQmlTypes()
{
    qmlRegisterType<CategoryDonutRingItem>("Ombrix.DaySummary", 1, 0, "CategoryDonutRing");
}
