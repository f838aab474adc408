#include "clock.h"

#include "systime.h"

zone strefa = twohoursahead;
int godzina = 0;
int minuta = 0;
int sekunda = 0;
int mikrosekunda = 0;
int warunek = 100; // no second has this value, so the first reading always redraws
int warunekminuty = 100;

// The clock shows a fixed two hours ahead of UTC, with no time zone or
// daylight saving rule, and wraps past midnight instead of showing 24 or 25.
int shownhour(int utchour) {
    return (utchour + 2) % 24;
}

// The local time's zone is read once, here, so that a reading costs the
// same in every zone.
void setzone(zone z) {
    strefa = z;
    if (z == local)
        openlocaltime();
}

// Copies one reading into the counters, including the sub-second part that
// paces the wait for the next second. Every zone's seconds start with UTC's,
// so the wait is the same in each.
void readclock() {
    systime t{};
    if (strefa == local)
        readlocaltime(&t);
    else
        readsystime(&t);
    godzina = strefa == twohoursahead ? shownhour(t.hour) : t.hour;
    minuta = t.minute;
    sekunda = t.second;
    mikrosekunda = t.micros;
}

// Only the seconds are compared: a clock set by whole minutes redraws at
// the next change of the seconds.
bool newsecond() {
    if (warunek == sekunda)
        return false;
    warunek = sekunda;
    return true;
}

// The first redraw starts the first minute; it is no change of minute.
bool newminute() {
    bool first = warunekminuty == 100;
    if (warunekminuty == minuta)
        return false;
    warunekminuty = minuta;
    return !first;
}

// Waiting for the whole second, not a fixed second, keeps the redraw at the
// start of each second without drift; an early wake just sees the same
// second and waits again for the rest. A reading outside one second is
// treated as standing at its start, so the wait never exceeds one second
// whatever the clock source says.
int untilnextsecond(int micros) {
    if (micros < 0 || micros >= 1000000)
        micros = 0;
    return 1000000 - micros;
}
