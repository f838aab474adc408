// The dial as the tests know it, each fact once, and kept apart from the
// program's source so that a fault there cannot hide in the tests: the
// box it takes, the readout's cells, the cell the cursor is left in after a refresh, the
// lamps' cells, and the colours of the golden screens in the terminal's
// and the Windows console's terms. The Windows test program includes it
// too, so it uses nothing but the language.
#pragma once

// The dial's box, every cell of it drawn on black: columns 18 to 43,
// rows 4 to 16, 26 x 13 = 338 cells. Nothing outside it is drawn.
const int boxleft = 18, boxtop = 4, boxright = 43, boxbottom = 16;
const int boxcols = boxright - boxleft + 1, boxrows = boxbottom - boxtop + 1;

// The readout: this many cells of its row from its column.
const int readoutx = 23, readouty = 16, readoutwidth = 16;

// After a refresh the cursor stands just after the readout.
const int cursorafterx = 39, cursoraftery = 16;

// The lamps' columns, hours tens to seconds units, and their rows by weight.
const int lampcolumns[6] = {23, 26, 29, 32, 35, 38};
const int lamprows[4] = {7, 9, 11, 13};
const int lampweights[4] = {8, 4, 2, 1};

// A colour letter of the golden screens (each on black; the box has no
// cell of any other colour): its index in a
// terminal's palette and the Windows console attribute.
struct goldencolour {
    char letter;
    int palette;
    int attribute;
};

const goldencolour goldencolours[] = {
    {'r', 9, 12},  // bright red: the frame
    {'y', 11, 14}, // bright yellow: the mask
    {'w', 7, 7},   // light grey: labels 8 and 2, the readout
    {'d', 8, 8},   // dark grey: labels 4 and 1, the header, a dark lamp, the panel's blanks
    {'g', 10, 10}, // bright green: a lit lamp
};

// The colour of a letter; null for one the golden screens do not use.
inline const goldencolour *colourofletter(char letter) {
    for (const goldencolour &c : goldencolours)
        if (c.letter == letter)
            return &c;
    return nullptr;
}

// The colours of a lit lamp and of a dark one.
static const goldencolour &litlamp = goldencolours[4];
static const goldencolour &darklamp = goldencolours[3];
