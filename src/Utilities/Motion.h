#pragma once

// A spring given as a response (seconds for one oscillation) and a damping
// fraction (1 = critically damped), as QML's SpringAnimation takes it.
struct SpringParameters {
    double spring = 0;  // stiffness over mass, (2π / response)²
    double damping = 0; // 4π · dampingFraction / response
    double mass = 1;
};

SpringParameters springFromResponse(double responseSeconds, double dampingFraction);
