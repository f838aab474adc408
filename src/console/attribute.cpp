#include "console.h"

static int BACKGROUND = 0; // black, behind every colour

// The high nibble of an attribute is the background, in the same bit order.
int attribute(int c) {
    return BACKGROUND * 16 + c;
}
