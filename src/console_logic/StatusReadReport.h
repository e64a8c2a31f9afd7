#pragma once

// The report of a status read that a timer repeats (bit error rate, gain
// readings, lock status). A failure is reported to the operator when it
// starts, and again when its status changes or after a read succeeded in
// between; while the same failure repeats it is only counted, so a board
// that fails on every tick does not bury the window under boxes.

#include <cstdint>

namespace ardyn {

class TStatusReadReport {
public:
    enum class Outcome {
        Ok,        // the read succeeded
        Recovered, // it succeeded after failures (repeats() says how many)
        Report,    // a new failure: tell the operator
        Repeat,    // the same failure again: count it, show it, no box
    };

    Outcome next(std::int32_t status);

    // The status of the failure going on; 0 while the reads succeed.
    std::int32_t failing() const { return failing_; }
    // How many reads failed in a row with that status (after next() says
    // Recovered: how many had failed).
    int repeats() const { return repeats_; }

private:
    std::int32_t failing_ = 0;
    int repeats_ = 0;
};

} // namespace ardyn
