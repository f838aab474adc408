#include "systime.h"

#include <windows.h>

// One reading of the system clock, in 100 ns units, split into the time of
// day: the part of the second to the microsecond where the clock has it
// (Wine's does), so that the wait for the next second ends at it, not up
// to a millisecond after, as it would from the milliseconds of
// GetSystemTime. The local time takes the zone's offset in force now, as
// GetLocalTime does.
static void readfiletime(bool local, systime *t) {
    FILETIME now{}, shown{};
    GetSystemTimeAsFileTime(&now);
    if (!local || !FileTimeToLocalFileTime(&now, &shown))
        shown = now;
    SYSTEMTIME fields{};
    FileTimeToSystemTime(&shown, &fields);
    ULARGE_INTEGER units;
    units.LowPart = shown.dwLowDateTime;
    units.HighPart = shown.dwHighDateTime;
    t->hour = fields.wHour;
    t->minute = fields.wMinute;
    t->second = fields.wSecond;
    t->micros = static_cast<int>(units.QuadPart % 10000000 / 10);
}

void readsystime(systime *t) {
    readfiletime(false, t);
}

const char localzone[] = "in the system's time zone";

// Windows keeps the zone and its daylight saving rules itself.
void openlocaltime() {}

void readlocaltime(systime *t) {
    readfiletime(true, t);
}
