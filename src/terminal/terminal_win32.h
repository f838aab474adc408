// What the Windows drawing layer asks of the console's owner
// (terminal_win32.cpp): the screen buffer it draws into.
#pragma once

#include <windows.h>

// The buffer the clock draws into: the screensaver's own while it runs,
// else the one standard output names.
HANDLE terminalscreen();
