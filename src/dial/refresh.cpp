#include "refresh.h"

#include "clock/digits.h"
#include "console/console.h"
#include "palette.h"

#include <iostream>

static const char lampglyph = '\xDB'; // full block in code page 437
static const char separator[] = "  :  ";

// The lamps in drawing order: columns from seconds to hours, each from the
// bottom up, at their holes in the dial's mask.
static const struct {
    field f;
    place p;
    int weight;
    int x, y;
} lamps[20] = {
    {seconds, units, 1, 38, 13}, {seconds, units, 2, 38, 11}, {seconds, units, 4, 38, 9},
    {seconds, units, 8, 38, 7},  {seconds, tens, 1, 35, 13},  {seconds, tens, 2, 35, 11},
    {seconds, tens, 4, 35, 9},   {minutes, units, 1, 32, 13}, {minutes, units, 2, 32, 11},
    {minutes, units, 4, 32, 9},  {minutes, units, 8, 32, 7},  {minutes, tens, 1, 29, 13},
    {minutes, tens, 2, 29, 11},  {minutes, tens, 4, 29, 9},   {hours, units, 1, 26, 13},
    {hours, units, 2, 26, 11},   {hours, units, 4, 26, 9},    {hours, units, 8, 26, 7},
    {hours, tens, 1, 23, 13},    {hours, tens, 2, 23, 11},
};

// Every lamp gets its colour, position and glyph, whether it changed or
// not, so the screen depends only on the current time.
void drawlamps() {
    for (const auto &lamp : lamps) {
        textcolor(lampon(lamp.f, lamp.p, lamp.weight) ? GREEN : GRAY);
        gotoxy(lamp.x, lamp.y);
        std::cout << lampglyph;
    }
}

// Writes one readout cell. The zero byte after a one-digit value becomes a
// blank: terminals drop a zero byte without moving the cursor (and some
// consoles show it as '?'), which would leave the old digit standing.
static void putcell(char c) {
    std::cout << (c != 0 ? c : ' ');
}

// Each field takes two cells under the header's letter pairs; a one-digit
// value leaves its second cell blank. Leaves the cursor at column 39, row 16.
void drawreadout() {
    textcolor(WHITE);
    gotoxy(23, 16);
    putcell(god[0]);
    putcell(god[1]);
    std::cout << separator;
    putcell(minu[0]);
    putcell(minu[1]);
    std::cout << separator;
    putcell(sec[0]);
    putcell(sec[1]);
}
