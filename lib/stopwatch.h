// The lap rule of the stopwatch on two given times, so that it can be
// checked without a clock.
#pragma once
#include "tarnik/pattern"

namespace tarnik {

// Milliseconds from `from` to `to`; a negative lap gets 60000 ms added.
float stopwatch_lap_between(const Stopwatch& from, const Stopwatch& to);

}  // namespace tarnik
