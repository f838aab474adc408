// The dial's box, where both console layers place it: at its own cells,
// or with --center in the middle of the screen.
#pragma once

// How far the origin moves, along each axis, to put the box in the middle
// of a screen (a terminal, or a console's window) of cols x rows cells:
// its margins on the two sides then differ by one at most, the one after
// it the larger. In a screen smaller than the box the margins are
// negative: the box is clipped on every side, its middle, with the lamps,
// in view. Nothing without --center. True when the box is centred.
bool boxshift(int cols, int rows, int *dx, int *dy);

// The column of a screen cols wide, on the box's rows moved dx columns,
// that lies outside the box: the first, else the one right after it
// (the first again where neither is outside it).
int besidebox(int cols, int dx);
