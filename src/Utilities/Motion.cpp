#include "Utilities/Motion.h"

#include <numbers>

namespace {
constexpr double kStepSeconds = 0.016; // SpringAnimation's fixed step
} // namespace

SpringParameters springFromResponse(double responseSeconds, double dampingFraction)
{
    if (responseSeconds <= 0)
        return {};
    const double omega = 2 * std::numbers::pi / responseSeconds;
    return {omega * omega * kStepSeconds, 2 * dampingFraction * omega * kStepSeconds, 1};
}
