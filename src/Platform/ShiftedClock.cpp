#include "Platform/ShiftedClock.h"

#include "Platform/Logging.h"
std::unique_ptr<ShiftedClock> ShiftedClock::fromTestStartVariable()
{
    const QString start = qEnvironmentVariable("OMBRIX_TEST_CLOCK_START");
    if (start.isEmpty())
        return nullptr;
    const QDateTime startTime = QDateTime::fromString(start, Qt::ISODate);
    if (!startTime.isValid()) {
        qCWarning(lcPlatform, "[Clock] OMBRIX_TEST_CLOCK_START is not a date and time: %s", qPrintable(start));
        return nullptr;
    }
    return std::make_unique<ShiftedClock>(double(startTime.toMSecsSinceEpoch()) / 1000.0
                                          - Clock::system().absoluteTime());
}
