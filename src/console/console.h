// The console as the drawing code sees it: a cursor, a colour, and text
// inserted into std::cout in between, gathered into frames. One source file
// per platform implements it; the build picks it.
#pragma once

// The whole character attribute for text of colour c (a console colour
// value, 0 to 15): c on the background, which is black.
int attribute(int c);

// The whole attribute for a blank that is all of colour c: c as the
// background, behind text in the background's black.
int backattribute(int c);

// Where the dial's box stands: at its own cells; kept in the middle of
// the screen (--center); or at a new place each minute (--wander).
enum boxplace { atitscells, inthemiddle, wandering };

// The cells of the dial's box, from column left to right and row top to
// bottom (all counted as gotoxy counts them), and where they stand, in the
// screen as it is and as it is resized, and on Windows in the console's
// window. In the middle, the cells' margins left and right, and above and
// below, differ by one at most, and in a screen too small for them they
// are clipped on every side. A wandering box stands at a place chosen at
// random, the seed given, among all where it fits whole; in a screen
// that holds it exactly, or not at all, it stands in the middle. Called
// once, before openconsole.
void placebox(int left, int top, int right, int bottom, boxplace where, unsigned seed);

// True when the dial owns the whole window (--center, --wander, --big): the
// cursor then has no place of its own, and is hidden while the clock runs.
// The one place that says which ways of placing the box do so.
bool ownswindow();

// Called at each new minute shown: a wandering box moves to another place
// where it fits whole, never the one it had, its old cells blanked in the
// terminal's own colours (a Windows console: its attribute) with the next
// frame. True when everything must be drawn anew: the box moved, or (a
// Unix terminal, which cannot be read back and which others write to)
// every minute. A Unix terminal's size is read again here too, so that
// the minute's whole dial stands at the place for the size it has.
bool turnminute();

// Has the box grow with the screen (--big): at size k it is cols and rows
// larger than at its own size k - 1 times over, its left and top cells
// where they are, for the largest k up to most at which it fits the
// screen whole (a wandering box one smaller, so that it has room to
// move). Called once, after placebox, when the box is to grow.
void growbox(int cols, int rows, int most);

// The size the box stands at now, 1 at its own size; the dial's drawing
// scales each of its cells by it.
int boxscale();

// The cells from column 1, row 1 that a console layer may keep a record
// of, as gotoxy counts them: the Windows one keeps what it drew there, so
// that it can blank or compare them later. The dial's box must lie inside,
// at its largest too.
const int keptcols = 344, keptrows = 152;

// Prepares standard output for drawing; called once, before anything is drawn.
void openconsole();

// Moves the cursor to column x, row y, counted from 1 at the top-left cell.
void gotoxy(int x, int y);

// Makes colour c, on the background, the colour of the text written next.
void textcolor(int c);

// Makes colour c the background of the text written next, so that a
// blank drawn there is a cell of c throughout, solid in any font (a
// glyph such as the full block is drawn short of the cell in many):
// true. False, changing nothing, where the screen has no such
// background: the Linux console has eight, without the bright ones or
// dark grey, but its fonts fill the cell with the full block; and a
// Windows program's output redirected to a file, which keeps no colour.
bool backcolor(int c);

// Ends a frame: what was drawn reaches the screen, which is left in its own
// colours until the next frame. False when output has failed for good;
// errno then says why.
bool endframe();

// True when the screen may no longer show what was drawn on it: it was
// resized, or the clock was stopped and others may have written over it.
// The caller then draws everything again; after a change of size the
// layer has cleared the dial's rows first (a Unix terminal: the screen; a
// Windows console: the window, or where the user has scrolled it away,
// the rows the dial stood on), so that the dial stands alone.
bool screenlost();
