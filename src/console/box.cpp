#include "box.h"

#include "console.h"

static bool centred;
static int boxleft, boxtop, boxright, boxbottom;

void centerbox(int left, int top, int right, int bottom) {
    centred = true;
    boxleft = left;
    boxtop = top;
    boxright = right;
    boxbottom = bottom;
}

// The box's first cell goes to the middle less half its size, rounded
// down: the margin after it is the larger by one at most.
bool boxshift(int cols, int rows, int *dx, int *dy) {
    int width = boxright - boxleft + 1, height = boxbottom - boxtop + 1;
    *dx = *dy = 0;
    if (centred && cols >= width && rows >= height) {
        *dx = (cols - width) / 2 - (boxleft - 1);
        *dy = (rows - height) / 2 - (boxtop - 1);
    }
    return centred;
}
