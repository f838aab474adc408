#include "systime.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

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
// time, so setting the clock does not stretch it; with the given input
// too, unless it is null, which then ends the wait as soon as it is
// signalled. Elsewhere a plain Sleep, or the wait on the input with a
// timeout, which wakes on the timer tick, up to about 16 ms late. Raising
// the tick for the last part of the wait would not help there: the system
// time itself moves on that tick, so the reading the wait is computed from
// is as coarse. Rounding up never wakes the clock before the second.
// WAIT_OBJECT_0 + 1 when the input ended the wait, WAIT_FAILED when it
// could not be waited on.
static DWORD waitfor(int micros, HANDLE input) {
    static const HANDLE timer = opentimer();
    if (timer) {
        LARGE_INTEGER due;
        due.QuadPart = -10LL * micros; // negative: relative, in 100 ns units
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            if (!input)
                return WaitForSingleObject(timer, INFINITE);
            HANDLE both[2] = {timer, input};
            return WaitForMultipleObjects(2, both, FALSE, INFINITE);
        }
    }
    DWORD ms = static_cast<DWORD>((micros + 999) / 1000);
    if (!input) {
        Sleep(ms);
        return WAIT_TIMEOUT;
    }
    DWORD woke = WaitForSingleObject(input, ms);
    return woke == WAIT_OBJECT_0 ? WAIT_OBJECT_0 + 1 : woke; // the input, as it is in the pair
}

void sleepmicros(int micros) {
    waitfor(micros, nullptr);
}

// The console's input is signalled by any event, a key's release, focus,
// mouse and size events too; the caller reads what is waiting. A quiet
// second costs one wake and no console call.
int sleepmicrosorinput(int micros) {
    static const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!input || input == INVALID_HANDLE_VALUE)
        return -1;
    DWORD woke = waitfor(micros, input);
    if (woke == WAIT_FAILED)
        return -1;
    return woke == WAIT_OBJECT_0 + 1 ? 1 : 0;
}
