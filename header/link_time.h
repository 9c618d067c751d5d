// Travel time through a link entered at a clock time, driving through the
// quarter-hour slots of its speed profile until the link's length is used
// up. Units: metres, km/h for the free-flow speed, m/s in the profile,
// seconds; a clock time is seconds after midnight.
#pragma once

#include "profile_store.h"

constexpr float SECONDS_PER_DAY = 86400.0f;
constexpr int SECONDS_PER_SLOT = 900;

// Slot of a time of day t in [0, 86400): slot k holds 900k < t <= 900(k+1),
// and time 0 belongs to slot 0.
int entry_slot(float time_of_day);

// The time of day of a clock time (seconds after midnight, any number of days).
float time_of_day(float clock);

// Seconds from entering the link at `clock` to leaving it, with the speeds
// of profile column `column` (0 or 1); a slot value of 0 means no data and
// takes the free-flow speed instead. Single-precision results, formed
// exactly as the slot walk is written in link_time.cpp. A link still
// unfinished at midnight runs on into the next day's slots. A walk that
// makes no headway over a whole day (speeds of zero or below) never ends:
// +infinity.
float link_travel_time(const ProfileBlock& block, int column, float length, float ffspeed, float clock);
