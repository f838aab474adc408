#include "systime.h"

#include <time.h>

// Reads CLOCK_REALTIME and splits it into the UTC time of day.
void readsystime(systime *t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    t->hour = parts.tm_hour;
    t->minute = parts.tm_min;
    t->second = parts.tm_sec;
    t->micros = static_cast<int>(now.tv_nsec / 1000);
}

// Sleeps on the monotonic clock, so that setting the wall clock cannot
// stretch the sleep. A signal cuts it short; the caller simply reads the
// clock again.
void sleepmicros(int micros) {
    timespec span{};
    span.tv_sec = micros / 1000000;
    span.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
    clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);
}
