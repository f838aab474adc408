// The clock as a screensaver: a screen of its own in front of what the
// console showed, keys read unechoed and at once, and the console given
// back as it was found however the clock ends. One source file per
// platform implements it; the build picks it.
#pragma once

// What standard input must be for a screensaver, in a few words for the
// refusal: "a terminal", "a console".
extern const char saverinput[];

// True when standard input is that, so that keys can be read.
bool saverpossible();

// Puts a screen of the clock's own, blank, in front of what the console
// shows, and has the keyboard hand each key to the clock at once and
// unechoed, the signal keys (Ctrl+C) still working. From here on every
// ending the program sees gives both back. Called once, before
// openconsole.
void opensaver();

// Waits the given number of microseconds, or until a key is pressed; true
// when one was, and it is then consumed. Other input, or a signal, cuts
// the wait short with false.
bool waitkey(int micros);

// Gives the screen and the keyboard back as they were found, with any
// keys still unread dropped; nothing when opensaver was not called or has
// been undone already. Called before the program ends by itself.
void closesaver();
