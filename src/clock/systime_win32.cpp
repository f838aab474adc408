#include "systime.h"

#include <windows.h>

// GetSystemTime gives the UTC time of day with milliseconds.
void readsystime(systime *t) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    t->hour = now.wHour;
    t->minute = now.wMinute;
    t->second = now.wSecond;
    t->micros = now.wMilliseconds * 1000;
}

// Sleep counts whole milliseconds on the timer tick, 15.6 ms by default:
// asking for a 1 ms tick once lets the clock wake within a millisecond or
// two of the second. Rounding up never wakes it before the second.
void sleepmicros(int micros) {
    static const bool finetick = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)finetick;
    Sleep(static_cast<DWORD>((micros + 999) / 1000));
}
