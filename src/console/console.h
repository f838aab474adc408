// The console as the drawing code sees it: a cursor, a colour, and text
// inserted into std::cout in between. One source file per platform
// implements it; the build picks it. The palette is shared.
#pragma once

// Console colours, as the low nibble of a character attribute:
// bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity.
extern int GREEN;  // a lamp that is on
extern int RED;    // the frame
extern int WHITE;  // light grey: the labels 8 and 2, the readout
extern int GRAY;   // dark grey: the labels 4 and 1, the header, a lamp that is off
extern int YELLOW; // the shaded mask

// The whole character attribute for text of colour c: c on the background.
int attribute(int c);

// Prepares standard output for drawing; called once, before anything is drawn.
void openconsole();

// Moves the cursor to column x, row y, counted from 1 at the top-left cell.
void gotoxy(int x, int y);

// Makes colour c, on the background, the colour of the text written next.
void textcolor(int c);
