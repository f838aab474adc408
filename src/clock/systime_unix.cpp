#include "systime.h"

#include <cerrno>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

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

// A relative sleep: setting the wall clock does not stretch it, and every
// POSIX system has it. A signal cuts it short; the caller simply reads the
// clock again.
void sleepmicros(int micros) {
    timespec span{};
    span.tv_sec = micros / 1000000;
    span.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
    nanosleep(&span, nullptr);
}

// One select for standard input and for the timeout, so that a quiet
// second costs the one wake-up and the one system call a sleep would.
int sleepmicrosorinput(int micros) {
    fd_set input;
    FD_ZERO(&input);
    FD_SET(STDIN_FILENO, &input);
    timeval span{};
    span.tv_sec = micros / 1000000;
    span.tv_usec = micros % 1000000;
    int ready = select(STDIN_FILENO + 1, &input, nullptr, nullptr, &span);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    return ready > 0 && FD_ISSET(STDIN_FILENO, &input) ? 1 : 0;
}
