// Travel time through a link entered at a clock time, driving through the
// quarter-hour slots of its speed profile until the link's length is used
// up. Units: metres, km/h for the free-flow speed, m/s in the profile,
// seconds; a clock time is seconds after midnight.
#pragma once

#include "roadmesh/profiles/profile_source.h"

namespace roadmesh {

constexpr float SECONDS_PER_DAY = 86400.0f;
constexpr int SECONDS_PER_SLOT = 900;

// Slot of a time of day t in [0, 86400): slot k holds 900k < t <= 900(k+1),
// and time 0 belongs to slot 0.
int entry_slot(float time_of_day);

// The time of day of a clock time (seconds after midnight, any number of days).
float time_of_day(float clock);

// Profile speeds above this (m/s, 3600 km/h) are no road's: a unit slip
// or a corrupt value, read as no data like 0.
constexpr float max_profile_speed = 1000.0f;

// Whether a profile value is a speed: a number above 0 and at most
// max_profile_speed. Any other value (0, negative, NaN, infinite, too high)
// means no data for its slot, which then takes the link's free-flow speed.
bool is_profile_speed(float value);

// Seconds from entering the link at `clock` to leaving it, with the speeds
// of profile column `column` (0 or 1); a slot value that is no speed takes
// the free-flow speed instead. Single-precision results, formed exactly as
// the slot walk is written in link_time.cpp. A link still unfinished at
// midnight runs on into the next day's slots; whole days beyond the second
// are passed at once, at the day's distance. A walk that makes no headway
// over a whole day (free-flow speed of zero or below on the slots without
// data, and no others) never ends: +infinity.
float link_travel_time(const ProfileBlock& block, int column, float length, float ffspeed, float clock);

}  // namespace roadmesh
