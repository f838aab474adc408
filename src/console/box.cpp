#include "box.h"

#include "console.h"

#include <cstdint>

static boxplace place = atitscells;
static int boxleft, boxtop, boxright, boxbottom;
static int placedcols = -1, placedrows = -1; // the screen the wandering box's place is for
static int marginx, marginy;                 // its place there: the cells left of and above it
static std::uint32_t lot = 1;                // where the sequence of places stands

void placebox(int left, int top, int right, int bottom, boxplace where, unsigned seed) {
    place = where;
    boxleft = left;
    boxtop = top;
    boxright = right;
    boxbottom = bottom;
    lot = seed * 2654435761u | 1;
}

bool ownswindow() {
    return place != atitscells;
}

// A number from 0 to n - 1 that looks random: the next of a xorshift
// sequence, the same on every platform, and nothing the C library holds.
static int drawlot(int n) {
    lot ^= lot << 13;
    lot ^= lot >> 17;
    lot ^= lot << 5;
    return static_cast<int>(lot % static_cast<std::uint32_t>(n));
}

void boxcells(int *left, int *top, int *right, int *bottom) {
    *left = boxleft;
    *top = boxtop;
    *right = boxright;
    *bottom = boxbottom;
}

// Half of a margin, rounded down also when it is negative, so that the
// margin after the box is always the larger one.
static int halfdown(int margin) {
    return margin >= 0 ? margin / 2 : -((1 - margin) / 2);
}

// A place at random among all where the box fits whole in cols x rows,
// not the one it has while there is another; in the middle where it fits
// exactly, or not at all.
static void chooseplace(int cols, int rows) {
    int sparex = cols - (boxright - boxleft + 1), sparey = rows - (boxbottom - boxtop + 1);
    int x = halfdown(sparex), y = halfdown(sparey);
    bool fits = sparex >= 0 && sparey >= 0 && (sparex > 0 || sparey > 0);
    bool same = cols == placedcols && rows == placedrows;
    while (fits) {
        x = drawlot(sparex + 1);
        y = drawlot(sparey + 1);
        if (!same || x != marginx || y != marginy)
            break;
    }
    placedcols = cols;
    placedrows = rows;
    marginx = x;
    marginy = y;
}

bool boxshift(int cols, int rows, int *dx, int *dy) {
    *dx = *dy = 0;
    if (place == atitscells)
        return false;
    int mx = halfdown(cols - (boxright - boxleft + 1)),
        my = halfdown(rows - (boxbottom - boxtop + 1));
    if (place == wandering) {
        if (cols != placedcols || rows != placedrows)
            chooseplace(cols, rows);
        mx = marginx;
        my = marginy;
    }
    *dx = mx - (boxleft - 1);
    *dy = my - (boxtop - 1);
    return true;
}

bool wanderbox(int cols, int rows) {
    if (place != wandering)
        return false;
    int wasx = marginx, wasy = marginy;
    bool known = cols == placedcols && rows == placedrows;
    chooseplace(cols, rows);
    return !known || marginx != wasx || marginy != wasy;
}

int besidebox(int cols, int dx) {
    if (boxleft + dx > 1)
        return 1;
    return boxright + dx < cols ? boxright + dx + 1 : 1;
}
