#include "digits.h"

#include "clock.h"

#include <cstdio>
#include <cstring>

char sec[3];
char minu[3];
char god[3];

// Texts are formatted once per new second; the lamps and the readout both
// read them, so they always agree with each other.
void formatdigits() {
    std::snprintf(sec, sizeof sec, "%i", sekunda);
    std::snprintf(minu, sizeof minu, "%i", minuta);
    std::snprintf(god, sizeof god, "%i", godzina);
}

// True when c is one of the digits in set; the zero byte is in no set.
static bool inset(char c, const char *set) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

// Units lamps look at the last digit of the text.
static bool unitson(const char *text, int weight) {
    char u = text[1] != 0 ? text[1] : text[0];
    switch (weight) {
    case 1: return inset(u, "13579");
    case 2: return inset(u, "2367");
    case 4: return inset(u, "4567");
    case 8: return inset(u, "89");
    }
    return false;
}

// Tens lamps look at the first digit, but only when the value has two
// digits: up to 8 the first digit is the units digit. Hours reach only 23,
// so their tens digit is 0, 1 or 2. The seconds reach 60 at a leap second,
// which a local time in a zone that counts them shows: tens 6, lamps 4 and 2.
static bool tenson(const char *text, int counter, bool hour, int weight) {
    if (counter <= 8)
        return false;
    char t = text[0];
    switch (weight) {
    case 1: return inset(t, hour ? "1" : "135");
    case 2: return inset(t, hour ? "2" : "236");
    case 4: return !hour && inset(t, "456");
    }
    return false;
}

// Lamp state from the digit texts, so the dial shows exactly the digits of
// the readout.
bool lampon(field f, place p, int weight) {
    const char *text = f == hours ? god : f == minutes ? minu : sec;
    if (p == units)
        return unitson(text, weight);
    int counter = f == hours ? godzina : f == minutes ? minuta : sekunda;
    return tenson(text, counter, f == hours, weight);
}
