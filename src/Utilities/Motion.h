#pragma once

// A spring given as a response (seconds for one oscillation) and a damping
// fraction (1 = critically damped), as QML's SpringAnimation takes it.
// SpringAnimation advances in steps of 16 ms and adds `spring` × distance −
// `damping` × velocity to the velocity at each step, so the continuous
// spring's ω² and 2ζω are scaled by the step: spring = ω²·h and
// damping = 2ζω·h with ω = 2π / response and h = 0.016 s.
struct SpringParameters {
    double spring = 0;
    double damping = 0;
    double mass = 1;
};

SpringParameters springFromResponse(double responseSeconds, double dampingFraction);
