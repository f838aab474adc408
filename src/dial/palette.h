// The colours the dial is drawn in, as the low nibble of a console
// character attribute: bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity.
#pragma once

extern int GREEN;  // a lamp that is on
extern int RED;    // the frame
extern int WHITE;  // light grey: the labels 8 and 2, the readout
extern int GRAY;   // dark grey: the labels 4 and 1, the header, a lamp that is off
extern int YELLOW; // the shaded mask
