// The system clock as the clock sees it: one reading in UTC or in the
// machine's local time.
// One source file per platform implements this; the build picks it.
#pragma once

// Time of day of one reading of the system clock.
struct systime {
    int hour;   // 0 to 23
    int minute; // 0 to 59
    int second; // 0 to 59
    int micros; // 0 to 999999, the part of the second already gone
};

// Fills t with the current UTC time of day.
void readsystime(systime *t);

// Where the local time's zone comes from, in a few words for the help text.
extern const char localzone[];

// Reads the machine's time zone and its rules, once, before the first
// reading of the local time.
void openlocaltime();

// Fills t with the current local time of day, as the machine's zone and its
// daylight saving rules make it.
void readlocaltime(systime *t);
