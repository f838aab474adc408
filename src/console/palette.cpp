#include "console.h"

int GREEN = 10;
int RED = 12;
int WHITE = 7;
int GRAY = 8;
int YELLOW = 14;

static int BACKGROUND = 0; // black, behind every colour

// The high nibble of an attribute is the background, in the same bit order.
int attribute(int c) {
    return BACKGROUND * 16 + c;
}
