/*
 * Sorts each read's status into new failure, repeat, recovery or plain success; the count survives
 * the recovery itself and is cleared by the next success.
 */
#include "console_logic/StatusReadReport.h"

namespace ardyn {

TStatusReadReport::Outcome TStatusReadReport::next(std::int32_t status) {
    if (status == 0) {
        const bool wasFailing = failing_ != 0;
        failing_ = 0;
        if (!wasFailing)
            repeats_ = 0;
        return wasFailing ? Outcome::Recovered : Outcome::Ok;
    }
    if (status == failing_) {
        ++repeats_;
        return Outcome::Repeat;
    }
    failing_ = status;
    repeats_ = 1;
    return Outcome::Report;
}

} // namespace ardyn
