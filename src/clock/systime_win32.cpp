#include "systime.h"

#include <windows.h>

#include <cstdlib>

// The system time as a file time: GetSystemTimePreciseAsFileTime where
// Windows has it (8 and later; looked up at run time, so that the program
// still starts on older Windows), which has the time to a microsecond or
// better; elsewhere GetSystemTimeAsFileTime, which moves on the system's
// timer tick, about every 15.6 ms.
static void readnow(FILETIME *now) {
    using precisetime = void(WINAPI *)(LPFILETIME);
    static const precisetime precise = [] {
        FARPROC found =
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime");
        return reinterpret_cast<precisetime>(reinterpret_cast<void (*)()>(found));
    }();
    if (precise)
        precise(now);
    else
        GetSystemTimeAsFileTime(now);
}

// A test build reads the clock ahead by the seconds that the environment
// variable BCDCLOCK_SHIFTSECONDS gives it, so that the tests choose when a
// minute of its dial turns. The program reads the clock as it is.
#ifdef BCDCLOCK_SHIFTENV
static void shiftnow(FILETIME *now) {
    static const long long shift = [] {
        char seconds[16] = {};
        DWORD n = GetEnvironmentVariableA("BCDCLOCK_SHIFTSECONDS", seconds, sizeof seconds);
        return n < sizeof seconds ? std::atoll(seconds) * 10000000 : 0;
    }();
    ULARGE_INTEGER units;
    units.LowPart = now->dwLowDateTime;
    units.HighPart = now->dwHighDateTime;
    units.QuadPart += shift;
    now->dwLowDateTime = units.LowPart;
    now->dwHighDateTime = units.HighPart;
}
#else
static void shiftnow(FILETIME *) {}
#endif

// One reading of the system clock, in 100 ns units, split into the time of
// day: the part of the second to the microsecond where the clock has it
// (the precise time, and Wine's), so that the wait for the next second
// ends at it; elsewhere the reading is up to a tick old, and so is the
// wait's end. The local time takes the zone's offset in force now, as
// GetLocalTime does.
static void readfiletime(bool local, systime *t) {
    FILETIME now{}, shown{};
    readnow(&now);
    shiftnow(&now);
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
