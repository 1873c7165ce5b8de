#include "Utilities/Motion.h"

#include <numbers>

SpringParameters springFromResponse(double responseSeconds, double dampingFraction)
{
    if (responseSeconds <= 0)
        return {};
    const double angular = 2 * std::numbers::pi / responseSeconds;
    return {angular * angular, 4 * std::numbers::pi * dampingFraction / responseSeconds, 1};
}
