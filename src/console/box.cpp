#include "box.h"

#include "console.h"

static bool centred;
static int boxleft, boxtop, boxright, boxbottom;

void placebox(int left, int top, int right, int bottom, bool centre) {
    centred = centre;
    boxleft = left;
    boxtop = top;
    boxright = right;
    boxbottom = bottom;
}

// Half of a margin, rounded down also when it is negative, so that the
// margin after the box is always the larger one.
static int halfdown(int margin) {
    return margin >= 0 ? margin / 2 : -((1 - margin) / 2);
}

// The box's first cell goes to the middle less half its size.
bool boxshift(int cols, int rows, int *dx, int *dy) {
    int width = boxright - boxleft + 1, height = boxbottom - boxtop + 1;
    *dx = *dy = 0;
    if (centred) {
        *dx = halfdown(cols - width) - (boxleft - 1);
        *dy = halfdown(rows - height) - (boxtop - 1);
    }
    return centred;
}

int besidebox(int cols, int dx) {
    if (boxleft + dx > 1)
        return 1;
    return boxright + dx < cols ? boxright + dx + 1 : 1;
}
