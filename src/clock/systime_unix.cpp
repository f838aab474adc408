#include "systime.h"

#include <time.h>

// Reads CLOCK_REALTIME and splits it into the UTC time of day. POSIX time
// counts every day as 86400 seconds, so the time of day is the remainder;
// unlike gmtime, this reads no time zone file and allocates nothing.
void readsystime(systime *t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long day = now.tv_sec % 86400;
    if (day < 0)
        day += 86400;
    t->hour = static_cast<int>(day / 3600);
    t->minute = static_cast<int>(day / 60 % 60);
    t->second = static_cast<int>(day % 60);
    t->micros = static_cast<int>(now.tv_nsec / 1000);
}

const char localzone[] = "in the zone TZ names, else the system's";

// The zone comes from TZ, else from the system's own (/etc/localtime), read
// here once: localtime_r need not look at either again, so a local reading
// costs no more system calls than a UTC one. A TZ that names no zone the
// system has is taken, as by date(1), for UTC.
void openlocaltime() {
    tzset();
}

// The C library applies the zone's offset and daylight saving rules, those
// a half or a quarter hour away too, to the same reading of CLOCK_REALTIME.
void readlocaltime(systime *t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    t->hour = local.tm_hour;
    t->minute = local.tm_min;
    t->second = local.tm_sec;
    t->micros = static_cast<int>(now.tv_nsec / 1000);
}
