// The terminal (on Windows, the console) as the clock takes it and gives
// it back. This module alone owns what the clock takes from it: the
// signals (on Windows the console's control events), the size and its
// changes, the keyboard's modes, the cursor's visibility, and for a
// screensaver or a dial that owns the window a screen of the clock's own;
// and the wait for the next second or a key. The drawing layer
// (console.h) asks it for the rest through a header of its platform's.
// One source file per platform implements it; the build picks it.
#pragma once

// What a screensaver needs, in a few words for the refusal: "a terminal
// on standard input and output".
extern const char saverneeds[];

// True when standard input and output are that, so that keys can be read
// and the clock's screen shown.
bool saverpossible();

// Takes what the clock needs of the terminal: the signals that tell the
// drawing its screen may have changed, or that end or stop the clock; the
// terminal's echo, so that keys typed at the clock show nowhere; for a
// dial that owns the whole window (owner) the cursor, hidden, and a
// screen of its own; and as a screensaver (saver) a screen of its own in
// front of what the terminal showed, blank, with the cursor hidden, and
// the keyboard handing each key over at once and unechoed (the signal
// keys, Ctrl+C, still working). From here on every ending the program
// sees gives back what was taken. Called once, before openconsole.
void openterminal(bool saver, bool owner);

// The top of each pass of the clock's loop, before anything is drawn:
// acts on what came since the last frame (on Unix what the signals
// noted: an ending ends the clock here, a stop stops it), then takes
// again what a stop, or a shell's jobs, had the clock give back, once the
// clock is in front; the dial is then drawn whole. A screensaver waits
// here until it is in front (stopped there in a shell's background); any
// other clock only looks, and draws on meanwhile.
void retaketerminal();

// Waits the given number of microseconds, reading what is typed
// meanwhile: a screensaver's key ends the wait, true, once all of it has
// been read; anything else typed at a clock is dropped (on Unix as it
// comes). A signal or other input may cut the wait short, with false;
// what came before the wait is acted on first.
bool waitsecond(int micros);

// Gives back what was taken, as it was found, with any keys still unread
// dropped; once, whichever ending comes first. Called before the program
// ends by itself.
void giveterminalback();
