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

// The big dial (--big) at size k: each cell inside the frame (the mask's
// 20 columns by 9 rows, from column 21, row 6) a block of k by k, the
// frame one line round it, the labels' two columns on either side, the
// header above and the readout below; so the box is 20k + 6 columns by
// 9k + 4 rows, from the same top-left cell. Size 1 is the dial above.
inline int bigcols(int k) {
    return boxcols + 20 * (k - 1);
}
inline int bigrows(int k) {
    return boxrows + 9 * (k - 1);
}

// The largest size whose box fits a window of cols x rows, 1 where none
// does; and the size of a wandering big dial, one smaller.
inline int bigfits(int cols, int rows, bool wandering = false) {
    int k = 1;
    while (k < 16 && bigcols(k + 1) <= cols && bigrows(k + 1) <= rows)
        ++k;
    return wandering && k > 1 ? k - 1 : k;
}

// The column, at size k, of the first cell of the block that a column of
// the dial at its own size becomes (the frame's and the labels' columns
// move, not grow), and the same for a row.
inline int bigcolumn(int x, int k) {
    return x < 21 ? x : x <= 40 ? 21 + k * (x - 21) : x + 20 * (k - 1);
}
inline int bigrow(int y, int k) {
    return y < 6 ? y : y <= 14 ? 6 + k * (y - 6) : y + 9 * (k - 1);
}

// The column, at size k, of the readout's cell i (0 to 15, two for each
// field and five between two fields: blank, blank, colon, blank, blank),
// and of the header's letters and colons above them. Each field's pair
// stands over its two columns of lamps: at size 1 the hours' one column
// left of their middle, the minutes' in it, the seconds' one right, and
// so at every size; each colon midway between two pairs.
inline int readoutcolumn(int i, int k) {
    int field = i / 7, at = i % 7;
    int pair = 19 + field + (4 + 6 * field) * k, colon = 20 + field + (7 + 6 * field) * k;
    int next = 20 + field + (10 + 6 * field) * k;
    const int columns[7] = {pair, pair + 1, pair + 2, colon - 1, colon, colon + 1, next - 1};
    return columns[at];
}

// The column of the cursor after a refresh at size k, right after the
// readout, on its row.
inline int bigcursorx(int k) {
    return readoutcolumn(15, k) + 1;
}

// The row of a weight's label at size k: beside the middle row of its
// lamps, the upper of the two middle ones at an even size.
inline int labelrow(int y, int k) {
    return bigrow(y, k) + (k - 1) / 2;
}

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
