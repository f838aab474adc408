// Translation of console output into what a Unix terminal understands:
// escape sequences for attributes.
#pragma once

// The terminal's own default colours, as an attribute value.
const int VTDEFAULT = -1;

// Writes into out (at least 16 bytes) the escape sequence that takes a
// terminal showing attribute from to attribute to, and returns its length:
// nothing when they are equal, the reset alone for VTDEFAULT, the whole
// attribute after a reset when coming from VTDEFAULT, else only the colours
// that change.
int vtcolor(int from, int to, char *out);
