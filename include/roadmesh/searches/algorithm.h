// Base of every search: a wall-clock stamp in milliseconds taken at
// construction, for callers that time a search.
#pragma once

namespace roadmesh {

class Algorithm {
public:
    Algorithm();

    // (seconds mod 2^20) * 1000 + milliseconds: wraps every 2^20 s.
    int get_now_ms() const;
    // Elapsed since construction, correct across one wrap of the stamp.
    int get_elapesd_ms() const;

    static constexpr int stamp_period_ms = (1 << 20) * 1000;
    static int stamp_of(long long seconds, int milliseconds);
    static int elapsed_between(int start_ms, int now_ms);

protected:
    int start_ms;
};

}  // namespace roadmesh
