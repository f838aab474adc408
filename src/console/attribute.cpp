#include "console.h"

static int BACKGROUND = 0; // black, behind every colour

// The high nibble of an attribute is the background, in the same bit order.
int attribute(int c) {
    return BACKGROUND * 16 + c;
}

// The colour in the high nibble, the background's black in the low one.
int backattribute(int c) {
    return c * 16 + BACKGROUND;
}
