// The dial's box: its cells at its own size and as it grows, and where it
// stands in a screen of a given size, the same on every platform; the
// console layers ask it as they learn the screen's size.
#include "box.h"

#include "console.h"

#include <cstdint>

static boxplace place = atitscells;
static int boxleft, boxtop, boxright, boxbottom;
static int placedcols = -1, placedrows = -1;  // the screen the wandering box's place is for
static int marginx, marginy;                  // its place there: the cells left of and above it
static std::uint32_t lot = 1;                 // where the sequence of places stands
static int growcols, growrows, mostscale = 1; // what a size more adds to a big box, and its largest
static int scale = 1;                         // the box's size as last chosen: 1 is its own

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

void growbox(int cols, int rows, int most) {
    growcols = cols;
    growrows = rows;
    mostscale = most;
}

int boxscale() {
    return scale;
}

// The box's width and height at the size last chosen.
static int boxwidth() {
    return boxright - boxleft + 1 + growcols * (scale - 1);
}
static int boxheight() {
    return boxbottom - boxtop + 1 + growrows * (scale - 1);
}

// The size a big box takes in a screen of cols x rows: the largest it
// fits whole at, one smaller for a wandering box, so that it has room to
// move; its own size where even that does not fit, and for a box that
// does not grow.
static void choosescale(int cols, int rows) {
    scale = 1;
    if (growcols <= 0 || growrows <= 0)
        return;
    int bycols = (cols - (boxright - boxleft + 1)) / growcols + 1;
    int byrows = (rows - (boxbottom - boxtop + 1)) / growrows + 1;
    int fits = bycols < byrows ? bycols : byrows;
    fits -= place == wandering;
    fits = fits < mostscale ? fits : mostscale;
    scale = fits > 1 ? fits : 1;
}

void boxcells(int *left, int *top, int *right, int *bottom) {
    *left = boxleft;
    *top = boxtop;
    *right = boxleft + boxwidth() - 1;
    *bottom = boxtop + boxheight() - 1;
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
    int sparex = cols - boxwidth(), sparey = rows - boxheight();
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

bool fitbox(int cols, int rows, int *dx, int *dy) {
    *dx = *dy = 0;
    if (place == atitscells)
        return false;
    choosescale(cols, rows);
    int mx = halfdown(cols - boxwidth()), my = halfdown(rows - boxheight());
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
    choosescale(cols, rows);
    bool known = cols == placedcols && rows == placedrows;
    chooseplace(cols, rows);
    return !known || marginx != wasx || marginy != wasy;
}

int besidebox(int cols, int dx) {
    if (boxleft + dx > 1)
        return 1;
    int right = boxleft + boxwidth() - 1;
    return right + dx < cols ? right + dx + 1 : 1;
}
