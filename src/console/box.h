// The cells that --center keeps in the middle of the screen, as both
// console layers place them.
#pragma once

// How far the origin moves, along each axis, to put the box in the middle
// of a screen (a terminal, or a console's window) of cols x rows cells:
// its margins on the two sides then differ by one at most. Nothing where
// the box does not fit: the dial then stands where it does without the
// option, and is clipped as there. False, and nothing, where no box was
// asked for.
bool boxshift(int cols, int rows, int *dx, int *dy);
