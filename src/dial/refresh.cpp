#include "refresh.h"

#include "clock/digits.h"
#include "console/console.h"
#include "dial.h"
#include "palette.h"

#include <iostream>

static const char lampglyph = '\xDB'; // full block in code page 437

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
// not, so the screen depends only on the current time. At the box's size
// k a lamp is a block of k by k, drawn a row at a time from its top. Most
// fonts draw the full block short of its cell, which leaves a big lamp a
// grille of seams: above its own size a lamp is made of blanks on its
// colour, where the screen has that background; at its own size the
// dial keeps its glyph.
void drawlamps() {
    int k = boxscale();
    for (const auto &lamp : lamps) {
        int colour = lampon(lamp.f, lamp.p, lamp.weight) ? GREEN : GRAY;
        bool solid = k > 1 && backcolor(colour);
        if (!solid)
            textcolor(colour);
        for (int row = 0; row < k; ++row) {
            gotoxy(scaledx(lamp.x), scaledy(lamp.y) + row);
            for (int col = 0; col < k; ++col)
                std::cout << (solid ? ' ' : lampglyph);
        }
    }
}

// Writes one readout cell. The zero byte after a one-digit value becomes a
// blank: terminals drop a zero byte without moving the cursor (and some
// consoles show it as '?'), which would leave the old digit standing.
static void putcell(char c) {
    std::cout << (c != 0 ? c : ' ');
}

// Each field takes two cells under the header's letter pairs, with a
// colon between two fields and blanks around it; a one-digit value leaves
// its second cell blank. Leaves the cursor right after the seconds: at
// the dial's own size column 39, row 16.
void drawreadout() {
    const char *const texts[3] = {god, minu, sec};
    textcolor(WHITE);
    gotoxy(pairx(0), readouty());
    for (int field = 0; field < 3; ++field) {
        putcell(texts[field][0]);
        putcell(texts[field][1]);
        for (int x = pairx(field) + 2; field < 2 && x < pairx(field + 1); ++x)
            std::cout << (x == colonx(field) ? ':' : ' ');
    }
}
