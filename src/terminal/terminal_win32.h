// What the Windows drawing layer asks of the console's owner
// (terminal_win32.cpp): the screen buffer it draws into.
#pragma once

#include <windows.h>

// The buffer the clock draws into: its own while it runs as a
// screensaver or a dial that owns the window, else the one standard
// output names.
HANDLE terminalscreen();

// Moves the cursor of the buffer the clock draws into, as a frame leaves
// it; never once the console has been given back, which an ending in
// another thread may have done. False when it did not move.
bool movecursor(COORD cell);

// The cell a dial that owns the window leaves the cursor at when the
// clock ends, where it draws on the console's own buffer for want of one
// of its own. Only remembered: it costs no console call.
void leavecursor(COORD cell);

// The rows of the console's own buffer that a clock drawn on it blanks,
// in an attribute, when it ends (those below the dial in its rows, for
// cmd's prompt); on any ending but one from outside. Only remembered.
void leaveblank(SMALL_RECT rows, WORD attribute);
