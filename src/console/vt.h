// Translation of console output into what a Unix terminal understands:
// escape sequences for attributes and cursor moves.
#pragma once

// The terminal's own default colours, as an attribute value.
const int VTDEFAULT = -1;

// Writes into out (at least 16 bytes) the escape sequence that takes a
// terminal showing attribute from to attribute to, and returns its length:
// nothing when they are equal, the reset alone for VTDEFAULT, the whole
// attribute after a reset when coming from VTDEFAULT, else only the colours
// that change.
int vtcolor(int from, int to, char *out);

// Writes into out (at least 24 bytes) the shortest sequence that takes a
// terminal's cursor from column fromx, row fromy (-1 where that is not
// known for sure) to column x, row y, all counted from 1, and returns its
// length: nothing when it stands there; on its row a backspace for the
// cell before, else the column alone; in its column, or one left of it,
// the row alone, then that backspace; else the row and the column.
int vtmove(int fromx, int fromy, int x, int y, char *out);
