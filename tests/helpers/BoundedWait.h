#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>

// Waits that end on the clock. QTRY_* counts only its 50 ms pauses, not the
// time the condition itself takes, so a condition that asks another program
// (an accessibility query, a screen grab, a database or settings read, a scan
// of files or processes) can keep it waiting many times its time-out. These
// try the condition, process events for up to 50 ms between tries, and give
// up once `timeoutMs` have passed since the wait began; a failure is reported
// as QVERIFY / QVERIFY2 / QCOMPARE report it, with the last value read.
namespace BoundedWait {

// Reads a value until `done(value)` holds, the time is up or the test has
// already failed: the last value read.
template <typename Read, typename Done>
auto lastReading(const Read& read, const Done& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    auto value = read();
    while (!done(value) && !deadline.hasExpired() && !QTest::currentTestFailed()) {
        QTest::qWait(int(std::clamp<qint64>(deadline.remainingTime(), 1, 50)));
        value = read();
    }
    return value;
}

} // namespace BoundedWait

#define BOUNDED_TRY_VERIFY2(expr, description, timeoutMs)                                                             \
    do {                                                                                                               \
        if (!BoundedWait::lastReading([&] { return static_cast<bool>(expr); }, [](bool held) { return held; },        \
                                      (timeoutMs))                                                                     \
            && !QTest::qVerify(false, #expr, (description), __FILE__, __LINE__))                                       \
            return;                                                                                                    \
    } while (false)

#define BOUNDED_TRY_VERIFY(expr, timeoutMs) BOUNDED_TRY_VERIFY2(expr, "", timeoutMs)

#define BOUNDED_TRY_COMPARE(actual, expected, timeoutMs)                                                              \
    do {                                                                                                               \
        const auto qt_bounded_last = BoundedWait::lastReading(                                                         \
            [&] { return actual; }, [&](const auto& value) { return value == (expected); }, (timeoutMs));             \
        if (!QTest::qCompare(qt_bounded_last, expected, #actual, #expected, __FILE__, __LINE__))                      \
            return;                                                                                                    \
    } while (false)
