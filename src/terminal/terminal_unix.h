// What the Unix drawing layer asks of the terminal's owner
// (terminal_unix.cpp): its size and whether something may have changed
// what it shows; the one way out to the terminal, for a frame in one or
// more pieces and its end; and what it tells it: where the cursor goes at
// the end.
#pragma once

#include <cstddef>

// Reads the terminal's size now; false where standard output is no
// terminal (a pipe, a file).
bool terminalsize(int *cols, int *rows);

// True, once, after a resize signal or a continue after a stop, once the
// terminal has been taken again, or after a frame was cut: the screen
// may show something else than was drawn.
bool terminalstirred();

// True when the terminal's resize signal reaches the clock: it goes only
// to the foreground of the session whose controlling terminal it is. A
// service writing to a Linux console, whose size changes with its font,
// or a job in a shell's background, never hears of one, and must ask for
// the size instead. It changes with the shell's jobs, so it is worth
// asking again after each signal.
bool resizeheard();

// The row whose first column the cursor goes to when a hidden cursor is
// given back: the line below the dial's box, so that the shell's prompt
// comes after the dial. The drawing says so whenever the box moves.
void promptrow(int row);

// Sends a piece of a frame to the terminal, waiting out a terminal that
// takes it slowly or not for now (Ctrl+S). An ending or a stop that comes
// meanwhile cuts the frame where it stands and is acted on here, at the
// frame's edge (a stop returns once the clock is continued): the rest of
// the frame, up to closeframe, is dropped, never sent later, and the
// screen counts as lost. False when output has failed for good.
bool writeframe(const char *bytes, size_t n);

// The end of a frame, once its last piece has been sent: what follows is
// the next frame.
void closeframe();
