/*
 * Measures elapsed wall-clock milliseconds since construction, using int stamps that wrap around.
 */
#include "roadmesh/searches/algorithm.h"

#include <chrono>

namespace roadmesh {

namespace {

int current_stamp() {
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return Algorithm::stamp_of(ms / 1000, static_cast<int>(ms % 1000));
}

}  // namespace

Algorithm::Algorithm() : start_ms(current_stamp()) {}

int Algorithm::get_now_ms() const { return current_stamp(); }

int Algorithm::get_elapesd_ms() const { return elapsed_between(start_ms, current_stamp()); }

int Algorithm::stamp_of(long long seconds, int milliseconds) {
    // Keeping the low 20 bits of the seconds holds the result within an int: 1048575 s gives
    // 1048575000, and 1048576 s starts again at 0.
    return static_cast<int>(seconds & ((1 << 20) - 1)) * 1000 + milliseconds;
}

int Algorithm::elapsed_between(int start, int now) {
    const int d = now - start;
    // A negative difference is taken as one wrap, so one period is added back.
    return d < 0 ? d + stamp_period_ms : d;
}

}  // namespace roadmesh
