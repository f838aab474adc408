// The dial's box, where both console layers place it: at its own cells,
// in the middle of the screen, or wandering over it. What the drawing and
// main ask of the box (placebox, growbox, boxscale, ownswindow) is in
// console.h, beside the console it is drawn on; this header is what only
// the console layers ask, for the screen they know the size of.
#pragma once

// Fits the box to a screen (a terminal, or a console's window) of cols x
// rows cells: a big box first takes the largest size it fits at, which
// boxscale then gives; *dx and *dy say how far the origin moves, along
// each axis, to put the box where it stands there. In the middle its
// margins on the two sides differ by one at most, the one after it the
// larger; in a screen smaller than the box the margins are negative: the
// box is clipped on every side, its middle, with the lamps, in view. A
// wandering box keeps its place while the screen keeps its size, and
// takes a new one in a new size. Nothing for a box at its own cells. True
// when the box moves with the screen.
bool fitbox(int cols, int rows, int *dx, int *dy);

// Chooses another place for a wandering box in a screen of cols x rows,
// for fitbox to give; false where it does not wander, or has no other
// place.
bool wanderbox(int cols, int rows);

// The box's cells at the size last chosen: as placebox was given them at
// its own size, grown to the right and down at a larger one.
void boxcells(int *left, int *top, int *right, int *bottom);

// The column of a screen cols wide, on the box's rows moved dx columns,
// that lies outside the box: the first, else the one right after it
// (the first again where neither is outside it).
int besidebox(int cols, int dx);
