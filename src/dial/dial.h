// The static dial: a black panel, frame, shaded mask with a hole for each
// lamp, weight labels and header.
#pragma once

// Paints the dial over whatever the screen shows, every cell of its box on
// black; nothing outside the box is touched. Drawn at start, and again
// whenever the screen has lost it.
void drawdial();

// The cells the dial takes, labels, header and readout included, as
// gotoxy counts them: what --center keeps in the middle of the screen.
const int dialleft = 18, dialtop = 4, dialright = 43, dialbottom = 16;

// The mask inside the frame, at the dial's own size: its first column and
// row, and how many of each it has. At size k (--big) each of its cells
// is a block of k by k, so the box grows by maskcols columns and maskrows
// rows a size.
const int maskleft = 21, masktop = 6, maskcols = 20, maskrows = 9;

// The largest size the big dial is drawn at: 326 columns by 148 rows, a
// 4K screen in a small font. On a terminal its whole frame still leaves
// in one write; a Windows console takes it in bands of at most 8,000
// cells a call, well within what Windows before 8 carries at once (some
// 48,000 cells: seven calls), and a second's lamps mostly in one.
const int mostscale = 16;

// The column of a scaled cell: the first of the block that column x of
// the dial's own mask becomes at the box's size. And the same for rows.
int scaledx(int x);
int scaledy(int y);

// The first column of the header's letter pair and the readout's digit
// pair of a field (0 hours, 1 minutes, 2 seconds), over and under its two
// columns of lamps; and the column of the colon after the field (0 or 1).
int pairx(int field);
int colonx(int field);

// The row of the readout, under the frame.
int readouty();
