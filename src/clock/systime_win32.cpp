#include "systime.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static void fromsystemtime(const SYSTEMTIME &now, systime *t) {
    t->hour = now.wHour;
    t->minute = now.wMinute;
    t->second = now.wSecond;
    t->micros = now.wMilliseconds * 1000;
}

// GetSystemTime gives the UTC time of day with milliseconds.
void readsystime(systime *t) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    fromsystemtime(now, t);
}

const char localzone[] = "in the system's time zone";

// Windows keeps the zone and its daylight saving rules itself.
void openlocaltime() {}

// GetLocalTime applies the system's zone and its daylight saving rules.
void readlocaltime(systime *t) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    fromsystemtime(now, t);
}

// A high-resolution waitable timer (Windows 10 version 1803 on) wakes the
// clock within a millisecond of the second without raising the system's
// timer resolution, which on older Windows is one setting for every
// process. CreateWaitableTimerExW is looked up at run time, so the program
// still starts on Windows without it. Null where there is no such timer.
static HANDLE opentimer() {
    using createtimer = HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
    FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateWaitableTimerExW");
    if (!found)
        return nullptr;
    auto create = reinterpret_cast<createtimer>(reinterpret_cast<void (*)()>(found));
    return create(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

// Waits on the high-resolution timer where there is one: a relative due
// time, so setting the clock does not stretch it. Elsewhere a plain Sleep,
// which wakes on the timer tick, up to about 16 ms late. Raising the tick
// for the last part of the wait would not help there: the system time
// itself moves on that tick, so the reading the wait is computed from is
// as coarse. Rounding up never wakes the clock before the second.
void sleepmicros(int micros) {
    static const HANDLE timer = opentimer();
    if (timer) {
        LARGE_INTEGER due;
        due.QuadPart = -10LL * micros; // negative: relative, in 100 ns units
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer, INFINITE);
            return;
        }
    }
    Sleep(static_cast<DWORD>((micros + 999) / 1000));
}
