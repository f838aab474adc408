// Time sampling: the counters of the last reading, and the test for a new second.
#pragma once

// Which time of day the clock shows: UTC plus two hours (the default, with
// no time zone or daylight saving rule), UTC itself, or the machine's local
// time with its zone's rules.
enum zone { twohoursahead, utc, local };

extern zone strefa;       // the time of day shown; set once, before the first reading
extern int godzina;       // hour of the last reading, in the zone shown (0 to 23)
extern int minuta;        // minute of the last reading
extern int sekunda;       // second of the last reading
extern int mikrosekunda;  // microseconds of the last reading past its second
extern int warunek;       // second of the last redraw; 100 before the first
extern int warunekminuty; // minute of the last redraw; 100 before the first

// The hour shown for a UTC hour: two hours on, wrapped into 0 to 23.
int shownhour(int utchour);

// Chooses the time of day shown; a local clock reads its zone's rules here,
// once, not at every reading.
void setzone(zone z);

// Takes one reading of the system clock into the counters.
void readclock();

// True when the second of the last reading differs from the one last drawn;
// it then records that second as drawn.
bool newsecond();

// True when a redraw's minute differs from the one of the redraw before
// it; it then records that minute. Called on each redraw.
bool newminute();

// Microseconds from a reading with this sub-second part to the next whole second.
int untilnextsecond(int micros);
