#include "roadmesh/profiles/link_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace roadmesh {

// The number of slot starts 900k below t, less one: for t > 0 that is
// ceil(t / 900) - 1, and t / 900 in double precision is never rounded onto
// or off a whole number for a float t below one day.
int entry_slot(float t) {
    if (!(t > 0.0f)) return 0;
    const int starts_below = static_cast<int>(std::ceil(static_cast<double>(t) / SECONDS_PER_SLOT));
    return std::min(starts_below, PROFILE_SLOTS) - 1;
}

// Subtracting whole days one at a time is exact while t < 2^31 s, and fmod
// is exact always, so the two agree there; fmod also ends for huge t. A
// negative clock (only reachable through negative speeds) is taken to the
// same time of day the day before.
float time_of_day(float clock) {
    if (clock >= 0.0f && clock < SECONDS_PER_DAY) return clock;
    float t = std::fmod(clock, SECONDS_PER_DAY);
    if (t < 0.0f) t += SECONDS_PER_DAY;
    return t < SECONDS_PER_DAY ? t : 0.0f;
}

bool is_profile_speed(float value) { return value > 0.0f && value <= max_profile_speed; }

float link_travel_time(const ProfileBlock& block, int column, float length, float ffspeed, float clock) {
    const float inf = std::numeric_limits<float>::infinity();
    if (length == inf) return inf;
    if (std::isnan(clock) || clock == inf) return clock;
    const float t = time_of_day(clock);
    int i = entry_slot(t);

    // Speed of slot i (any day) in m/s: the profile value taken to km/h and
    // held as a float, or the free-flow speed where the profile has none.
    auto speed = [&](int slot) {
        const float value = block[slot % PROFILE_SLOTS][column];
        const float kmh = is_profile_speed(value) ? static_cast<float>(static_cast<double>(value) * 3.6) : ffspeed;
        return static_cast<double>(kmh) / 3.6;
    };

    const float left_in_slot = static_cast<float>(SECONDS_PER_SLOT * (i + 1)) - t;
    float remaining = static_cast<float>(static_cast<double>(length) - speed(i) * static_cast<double>(left_in_slot));
    double per_day = 0.0;
    double skipped_days = 0.0;
    int slots_today = 0;
    while (remaining > 0.0f) {
        ++i;
        remaining = static_cast<float>(static_cast<double>(remaining) - speed(i) * SECONDS_PER_SLOT);
        if (++slots_today == PROFILE_SLOTS) {
            slots_today = 0;
            if (per_day == 0.0) {
                for (int k = 0; k < PROFILE_SLOTS; ++k) per_day += speed(k) * SECONDS_PER_SLOT;
                if (!(per_day > 0.0)) return inf;
            }
            // The profile repeats every day, so a link that takes days (a
            // slot speed near zero) passes all but its last day or two at
            // once instead of slot by slot; a link done within two days of
            // its entry slot is walked slot by slot all the way. A day's
            // headway below what a double resolves of the length left is
            // none.
            const double days_left = static_cast<double>(remaining) / per_day;
            if (days_left > 0x1p52) return inf;
            const double whole_days = std::floor(days_left) - 1.0;
            if (whole_days >= 1.0) {
                remaining = static_cast<float>(std::fma(-whole_days, per_day, static_cast<double>(remaining)));
                skipped_days += whole_days;
            }
        }
    }
    const double v = speed(i);
    // Only a link of no length can end on a slot without speed: it is left at once.
    if (v == 0.0 && remaining == 0.0f) return 0.0f;
    double exit = static_cast<double>(SECONDS_PER_SLOT) * (i + 1);
    if (skipped_days > 0.0) exit += skipped_days * SECONDS_PER_DAY;
    return static_cast<float>(exit + static_cast<double>(remaining) / v) - t;
}

}  // namespace roadmesh
