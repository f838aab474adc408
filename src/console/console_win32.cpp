// The console on Windows: the console API moves the cursor and sets the
// colour, out of band, while the text goes through std::cout; so the text
// written so far is flushed before every such call.
#include "console.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>

// In binary mode the C runtime hands the bytes to the console untouched, and
// the console's OEM code page draws the frame, shade and block glyphs. The
// clock writes no newlines, so nothing else changes.
void openconsole() {
    _setmode(_fileno(stdout), _O_BINARY);
}

// The console counts cells from 0; the handle is fetched anew each time.
void gotoxy(int x, int y) {
    std::cout.flush();
    COORD pos;
    pos.X = static_cast<SHORT>(x - 1);
    pos.Y = static_cast<SHORT>(y - 1);
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), pos);
}

// The attribute goes to the console as it is: it already uses the console's bits.
void textcolor(int c) {
    std::cout.flush();
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), static_cast<WORD>(attribute(c)));
}
