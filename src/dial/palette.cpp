/*
 * Gives the dial's colours their starting values, shared as writable globals.
 */
#include "palette.h"

int GREEN = 10;
int RED = 12;
int WHITE = 7;
int GRAY = 8;
// Intensity 8, red 4 and green 2 make 14.
int YELLOW = 14;
