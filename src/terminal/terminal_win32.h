// What the Windows drawing layer asks of the console's owner
// (terminal_win32.cpp): the screen buffer it draws into.
#pragma once

#include <windows.h>

// The buffer the clock draws into: the screensaver's own while it runs,
// else the one standard output names.
HANDLE terminalscreen();

// The dial owns the whole window (a centred or wandering dial drawn on the
// console's own buffer): the console's cursor is hidden while the clock
// runs, and on every ending shown again as found, at the cell leavecursor
// last named, so that cmd's prompt comes after the dial. Called once, by
// openconsole; a screensaver's buffer has its cursor hidden already.
void holdcursor();

// Moves the cursor of the buffer the clock draws into, as a frame leaves
// it; never once the console has been given back, which an ending in
// another thread may have done. False when it did not move.
bool movecursor(COORD cell);

// The cell the cursor is left at when the clock ends, with holdcursor.
// Only remembered: it costs no console call.
void leavecursor(COORD cell);
